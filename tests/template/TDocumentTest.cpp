/*
 * Checks how a document is loaded from JSON, normalised, questioned and saved again. Many tests
 * push a JSON text through Load and compare members or the saved form as text made by J, so key
 * order and the decimals of a number count as part of the result. LoadSaved covers that whole
 * path, SavedWithoutTime removes the value that depends on the clock, and the two default
 * constants serve the tests that expect a fallback. The object tests follow the parent link
 * between an object and its document, and ContextoSimple records what objects report when asked
 * whether they are visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/objects/TChart.h"
#include "engine/objects/TEllipse.h"
#include "engine/objects/TFormattedText.h"
#include "engine/objects/TLine.h"
#include "engine/objects/TQvBarcode.h"
#include "engine/objects/TQvImage.h"
#include "engine/objects/TRectangle.h"
#include "engine/objects/TRichText.h"
#include "engine/objects/TTable.h"
#include "engine/objects/TText.h"
#include "engine/template/TDocument.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
using objects_test::ParseJson;

// 20260830T14:05:09
bool IsTimestampText(const std::string& t) {
    // A 'd' stands for a digit and the other characters stand for themselves. Ranges are not
    // checked: 99999999T99:99:99 would pass too.
    const std::string_view shape = "ddddddddTdd:dd:dd";
    // Equal lengths keep shape[i] within bounds in the loop below.
    if (t.size() != shape.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (shape[i] == 'd' ? !digit : t[i] != shape[i]) return false;
    }
    // Reached when the 17 characters have matched; the first mismatch returns earlier.
    return true;
}

// The saved form without the timestamp, which depends on the clock.
std::string SavedWithoutTime(const TDocument& d) {
    // Works on the returned hash, so the document keeps its own timestamp. The key stays in its
    // usual place in the text, between cPaperOrientation and cFileName.
    Hash h = d.Save();
    h.Set("tModifiedAt", "T");
    return J(h);
}

// Uses a new document for each call, so keys missing from the JSON show the defaults and not
// something left by an earlier load.
Hash LoadSaved(std::string_view json) {
    TDocument d;
    d.Load(ParseJson(json));
    return d.Save();
}

// The twelve layout keys in the order they are saved. Lengths carry a decimal and counts do not,
// and the comparison is on text, so 70 in place of 70.0 would fail.
constexpr const char* kDefaultLabelLayout =
    R"({"nLabelWidth":70.0,"nLabelHeight":37.0,"nColumns":3,"nRows":8,"nMarginLeft":0.0,)"
    R"("nMarginTop":0.0,"nGapHorizontal":0.0,"nGapVertical":0.0,"cFlow":"row",)"
    R"("cLabelFormat":"manual","nPrintOffsetX":0.0,"nPrintOffsetY":0.0})";

// The layer expected whenever a template gives no layer 0. Default names count from 1, so id 0 is
// called "Capa 1".
constexpr const char* kLayerZero =
    R"({"nId":0,"cName":"Capa 1","cCondition":"","lDesignerVisible":true,"cColor":"#000000"})";

// Looks at a document straight after construction, before a Load, to show that the constructor
// alone leaves it usable.
TEST(TDocument, NewDocumentDefaults) {
    TDocument d;
    EXPECT_TRUE(IsTimestampText(d.tModifiedAt)) << d.tModifiedAt;
    EXPECT_EQ(J(d.hLabelLayout), kDefaultLabelLayout);
    EXPECT_EQ(J(Value(d.nZoom)), "100");
    EXPECT_TRUE(d.lFitPage);
    EXPECT_FALSE(d.lDirty);
    EXPECT_TRUE(d.IsReportDocument());
    EXPECT_FALSE(d.IsLabelDocument());
    EXPECT_FALSE(d.IsContinuousDocument());
    EXPECT_FALSE(d.IsListDocument());
    EXPECT_EQ(d.GetDefaultExtension(), ".lbl");
    // Create hands back the same document, not a copy, so calls can be chained.
    EXPECT_EQ(&d.Create(), &d);
    // Init keeps a timestamp and a layout that are already there.
    d.tModifiedAt = "ayer";
    // A layout with a single key is enough to be kept. Init does not complete it with the other
    // eleven keys; the normalising seen in the saved form is a separate step.
    d.hLabelLayout = Hash{{"nRows", 2}};
    d.Init();
    EXPECT_EQ(d.tModifiedAt, "ayer");
    EXPECT_EQ(J(d.hLabelLayout), R"({"nRows":2})");
}

// Fixes the complete saved form: which keys appear, their order and their defaults. A key added to
// Save, or moved, has to be changed here as well.
TEST(TDocument, EmptyTemplateSavesAsA4PortraitReport) {
    const std::string expected =
        std::string(
            R"({"cType":"TDocument","cFormatVersion":"1.0","cTemplateId":"","cTemplateName":"Documento",)"
            R"("cDocumentKind":"report","cPaperFormat":"a4","cPaperOrientation":"portrait",)"
            R"("tModifiedAt":"T","cFileName":"","nPaperWidth":210,"nPaperHeight":297,)"
            R"("cPaperHeightMode":"fixed","nDesignHeight":250,"nContinuousBottomMargin":5,)"
            R"("lShowGrid":true,"hUserVars":{},"hAcumVars":{},"hImportMetadata":{},"hLabelLayout":)") +
        kDefaultLabelLayout + R"(,"hLayers":{"0":)" + kLayerZero + R"(},"aObjects":[]})";
    // Anything that is not a hash counts as an empty template.
    for (const Value& input :
         {Value(Hash()), Value(), Value("x"), Value(Array{Hash()}), Value(12)}) {
        // A new document per input, because Load keeps some members from the load before and one
        // case could hide the failure of another.
        TDocument d;
        d.Load(input);
        EXPECT_EQ(SavedWithoutTime(d), expected) << J(input);
    }
}

// The layers are emptied by hand after construction. If Save wrote a default layer 0 back into the
// member, it would no longer be empty.
TEST(TDocument, SaveDoesNotChangeTheDocument) {
    TDocument d;
    d.hLayers = Hash();
    d.Save();
    EXPECT_TRUE(d.hLayers.empty());
}

// ---- paper ----

struct PaperCase {
    const char* json;
    const char* format;
    const char* orientation;
};

// Two traced cases: 210.004 by 296.995 is off by 0.004 and 0.005, within the tolerance, so it is
// A4; 210.011 is off by 0.011 and becomes "custom". Landscape needs a width greater than the
// height: 297 alone gives 297 by 297, which is portrait, while 297.5 by 297 is landscape.
TEST(TDocumentPaper, FormatAndOrientation) {
    const std::vector<PaperCase> cases = {
        // Inferred from the dimensions, in either orientation, within 0.01.
        {R"({"nPaperWidth":297,"nPaperHeight":210})", "a4", "landscape"},
        {R"({"nPaperWidth":210.004,"nPaperHeight":296.995})", "a4", "portrait"},
        {R"({"nPaperWidth":210.011,"nPaperHeight":297})", "custom", "portrait"},
        {R"({"nPaperWidth":100,"nPaperHeight":100})", "custom", "portrait"},
        {R"({"nPaperWidth":148,"nPaperHeight":210})", "a5", "portrait"},
        {R"({"nPaperWidth":"279,4","nPaperHeight":"215.9"})", "letter", "landscape"},
        {R"({"nPaperWidth":80,"nPaperHeight":200})", "ticket-80", "portrait"},
        {R"({"nPaperWidth":200,"nPaperHeight":58})", "ticket-58", "landscape"},
        {R"({"nPaperWidth":"abc","nPaperHeight":null})", "custom", "portrait"},
        // Missing dimensions: the current ones (A4 portrait).
        {R"({"nPaperWidth":297})", "custom", "portrait"},
        {R"({"nPaperWidth":297.5})", "custom", "landscape"},
        {R"({})", "a4", "portrait"},
        // Given keys are normalised, not inferred nor checked against the dimensions.
        {R"({"cPaperFormat":" A5 ","nPaperWidth":297,"nPaperHeight":210})", "a5", "landscape"},
        {R"({"cPaperFormat":"","nPaperWidth":210,"nPaperHeight":297})", "custom", "portrait"},
        {R"({"cPaperFormat":null})", "custom", "portrait"},
        {R"({"cPaperFormat":"Folio"})", "folio", "portrait"},
        {R"({"cPaperOrientation":" LANDSCAPE ","nPaperWidth":100,"nPaperHeight":200})", "custom",
         "landscape"},
        {R"({"cPaperOrientation":"apaisado","nPaperWidth":300,"nPaperHeight":200})", "custom",
         "portrait"},
    };
    // Missing dimensions are taken from the document itself, so reusing one document would let a
    // case see the paper of the case before.
    for (const PaperCase& c : cases) {
        TDocument d;
        d.Load(ParseJson(c.json));
        EXPECT_EQ(d.cPaperFormat, c.format) << c.json;
        EXPECT_EQ(d.cPaperOrientation, c.orientation) << c.json;
    }
}

// In fixed mode a negative height falls back to 297. A design height below 1 becomes 1.0 and a
// negative bottom margin becomes 0.0, while a value exactly on its bound keeps its own form, 1 or
// 0. Texts may use a decimal comma, and "2,50" keeps both decimals.
TEST(TDocumentPaper, DimensionsAndBounds) {
    struct Case {
        const char* json;
        const char* expected;  // width, height, mode, design height, bottom margin
    };
    const std::vector<Case> cases = {
        {R"({"nPaperWidth":"12,5","nPaperHeight":-3})", R"([12.5,297,"fixed",250,5])"},
        {R"({"nPaperWidth":210.00,"nPaperHeight":true})", R"([210.00,1,"fixed",250,5])"},
        {R"({"cPaperHeightMode":" Content ","nDesignHeight":0,"nContinuousBottomMargin":-3})",
         R"([210,297,"content",1.0,0.0])"},
        {R"({"cPaperHeightMode":"continuo","nDesignHeight":"0,5","nContinuousBottomMargin":"2,50"})",
         R"([210,297,"fixed",1.0,2.50])"},
        {R"({"nDesignHeight":1,"nContinuousBottomMargin":0})", R"([210,297,"fixed",1,0])"},
        {R"({"nDesignHeight":1e3,"nContinuousBottomMargin":null})", R"([210,297,"fixed",1000,0])"},
    };
    for (const Case& c : cases) {
        // The saved form is checked rather than the members, so the bounds are seen wherever
        // between Load and Save they are applied.
        const Hash s = LoadSaved(c.json);
        // Gathers five values into one array so that a single text covers them; the order must
        // match the one given beside Case::expected.
        const Array got{s.Get("nPaperWidth"), s.Get("nPaperHeight"), s.Get("cPaperHeightMode"),
                        s.Get("nDesignHeight"), s.Get("nContinuousBottomMargin")};
        EXPECT_EQ(J(got), c.expected) << c.json;
    }
}

// A size that cannot lay out a page, an object kind the engine does not know and an
// unusable font size are named in the document's warnings; what can be used stays.
TEST(TDocumentPaper, WarningsNameWhatCannotBeUsed) {
    struct Case {
        const char* json;
        const char* paper;  // width, height as saved
        std::vector<std::string> avisos;
    };
    // Objects are numbered from 1 by their place in the list, so the 7 is "Objeto 1" and TBogus is
    // "Objeto 2". Skipping one does not shift the count. A font size of "9,5" reads as a number,
    // so object v brings no warning. A height of -5 is kept silently in content mode, whereas
    // fixed mode replaces unusable heights.
    const std::vector<Case> cases = {
        {R"({"nPaperWidth":0,"nPaperHeight":"abc"})", "[210,297]",
         {"Papel: nPaperWidth no valido (0); se usa 210", "Papel: nPaperHeight no valido (\"abc\"); se usa 297"}},
        {R"({"nPaperWidth":-1,"nPaperHeight":-5,"cPaperHeightMode":"content"})", "[210,-5]",
         {"Papel: nPaperWidth no valido (-1); se usa 210"}},
        {R"({"nPaperWidth":100,"nPaperHeight":50,"aObjects":[7,{"cType":"TBogus","cId":"x"},
            {"cType":"TText","cId":"t","nFontSize":0},{"cType":"TText","cId":"u","nFontSize":"doce"},
            {"cType":"TText","cId":"v","nFontSize":"9,5"},{"cType":"TChart","cId":"g"}]})",
         "[100,50]",
         {"Objeto 1: no es un objeto JSON; se omite", "Objeto 2 ('x'): tipo de objeto desconocido \"TBogus\"; se omite",
          "Objeto 't' (TText): tamano de letra no valido (0)", "Objeto 'u' (TText): tamano de letra no valido (\"doce\")"}},
        {R"({"aObjects":{"cType":"TText"}})", "[210,297]", {"aObjects no es una lista; la plantilla queda sin objetos"}},
    };
    for (const Case& c : cases) {
        TDocument d;
        d.Load(ParseJson(c.json));
        const Hash s = d.Save();
        EXPECT_EQ(J(Array{s.Get("nPaperWidth"), s.Get("nPaperHeight")}), c.paper) << c.json;
        // Compares whole lists, so a surplus or reordered warning fails as well as a missing one.
        EXPECT_EQ(d.aAvisos, c.avisos) << c.json;
    }
    // Loading again starts from no warnings.
    TDocument d;
    // The first load leaves a warning about the width; the second has nothing to complain about,
    // so whatever remained would be a leftover.
    d.Load(ParseJson(R"({"nPaperWidth":0})"));
    d.Load(ParseJson(R"({"nPaperWidth":100})"));
    EXPECT_TRUE(d.aAvisos.empty());
}

// The kind is matched after trimming and without regard to letter case. An unknown text, a number
// or a missing key gives "report".
TEST(TDocument, DocumentKind) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"cDocumentKind":"LABEL"})", "label"},
        {R"({"cDocumentKind":" label\t"})", "label"},
        {R"({"cDocumentKind":"lista"})", "report"},
        {R"({"cDocumentKind":1})", "report"},
        {R"({})", "report"},
    };
    for (const auto& [json, kind] : cases) {
        TDocument d;
        d.Load(ParseJson(json));
        EXPECT_EQ(d.cDocumentKind, kind) << json;
        // kind is a const char*, so it is turned into a std::string first; comparing it directly
        // with the literal would compare addresses.
        EXPECT_EQ(d.IsLabelDocument(), std::string(kind) == "label");
    }
}

// Values of other types are turned into text: 2.10 keeps its final zero, true becomes "1" and null
// becomes empty. The file name in the template also fills cCurrentFileName.
TEST(TDocument, TextMembersAndFlags) {
    TDocument d;
    d.Load(ParseJson(R"({"cFormatVersion":2.10,"cTemplateId":true,"cTemplateName":null,)"
                     R"("tModifiedAt":"20260101T10:00:00","cFileName":"f.lbl","lShowGrid":"no"})"));
    EXPECT_EQ(d.cFormatVersion, "2.10");
    EXPECT_EQ(d.cTemplateId, "1");
    EXPECT_EQ(d.cTemplateName, "");
    EXPECT_EQ(d.tModifiedAt, "20260101T10:00:00");
    EXPECT_EQ(d.cFileName, "f.lbl");
    EXPECT_EQ(d.cCurrentFileName, "f.lbl");
    EXPECT_FALSE(d.lShowGrid);
}

// Loads the same document twice on purpose. The first load sets values that differ from the
// defaults, otherwise a kept member could not be told from a reset one.
TEST(TDocument, MissingKeysKeepWhatThePreviousLoadLeft) {
    TDocument d;
    d.Load(ParseJson(
        R"({"cTemplateName":"Uno","cDocumentKind":"label","nPaperWidth":100,"nPaperHeight":50,)"
        R"("cPaperHeightMode":"content","nDesignHeight":40,"lShowGrid":false,"cFileName":"a",)"
        R"("hUserVars":{"X":{}},"hLayers":{"3":{}}})"));
    // An empty hash has no keys, so the checks below show for each member whether a missing key
    // means keep or reset.
    d.Load(Hash());
    EXPECT_EQ(d.cTemplateName, "Uno");
    EXPECT_EQ(J(Value(d.nPaperWidth)), "100");
    EXPECT_EQ(d.cPaperFormat, "custom");  // inferred again from the kept dimensions
    EXPECT_EQ(d.cPaperOrientation, "landscape");
    EXPECT_EQ(J(Value(d.nDesignHeight)), "40");
    EXPECT_FALSE(d.lShowGrid);
    EXPECT_EQ(d.cFileName, "a");
    // These fall back to their defaults, not to the previous values.
    EXPECT_EQ(d.cDocumentKind, "report");
    EXPECT_EQ(d.cPaperHeightMode, "fixed");
    EXPECT_TRUE(d.hUserVars.empty());
    // Layer 3 from the first load is gone and the default layer 0 stands in its place.
    EXPECT_EQ(J(d.hLayers), std::string(R"({"0":)") + kLayerZero + "}");
}

// ---- variables ----

TEST(TDocumentVars, DefinitionsAndLegacyKeys) {
    struct Case {
        const char* json;
        const char* userVars;
        const char* acumVars;
    };
    // A current key wins over its legacy spelling even when its value is unusable: hAcumVars given
    // as [] yields no variables, and AcumVar is not consulted. A missing tipo becomes "texto" but
    // a null one becomes empty. " A " and "A" are the same name, so the later definition takes the
    // first one's place, ahead of B.
    const std::vector<Case> cases = {
        {R"({"UserVar":{"A":{"tipo":"numero","formula":"1+1"}},"AcumVar":{"T":{"formula":"X"}}})",
         R"({"A":{"tipo":"numero","formula":"1+1"}})", R"({"T":{"tipo":"texto","formula":"X"}})"},
        {R"({"hUserVars":{"B":{}},"UserVar":{"A":{}},"hAcumVars":[],"AcumVar":{"T":{}}})",
         R"({"B":{"tipo":"texto","formula":""}})", R"({})"},
        // Names trimmed, blanks skipped, repeats replace in place, odd entries emptied.
        {R"({"hUserVars":{" A ":{"tipo":1,"formula":2.50},"  ":{},"B":7,"A":{"tipo":null,"formula":true}}})",
         R"({"A":{"tipo":"","formula":"1"},"B":{"tipo":"texto","formula":""}})", R"({})"},
        {R"({"hUserVars":"A","hAcumVars":null})", R"({})", R"({})"},
    };
    for (const Case& c : cases) {
        const Hash s = LoadSaved(c.json);
        EXPECT_EQ(J(s.Get("hUserVars")), c.userVars) << c.json;
        EXPECT_EQ(J(s.Get("hAcumVars")), c.acumVars) << c.json;
        // The legacy spelling is accepted on loading but must not be written back.
        EXPECT_FALSE(s.Has("UserVar"));
    }
}

// The content is kept with its nesting and value types, so the text "2" does not turn into a
// number. Something that is not a hash gives an empty one.
TEST(TDocument, ImportMetadataCopiedThrough) {
    EXPECT_EQ(
        J(LoadSaved(R"({"hImportMetadata":{"origen":{"x":[1,"2"]}}})").Get("hImportMetadata")),
        R"({"origen":{"x":[1,"2"]}})");
    EXPECT_EQ(J(LoadSaved(R"({"hImportMetadata":[1]})").Get("hImportMetadata")), "{}");
}

// ---- label layout ----

TEST(TDocumentLabelLayout, Normalisation) {
    struct Case {
        const char* layout;
        const char* expected;
    };
    // Counts are cut, not rounded: "2,9" gives 2 and 12.99 gives 12. Label sizes and counts are at
    // least 1, margins and gaps at least 0, but print offsets may be negative. cFlow must be
    // exactly "column"; " column" and "columns" both give "row". The number 1e30 saturates at the
    // largest 64-bit integer, while the text "1e30" is read as 1.
    const std::vector<Case> cases = {
        {R"({"nColumns":"2,9","cFlow":"columns"})",
         R"({"nLabelWidth":70.0,"nLabelHeight":37.0,"nColumns":2,"nRows":8,"nMarginLeft":0.0,"nMarginTop":0.0,)"
         R"("nGapHorizontal":0.0,"nGapVertical":0.0,"cFlow":"row","cLabelFormat":"manual","nPrintOffsetX":0.0,)"
         R"("nPrintOffsetY":0.0})"},
        // Bounds, conversions, exact flow, trimmed format; unknown keys dropped, order fixed.
        {R"({"otra":1,"nPrintOffsetY":-2.5,"nPrintOffsetX":"-1","cLabelFormat":"  ","cFlow":"column",)"
         R"("nGapVertical":-1,"nGapHorizontal":"1,25","nMarginTop":-0.5,"nMarginLeft":3,"nRows":0,)"
         R"("nColumns":-4,"nLabelHeight":0.5,"nLabelWidth":"100,50"})",
         R"({"nLabelWidth":100.50,"nLabelHeight":1.0,"nColumns":1,"nRows":1,"nMarginLeft":3,"nMarginTop":0.0,)"
         R"("nGapHorizontal":1.25,"nGapVertical":0.0,"cFlow":"column","cLabelFormat":"manual","nPrintOffsetX":-1,)"
         R"("nPrintOffsetY":-2.5})"},
        {R"({"cFlow":" column","cLabelFormat":" Avery L7160 ","nRows":12.99,"nColumns":true})",
         R"({"nLabelWidth":70.0,"nLabelHeight":37.0,"nColumns":1,"nRows":12,"nMarginLeft":0.0,"nMarginTop":0.0,)"
         R"("nGapHorizontal":0.0,"nGapVertical":0.0,"cFlow":"row","cLabelFormat":"Avery L7160","nPrintOffsetX":0.0,)"
         R"("nPrintOffsetY":0.0})"},
        // Huge counts saturate; texts are read by their leading number.
        {R"({"nColumns":1e30,"nRows":"1e30","nLabelWidth":-1e30})",
         R"({"nLabelWidth":1.0,"nLabelHeight":37.0,"nColumns":9223372036854775807,"nRows":1,)"
         R"("nMarginLeft":0.0,"nMarginTop":0.0,"nGapHorizontal":0.0,"nGapVertical":0.0,"cFlow":"row",)"
         R"("cLabelFormat":"manual","nPrintOffsetX":0.0,"nPrintOffsetY":0.0})"},
        {R"("no es un hash")", kDefaultLabelLayout},
        {R"([{"nRows":2}])", kDefaultLabelLayout},
    };
    for (const Case& c : cases) {
        // The layout is inserted as raw JSON, which lets a case pass a text or an array where a
        // hash is expected.
        const Hash s = LoadSaved(std::string(R"({"hLabelLayout":)") + c.layout + "}");
        EXPECT_EQ(J(s.Get("hLabelLayout")), c.expected) << c.layout;
    }
}

TEST(TDocumentLabelLayout, SaveNormalisesTheMember) {
    TDocument d;
    // Set without going through Load, to show that Save normalises by itself: the text "3" comes
    // out as a number, the unknown x is dropped and the twelve known keys are there.
    d.hLabelLayout = Hash{{"nRows", "3"}, {"x", 1}};
    EXPECT_EQ(J(d.Save().Get("hLabelLayout").AsHash().Get("nRows")), "3");
    EXPECT_EQ(d.Save().Get("hLabelLayout").AsHash().size(), 12u);
    EXPECT_EQ(J(TDocument::DefaultLabelLayout()), kDefaultLabelLayout);
}

// ---- layers ----

TEST(TDocumentLayers, Normalisation) {
    struct Case {
        const char* layers;
        const char* expected;
    };
    // In an array the position is the id; in a hash the key is, unless nId is given. Default names
    // are the id plus one, so 5 gives "Capa 6" and -1 gives "Capa 0". A missing layer 0 is added
    // at the end. "a" and "x" both read as 0, so B replaces A in first place, and the entry 7,
    // which is not a hash, is dropped.
    const std::vector<Case> cases = {
        {R"([{},{"cName":"Fondo"}])",
         R"({"0":{"nId":0,"cName":"Capa 1","cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("1":{"nId":1,"cName":"Fondo","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
        {R"({"5":{"cName":""}})",
         R"({"5":{"nId":5,"cName":"Capa 6","cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("0":{"nId":0,"cName":"Capa 1","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
        // Colours, conditions and visibility flags.
        {R"({"0":{"cColor":" #ABCDEF ","cCondition":"  A > 1 ","lDesignerVisible":false,"cName":" Base "},)"
         R"("1":{"cColor":"red","lDesignerVisible":"no"},"2":{"cColor":"#abc","lDesignerVisible":0}})",
         R"({"0":{"nId":0,"cName":"Base","cCondition":"A > 1","lDesignerVisible":false,"cColor":"#abcdef"},)"
         R"("1":{"nId":1,"cName":"Capa 2","cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("2":{"nId":2,"cName":"Capa 3","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
        // nId wins over the key; later ids replace earlier ones in place; odd keys read as 0.
        {R"({"a":{"cName":"A"},"1":{"nId":"-1"},"x":{"cName":"B"},"7":3,"9":{"nId":2.9}})",
         R"({"0":{"nId":0,"cName":"B","cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("-1":{"nId":-1,"cName":"Capa 0","cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("2":{"nId":2,"cName":"Capa 3","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
        {R"([1,"x",null])",
         R"({"0":{"nId":0,"cName":"Capa 1","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
        {R"({"9223372036854775807":{}})",
         R"({"9223372036854775807":{"nId":9223372036854775807,"cName":"Capa 9223372036854775808",)"
         R"("cCondition":"","lDesignerVisible":true,"cColor":"#000000"},)"
         R"("0":{"nId":0,"cName":"Capa 1","cCondition":"","lDesignerVisible":true,"cColor":"#000000"}})"},
    };
    // With the largest 64-bit id the default name is one above it, so the sum must not be done in
    // a signed 64-bit integer, where it would overflow.
    for (const Case& c : cases) {
        const Hash s = LoadSaved(std::string(R"({"hLayers":)") + c.layers + "}");
        // The texts hold the layers in order, so this also checks that a replaced layer keeps its
        // place and an added one goes last.
        EXPECT_EQ(J(s.Get("hLayers")), c.expected) << c.layers;
    }
}

// Ids are converted before the search: 2.9 and "2,9" find layer 2, and -0.5 is cut to 0. An id
// without a layer, null or a text without a number is answered by layer 0. Layer 3 counts as
// visible although its flag is "no", because a text does not switch it off.
TEST(TDocumentLayers, Questions) {
    TDocument d;
    d.Load(ParseJson(
        R"({"hLayers":{"0":{"cCondition":"BASE"},"2":{"cCondition":" X = 1 ","lDesignerVisible":false},)"
        R"("3":{"lDesignerVisible":"no"}}})"));
    struct Case {
        Value id;
        int layer;
        const char* condition;
        bool visibleInDesign;
    };
    const std::vector<Case> cases = {
        {2, 2, "X = 1", false},     {Value::Num(2.9, 1), 2, "X = 1", false},
        {"2,9", 2, "X = 1", false}, {3, 3, "", true},
        {7, 0, "BASE", true},       {Value(), 0, "BASE", true},
        {"abc", 0, "BASE", true},   {Value::Num(-0.5, 1), 0, "BASE", true},
    };
    for (const Case& c : cases) {
        // Checks which layer answered, since two layers could share the same condition and
        // visibility.
        EXPECT_EQ(J(d.GetLayer(c.id).Get("nId")), std::to_string(c.layer)) << J(c.id);
        EXPECT_EQ(d.GetLayerCondition(c.id), c.condition) << J(c.id);
        EXPECT_EQ(d.IsLayerVisibleInDesign(c.id), c.visibleInDesign) << J(c.id);
    }
}

TEST(TDocumentLayers, QuestionsNormaliseWhateverTheMemberHolds) {
    TDocument d;
    // The hash is deliberately not normalised. The entry under "4" declares nId 1 and so becomes
    // layer 1, and the entry under "1" is a plain text that must not replace it. The numeric
    // condition 5 is answered as text.
    d.hLayers = Hash{{"4", Hash{{"nId", 1}, {"cCondition", 5}}}, {"1", "x"}};
    EXPECT_EQ(d.GetLayerCondition(1), "5");
    EXPECT_EQ(d.GetLayerCondition(4), "");  // no layer 4: layer "0"
    EXPECT_EQ(J(d.GetLayer(4)), kLayerZero);
    EXPECT_EQ(d.hLayers.size(), 2u);  // asking leaves the member alone
}

// ---- objects ----

TEST(TDocumentObjects, CreateByTypeName) {
    TDocument d;
    struct Case {
        const char* type;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*is)(TObjectBase*);
    };
    const std::vector<Case> cases = {
        {"TImage", [](TObjectBase* o) { return dynamic_cast<TQvImage*>(o) != nullptr; }},
        {"TLine", [](TObjectBase* o) { return dynamic_cast<TLine*>(o) != nullptr; }},
        {"TEllipse", [](TObjectBase* o) { return dynamic_cast<TEllipse*>(o) != nullptr; }},
        {"TBarcode", [](TObjectBase* o) { return dynamic_cast<TQvBarcode*>(o) != nullptr; }},
        {"TRectangle",
         [](TObjectBase* o) { return dynamic_cast<TRectangle*>(o) && !dynamic_cast<TTable*>(o); }},
        {"TTable", [](TObjectBase* o) { return dynamic_cast<TTable*>(o) != nullptr; }},
        {"TChart", [](TObjectBase* o) { return dynamic_cast<TChart*>(o) != nullptr; }},
        {"TFormattedText",
         [](TObjectBase* o) { return dynamic_cast<TFormattedText*>(o) != nullptr; }},
        {"richText", [](TObjectBase* o) { return dynamic_cast<TRichText*>(o) != nullptr; }},
        {"TText",
         [](TObjectBase* o) {
             // dynamic_cast also succeeds for derived classes, so the base class alone would not
             // tell a plain text from a formatted one. The rectangle case rules out tables in the
             // same way.
             return dynamic_cast<TText*>(o) && !dynamic_cast<TFormattedText*>(o);
         }},
    };
    for (const Case& c : cases) {
        auto o = d.CreateObjectByType(c.type);
        // Stops the test here on null, since the following lines use the object.
        ASSERT_NE(o, nullptr) << c.type;
        EXPECT_TRUE(c.is(o.get())) << c.type;
        // The parent is set on creation, although the object has not been put in aObjects.
        EXPECT_EQ(o->oParent, &d);
        // The object keeps the type name used in templates, not the C++ class name: "TImage" makes
        // a TQvImage and still says "TImage".
        EXPECT_EQ(J(o->cType), J(Value(c.type)));
    }
    // Names are matched exactly, so a different letter case or a trailing blank is unknown, and so
    // are class names such as TQvImage that are not template types.
    for (const char* unknown :
         {"TRichText", "TDocument", "", "ttext", "TText ", "TQvImage", "TObjectBase"}) {
        EXPECT_EQ(d.CreateObjectByType(unknown), nullptr) << unknown;
    }
}

// Data is stored as it comes: the width "9" stays a text and is not converted on creation.
TEST(TDocumentObjects, CreateFromData) {
    TDocument d;
    auto o = d.CreateObjectFromData(Hash{{"cType", "TEllipse"}, {"cId", "e1"}, {"nWidth", "9"}});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(J(o->cId), R"("e1")");
    EXPECT_EQ(J(o->nWidth), R"("9")");
    EXPECT_EQ(J(o->nHeight), "30");  // the class default stays
    // A missing cType, one that is not a text and data that is not a hash give null, which is what
    // lets Load skip such entries.
    for (const Value& bad :
         {Value(Hash{{"cId", "x"}}), Value(Hash{{"cType", 5}}), Value("TText"), Value()}) {
        EXPECT_EQ(d.CreateObjectFromData(bad), nullptr) << J(bad);
    }
}

// Three of the nine entries can be created. They keep the order of the list, and their stacking
// index is rewritten as 1, 2 and 3, whatever they brought: the 7 and the 3 are lost and not used
// for sorting.
TEST(TDocumentObjects, LoadSkipsWhatItCannotCreateAndRenumbers) {
    TDocument d;
    d.Load(ParseJson(
        R"({"aObjects":[{"cType":"TText","cId":"a","nZIndex":7},{"cType":"TRichText","cId":"x"},)"
        R"(5,"TText",null,[{"cType":"TText"}],{"cType":3},)"
        R"({"cType":"richText","cId":"b","nZIndex":3},{"cType":"TTable","cId":"c"}]})"));
    ASSERT_EQ(d.aObjects.size(), 3u);
    // J writes texts with their quotes, so the three ids joined give "a""b""c", and the numbers
    // give 123.
    std::string ids, zs;
    for (const auto& o : d.aObjects) {
        ids += J(o->cId);
        zs += J(o->nZIndex);
        EXPECT_EQ(o->oParent, &d);
    }
    EXPECT_EQ(ids, R"("a""b""c")");
    EXPECT_EQ(zs, "123");
    // aObjects that is not an array gives no objects.
    d.Load(ParseJson(R"({"aObjects":{"0":{"cType":"TText"}}})"));
    EXPECT_TRUE(d.aObjects.empty());
}

TEST(TDocumentObjects, NormalizeZIndexAndEnd) {
    TDocument d;
    auto a = d.CreateObjectByType("TLine");
    auto b = d.CreateObjectByType("TChart");
    a->nZIndex = 9;
    b->nZIndex = "x";
    // The null entry still takes up a number, so b gets 1 and a gets 3. Save leaves it out and
    // writes two objects.
    d.aObjects = {b, nullptr, a};
    EXPECT_EQ(&d.NormalizeZIndex(), &d);
    EXPECT_EQ(J(b->nZIndex), "1");
    EXPECT_EQ(J(a->nZIndex), "3");
    EXPECT_EQ(d.Save().Get("aObjects").AsArray().size(), 2u);
    // a and b are still held here, so the test can see that End cut their parent link and did not
    // just empty the list.
    d.End();
    EXPECT_TRUE(d.aObjects.empty());
    EXPECT_EQ(a->oParent, nullptr);
    EXPECT_EQ(b->oParent, nullptr);
}

TEST(TDocumentObjects, ObjectsOutlivingTheDocumentForgetIt) {
    // Declared outside the block so that the object is still alive once the document has been
    // destroyed.
    std::shared_ptr<TObjectBase> kept;
    {
        TDocument d;
        d.Load(ParseJson(R"({"aObjects":[{"cType":"TText"}]})"));
        kept = d.aObjects[0];
        EXPECT_EQ(kept->oParent, &d);
        d.Load(Hash());  // a new load ends the old objects
        EXPECT_EQ(kept->oParent, nullptr);
        // Put back by hand with its parent set, so that the end of the block tests the destructor;
        // the load above had already cut the link.
        d.aObjects.push_back(kept);
        kept->oParent = &d;
    }
    // The document no longer exists, so a parent that was not cleared would point to a dead
    // object.
    EXPECT_EQ(kept->oParent, nullptr);
}

// The document answers the layer questions of its objects during a run.
class ContextoSimple : public IContextoObjeto {
  public:
    Value EvaluarFormula(std::string_view) override { return Value(); }
    Value EvaluarCondicion(std::string_view c) override {
        // Keeps the text exactly as the object passed it, which lets the test see that blanks were
        // trimmed first.
        condiciones.emplace_back(c);
        // Answers "not visible" and gives a reason. The object reports that reason when it is
        // discarded, after the prefix "capa: ".
        return Hash{{"lVisible", false}, {"cMotivo", "condicion no valida"}};
    }
    void DescartarObjeto(const Hash&, std::string_view m) override {
        descartes.emplace_back(m);
    }
    void AddAviso(std::string_view a) override { avisos.emplace_back(a); }
    bool CapaActiva(const TObjectBase&) override { return true; }
    bool EsModoDisenador() override { return disenador; }
    bool disenador = false;
    // The lists grow with each call and are not reset here, so a test that reuses the context
    // clears what it wants to compare afresh.
    std::vector<std::string> condiciones, descartes, avisos;
};

// The layer id "1" is a text and still finds the second layer. One condition is recorded for two
// objects: t0 falls to layer 0, whose condition is empty and is not sent for evaluation. The
// refused condition produces both a discard with its reason and a warning naming the object.
TEST(TDocumentObjects, ObjectsAskTheirDocumentForLayers) {
    TDocument d;
    d.Load(ParseJson(
        R"({"hLayers":[{},{"cCondition":" PAGINA() > 1 ","lDesignerVisible":false}],)"
        R"("aObjects":[{"cType":"TText","cId":"t1","nLayerId":"1"},{"cType":"TText","cId":"t0"}]})"));
    ContextoSimple ctx;
    EXPECT_FALSE(d.aObjects[0]->EsVisibleEnEjecucion(ctx));
    EXPECT_TRUE(d.aObjects[1]->EsVisibleEnEjecucion(ctx));
    EXPECT_EQ(ctx.condiciones, std::vector<std::string>{"PAGINA() > 1"});
    EXPECT_EQ(ctx.descartes, std::vector<std::string>{"capa: condicion no valida"});
    EXPECT_EQ(ctx.avisos,
              std::vector<std::string>{"Condicion de capa no valida en t1: PAGINA() > 1"});

    // In design mode the layer's lDesignerVisible flag rules the object out, and the discard text
    // names design rather than the condition.
    ctx.disenador = true;
    ctx.descartes.clear();
    EXPECT_FALSE(d.aObjects[0]->EsVisibleEnEjecucion(ctx));
    EXPECT_EQ(ctx.descartes, std::vector<std::string>{"capa no visible en diseno"});
}

// ---- round trip and bookkeeping ----

TEST(TDocument, SavedAndLoadedAgainIsEqual) {
    // Written in the form Save produces, with normalised values and the layer fields in order, so
    // that the comparison by text can succeed. The width 279.40 checks that a final zero is kept,
    // and nZIndex 4 is the value expected to change.
    const char* json =
        R"({"cType":"TDocument","cFormatVersion":"1.2","cTemplateId":"plantilla-7","cTemplateName":"Factura",)"
        R"("cDocumentKind":"label","cPaperFormat":"letter","cPaperOrientation":"landscape",)"
        R"("tModifiedAt":"20260102T03:04:05","cFileName":"factura.lbl","nPaperWidth":279.40,"nPaperHeight":215.9,)"
        R"("cPaperHeightMode":"content","nDesignHeight":120.5,"nContinuousBottomMargin":7,"lShowGrid":false,)"
        R"("hUserVars":{"TOTAL":{"tipo":"numero","formula":"SUM.IMPORTE * 1.21"}},)"
        R"("hAcumVars":{"IMPORTE":{"tipo":"numero","formula":"LINEAS.IMPORTE"}},)"
        R"("hImportMetadata":{"origen":"qv12","n":[1,2]},)"
        R"("hLabelLayout":{"nLabelWidth":63.5,"nLabelHeight":38.1,"nColumns":3,"nRows":7,"nMarginLeft":7.2,)"
        R"("nMarginTop":15.1,"nGapHorizontal":2.5,"nGapVertical":0.0,"cFlow":"column","cLabelFormat":"L7160",)"
        R"("nPrintOffsetX":-0.5,"nPrintOffsetY":0.25},)"
        R"("hLayers":{"0":{"nId":0,"cName":"Base","cCondition":"","lDesignerVisible":true,"cColor":"#112233"},)"
        R"("1":{"nId":1,"cName":"Extra","cCondition":"DATOS.X = 1","lDesignerVisible":false,"cColor":"#000000"}},)"
        R"("aObjects":[{"cType":"TText","cId":"t","nZIndex":4,"nLeft":"5,5"},{"cType":"TTable","cId":"tb"},)"
        R"({"cType":"TImage","cId":"img","nLayerId":1}]})";
    TDocument a;
    a.Load(ParseJson(json));
    const Hash first = a.Save();
    TDocument b;
    // Loading what was saved and saving it again must change nothing, so one pass is enough to
    // reach the stable form.
    b.Load(first);
    EXPECT_EQ(J(b.Save()), J(first));
    // Everything but the stacking index survives as written.
    Hash expected = ParseJson(json).AsHash();
    Array objects = first.Get("aObjects").AsArray();
    // Guards the indexing of objects further down.
    ASSERT_EQ(objects.size(), 3u);
    for (const Hash::Entry& e : expected) {
        // Objects are left out because their stacking index is rewritten; the two checks after the
        // loop look at the first one instead. The loop walks the keys of the original, so a
        // surplus key in the saved form would not be noticed here.
        if (e.key == "aObjects") continue;
        EXPECT_EQ(J(first.Get(e.key)), J(e.value)) << e.key.view();
    }
    EXPECT_EQ(J(objects[0].AsHash().Get("nZIndex")), "1");
    EXPECT_EQ(J(objects[0].AsHash().Get("nLeft")), R"("5,5")");
}

// Members can be set without Load, so Save applies the same rules itself: " Label " becomes
// "label", a blank format "custom", an unknown height mode "fixed", and -5 and -0.5 are raised to
// 1.0 and 0.0.
TEST(TDocument, SaveNormalisesMembersSetDirectly) {
    TDocument d;
    d.cDocumentKind = " Label ";
    d.cPaperFormat = "  ";
    d.cPaperOrientation = "LANDSCAPE";
    d.cPaperHeightMode = "otro";
    d.nDesignHeight = Number::Int(-5);
    d.nContinuousBottomMargin = Number::Real(-0.5, 1);
    const Hash s = d.Save();
    EXPECT_EQ(J(Array{s.Get("cDocumentKind"), s.Get("cPaperFormat"), s.Get("cPaperOrientation"),
                      s.Get("cPaperHeightMode"), s.Get("nDesignHeight"),
                      s.Get("nContinuousBottomMargin")}),
              R"(["label","custom","landscape","fixed",1.0,0.0])");
    // The member still has its blanks and capital, so the normalising was done on the output.
    EXPECT_EQ(d.cDocumentKind, " Label ");
    EXPECT_EQ(J(d.ToJSON()), J(s));
}

// MarkSaved clears both lDirty and lSaving and sets the time of saving. An empty name is ignored
// just like one that is not a text; a real one replaces both cFileName and cCurrentFileName.
TEST(TDocument, DirtyAndSaved) {
    TDocument d;
    d.cFileName = "antes.lbl";
    // MarkDirty returns the document, which allows the chained call further down.
    EXPECT_TRUE(d.MarkDirty().lDirty);
    d.lSaving = true;
    d.MarkSaved(5);  // not a text: the file name stays
    EXPECT_FALSE(d.lDirty);
    EXPECT_FALSE(d.lSaving);
    EXPECT_EQ(d.cFileName, "antes.lbl");
    EXPECT_TRUE(IsTimestampText(d.tLastSavedAt));
    d.MarkDirty().MarkSaved("");
    EXPECT_EQ(d.cFileName, "antes.lbl");
    d.MarkSaved("nuevo.lbl");
    EXPECT_EQ(d.cFileName, "nuevo.lbl");
    EXPECT_EQ(d.cCurrentFileName, "nuevo.lbl");
    const Hash s = d.Save();
    // These belong to the editing session and not to the template, so they must stay out of the
    // saved form.
    for (const char* key :
         {"cCurrentFileName", "lDirty", "lSaving", "tLastSavedAt", "nZoom", "lFitPage"}) {
        EXPECT_FALSE(s.Has(key)) << key;
    }
}

}  // namespace
}  // namespace qv
