/*
 * Checks how a TText takes in a record, holds its values and writes them back. JSON text is parsed
 * into a hash and given to Load; the outcome is read from the object's members or from the hash
 * that Save answers, and J turns it into JSON text for the comparison. Save normalises some values
 * itself, so the tests of fit mode, colour and opacity read the members directly to see what Load
 * stored. The table-driven cases each start from a new text, so no case depends on an earlier one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/TText.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
using objects_test::ParseJson;

// The keys a text adds after the base record, with their defaults.
constexpr const char* kClavesTexto =
    R"({"cText":"\"Texto\"","cFontFamily":"Arial","nFontSize":12,"cFontSizeFormula":"",)"
    R"("nFontOutPrecision":0,"nFontPitchAndFamily":0,"lFontBold":false,"cFontBoldFormula":"",)"
    R"("lFontItalic":false,"cFontItalicFormula":"","lFontUnderline":false,)"
    R"("cFontUnderlineFormula":"","lFontStrikeout":false,"cFontStrikeoutFormula":"",)"
    R"("cTextFitMode":"wrap","lTextWrap":true,"lForceWrap":false,"lAllowPageBreak":false,)"
    R"("nLineSpacing":0,"nParagraphSpacing":0,"lKeepEmptyParagraphs":true,)"
    R"("lTextAdjusted":false,"lTrimSpaces":false,"cTextFlowGroup":"","nTextFlowOrder":0,)"
    R"("nTextFlowLineHeight":0,"cTextColor":"#000000","cTextColorFormula":"",)"
    R"("nTextOpacity":1,"cTextAlign":"left","nTextDecimalPosition":-10,)"
    R"("cTextVerticalAlign":"top","cQv12SourceType":"","cQv12SourceJson":""})";

// The entries of a record from position `from` on, as a hash.
Hash Desde(const Hash& h, std::size_t from) {
    // Entries are copied in their stored order because the result is compared as JSON text, where
    // a key in another place makes a different string. A `from` at or past the end gives an empty
    // hash.
    Hash out;
    for (std::size_t i = from; i < h.size(); ++i) out.Set(h.KeyAt(i), h.ValueAt(i));
    return out;
}

// Loads a record into a new text and answers the member named by `key` as saved.
std::string Cargado(const char* record, const char* key) {
    // The text starts with its defaults, so a record that lacks the key, or holds an unusable
    // value, can be seen to leave the default in place. The answer is JSON text: a string comes
    // back with its quotes, a number without.
    TText t;
    t.Load(ParseJson(record));
    return J(t.Save().Get(key));
}

// The record holds 46 base entries, at positions 0 to 45, followed by the 34 text entries, 80 in
// all. Adding, removing or moving a base key shifts the text keys, so the number 46 here and in
// the round trip, and the fixed positions checked in the save test, must change with it.
TEST(TTextRecord, SaveAfterNewAppendsTheTextDefaults) {
    TText t;
    const Hash saved = t.Save();
    ASSERT_EQ(saved.size(), 80u);
    EXPECT_EQ(saved.IndexOf("lQv12WrapBefore"), 45);
    EXPECT_EQ(J(Desde(saved, 46)), kClavesTexto);
    EXPECT_EQ(J(saved.Get("cName")), R"("Texto")");
    EXPECT_EQ(J(saved.Get("lBorderTop")), "false");
}

// The first load brings in only the text keys; the second takes a full saved record, base keys
// included. Comparing the two saves covers the whole record, and the last check ties the text part
// to the known literal, so two equal but wrong records would not pass.
TEST(TTextRecord, LoadThenSaveRoundTrips) {
    TText t;
    t.Load(ParseJson(kClavesTexto));
    TText u;
    u.Load(t.Save());
    EXPECT_EQ(J(u.Save()), J(t.Save()));
    EXPECT_EQ(J(Desde(u.Save(), 46)), kClavesTexto);
}

TEST(TTextLoad, FormulaTextWinsWhenNotBlank) {
    struct Case {
        const char* record;
        const char* cText;
    };
    const std::vector<Case> cases = {
        {R"({"cFormula":"DATOS.A","cText":"DATOS.B"})", R"("DATOS.A")"},
        {R"({"cFormula":" DATOS.A ","cText":"DATOS.B"})", R"(" DATOS.A ")"},  // stored untrimmed
        {R"({"cFormula":"   ","cText":"DATOS.B"})", R"("DATOS.B")"},
        {R"({"cFormula":"","cText":12.50})", R"("12.50")"},
        {R"({"CFORMULA":"DATOS.A"})", R"("DATOS.A")"},
        {R"({"cformula":7})", R"("7")"},
        {R"({"cText":true})", R"("1")"},
        {R"({"cFormula":" "})", R"("\"Texto\"")"},  // nothing usable: unchanged
        {R"({})", R"("\"Texto\"")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        EXPECT_EQ(Cargado(k.record, "cText"), k.cText);
    }
}

// Lookup order decides when a record repeats a key in several spellings. With "cfontfamily" and
// "CFONTFAMILY" both present, the upper case one wins although it comes second; with only mixed
// spellings, the first in the record wins. cFontName is a fallback that counts only when
// cFontFamily is absent.
TEST(TTextLoad, TextKeysMatchIgnoringCaseBaseKeysExactly) {
    struct Case {
        const char* record;
        const char* key;
        const char* saved;
    };
    const std::vector<Case> cases = {
        {R"({"CFONTSIZEFORMULA":"DATOS.T"})", "cFontSizeFormula", R"("DATOS.T")"},
        {R"({"cfontsizeformula":"DATOS.T"})", "cFontSizeFormula", R"("DATOS.T")"},
        // Exact first, then upper case, then the first key equal ignoring case.
        {R"({"cfontfamily":"b","CFONTFAMILY":"a","cFontFamily":"x"})", "cFontFamily", R"("x")"},
        {R"({"cfontfamily":"b","CFONTFAMILY":"a"})", "cFontFamily", R"("a")"},
        {R"({"cFONTfamily":"b","cfontFAMILY":"a"})", "cFontFamily", R"("b")"},
        {R"({"cFontName":"Courier"})", "cFontFamily", R"("Courier")"},
        {R"({"cFontName":"Courier","cFontFamily":"Times"})", "cFontFamily", R"("Times")"},
        {R"({"cFontName":5})", "cFontFamily", R"("5")"},
        // Base members are matched exactly.
        {R"({"CID":"x"})", "cId", R"("")"},
        {R"({"ntextfloworder":"7,9"})", "nTextFlowOrder", "7"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        EXPECT_EQ(Cargado(k.record, k.key), k.saved);
    }
}

TEST(TTextLoad, MembersAreConvertedByKind) {
    // `saved` is JSON text, which keeps types apart: a quoted "14" means the string was stored as
    // given, a bare 14 would mean it had been converted.
    struct Case {
        const char* record;
        const char* key;
        const char* saved;
    };
    // Whole numbers are cut towards zero, so "3,7" gives 3 and -2.9 gives -2, with the comma read
    // as a decimal sign. Fractional members keep their decimals, as in "1,5" to 1.5, and text with
    // no number gives 0. Flags accept words such as "si", "yes", "t" and "y". A null or a hash
    // given to a text member becomes an empty string.
    const std::vector<Case> cases = {
        {R"({"nFontSize":"14"})", "nFontSize", R"("14")"},  // stored without conversion
        {R"({"nFontSize":null})", "nFontSize", "null"},
        {R"({"nFontOutPrecision":"3,7"})", "nFontOutPrecision", "3"},
        {R"({"nFontPitchAndFamily":-2.9})", "nFontPitchAndFamily", "-2"},
        {R"({"lFontBold":"si"})", "lFontBold", "true"},
        {R"({"lFontItalic":0})", "lFontItalic", "false"},
        {R"({"lFontUnderline":"yes"})", "lFontUnderline", "true"},
        {R"({"lFontStrikeout":"no"})", "lFontStrikeout", "false"},
        {R"({"cFontBoldFormula":5})", "cFontBoldFormula", R"("5")"},
        {R"({"lForceWrap":1})", "lForceWrap", "true"},
        {R"({"lAllowPageBreak":"t"})", "lAllowPageBreak", "true"},
        {R"({"lKeepEmptyParagraphs":"false"})", "lKeepEmptyParagraphs", "false"},
        {R"({"lTextAdjusted":true})", "lTextAdjusted", "true"},
        {R"({"lTrimSpaces":"y"})", "lTrimSpaces", "true"},
        {R"({"nLineSpacing":"1,5"})", "nLineSpacing", "1.5"},
        {R"({"nParagraphSpacing":2.25})", "nParagraphSpacing", "2.25"},
        {R"({"nTextFlowLineHeight":"x"})", "nTextFlowLineHeight", "0"},
        {R"({"nTextDecimalPosition":true})", "nTextDecimalPosition", "0"},
        {R"({"nTextFlowOrder":3.99})", "nTextFlowOrder", "3"},
        {R"({"cTextFlowGroup":1})", "cTextFlowGroup", R"("1")"},
        {R"({"cTextAlign":"RIGHT"})", "cTextAlign", R"("RIGHT")"},
        {R"({"cTextColorFormula":null})", "cTextColorFormula", R"("")"},
        {R"({"cQv12SourceType":"Texto","cQv12SourceJson":{"a":1}})", "cQv12SourceType",
         R"("Texto")"},
        {R"({"cQv12SourceJson":{"a":1}})", "cQv12SourceJson", R"("")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        EXPECT_EQ(Cargado(k.record, k.key), k.saved);
    }
}

// Two groups of members behave differently when their key is missing. Family, size, the bold flag
// and alignment keep what they held, while the formulas, nFontOutPrecision and cQv12SourceType
// return to empty or zero. Values other than the defaults are set first, since a kept default and
// a reset one would look the same.
TEST(TTextLoad, AbsentKeysKeepTheirValueExceptThoseThatReset) {
    TText t;
    t.cFontFamily = "Times";
    t.nFontSize = 20;
    t.lFontBold = true;
    t.cTextAlign = "right";
    t.cFontSizeFormula = "DATOS.X";
    t.cFontBoldFormula = "DATOS.Y";
    t.nFontOutPrecision = 4;
    t.cQv12SourceType = "x";
    t.Load(Hash{{"cId", "a"}});
    EXPECT_EQ(J(t.cFontFamily), R"("Times")");
    EXPECT_EQ(J(t.nFontSize), "20");
    EXPECT_EQ(J(t.lFontBold), "true");
    EXPECT_EQ(J(t.cTextAlign), R"("right")");
    EXPECT_EQ(J(t.cFontSizeFormula), R"("")");
    EXPECT_EQ(J(t.cFontBoldFormula), R"("")");
    EXPECT_EQ(J(t.nFontOutPrecision), "0");
    EXPECT_EQ(J(t.cQv12SourceType), R"("")");

    // Anything but a hash leaves every member alone.
    t.cFontSizeFormula = "DATOS.X";
    // The formula had to be set again because the load above cleared it. If this call reached the
    // step that resets absent keys, the formula would be empty once more.
    t.Load(Value("x"));
    EXPECT_EQ(J(t.cFontSizeFormula), R"("DATOS.X")");
}

// A recognised mode, trimmed and in lower case, decides and the flag follows it: true for "wrap",
// false for the others. An absent or unknown mode is chosen from the flag instead, giving "wrap"
// for a logical true and "truncate" otherwise. The empty record wraps because a new text starts
// with the flag on.
TEST(TTextLoad, FitModeAndWrapFlagAgree) {
    struct Case {
        const char* record;
        const char* mode;
        bool wrap;
    };
    const std::vector<Case> cases = {
        {R"({})", "wrap", true},
        {R"({"lTextWrap":true})", "wrap", true},
        {R"({"lTextWrap":false})", "truncate", false},
        {R"({"lTextWrap":1})", "truncate", false},  // only a logical true wraps
        {R"({"lTextWrap":"si"})", "truncate", false},
        {R"({"cTextFitMode":" Shrink "})", "shrink", false},
        {R"({"cTextFitMode":"CONDENSE","lTextWrap":true})", "condense", false},
        {R"({"cTextFitMode":"truncate","lTextWrap":true})", "truncate", false},
        {R"({"cTextFitMode":"wrap","lTextWrap":false})", "wrap", true},
        {R"({"cTextFitMode":"otro","lTextWrap":true})", "wrap", true},
        {R"({"cTextFitMode":"otro","lTextWrap":false})", "truncate", false},
        {R"({"ctextfitmode":"shrink"})", "shrink", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        TText t;
        t.Load(ParseJson(k.record));
        EXPECT_EQ(J(t.cTextFitMode), J(Value(k.mode)));
        EXPECT_EQ(J(t.lTextWrap), J(Value(k.wrap)));
    }
    // A mode absent from the record follows the wrap flag held from before.
    TText t;
    // Loading "shrink" turns the flag off. The second record has neither key, so the mode is
    // worked out again from that flag and becomes "truncate"; the earlier "shrink" is not kept.
    t.Load(ParseJson(R"({"cTextFitMode":"shrink"})"));
    t.Load(ParseJson(R"({"cId":"x"})"));
    EXPECT_EQ(J(t.cTextFitMode), R"("truncate")");
}

TEST(TTextLoad, TextColoursNormalise) {
    struct Case {
        const char* value;
        const char* color;
    };
    // Three hex digits are doubled, #ABC to #aabbcc, and six are trimmed and put in lower case.
    // Other forms give black, including eight digits, rgba, colour names and bad digits. The rgba
    // entries need the j delimiter because their text contains a parenthesis followed by a quote,
    // which would end a plain raw literal.
    const std::vector<Case> cases = {
        {R"("#ABC")", "#aabbcc"},
        {R"(" #A1B2C3 ")", "#a1b2c3"},
        {R"("#11223300")", "#000000"},
        {R"("#11223344")", "#000000"},
        {R"j("rgba(1,2,3,0)")j", "#000000"},
        {R"j("rgba(1,2,3,0.5)")j", "#000000"},
        {R"("transparent")", "#000000"},
        {R"("TRANSPARENT")", "#000000"},
        {R"("")", "#000000"},
        {R"("red")", "#000000"},
        {R"("#12")", "#000000"},
        {R"("#abg")", "#000000"},
        {"12", "#000000"},
        {"null", "#000000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        TText t;
        // The case value is pasted in as raw JSON, so the table can hold a bare 12 or null as well
        // as quoted strings.
        t.Load(ParseJson(std::string(R"({"cTextColor":)") + k.value + "}"));
        EXPECT_EQ(J(t.cTextColor), J(Value(k.color)));
    }
}

TEST(TTextLoad, OpacityIsANumberFromZeroToOne) {
    struct Case {
        const char* value;
        const char* opacity;
    };
    // A value outside the range is replaced by a bound that prints with a decimal, so 2 gives 1.0
    // and -0.5 gives 0.0, while an in-range 1 or 0 prints as it came. Strings are read up to the
    // first character that does not fit a number: " .75x" gives 0.75 and "abc" gives 0. Unlike
    // nTextDecimalPosition, true counts as 1 here.
    const std::vector<Case> cases = {
        {"0.5", "0.5"},         {"1", "1"},        {"0", "0"},
        {"2", "1.0"},           {"-0.5", "0.0"},   {R"("0,25")", "0.25"},
        {R"(" .75x")", "0.75"}, {R"("abc")", "0"}, {"true", "1"},
        {"false", "0"},         {"null", "0"},     {R"("3")", "1.0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        TText t;
        t.Load(ParseJson(std::string(R"({"nTextOpacity":)") + k.value + "}"));
        EXPECT_EQ(J(t.nTextOpacity), k.opacity);
    }
}

// Synonyms collapse to three words, ignoring case and outer spaces; a word not recognised, such as
// "abajo", or a null ends as "top". The older-style key cVerticalAlign is read only when
// cTextVerticalAlign is absent, and it too matches in any case.
TEST(TTextLoad, VerticalAlignmentNormalises) {
    struct Case {
        const char* record;
        const char* align;
    };
    const std::vector<Case> cases = {
        {R"({"cTextVerticalAlign":" Bottom "})", "bottom"},
        {R"({"cTextVerticalAlign":"inferior"})", "bottom"},
        {R"({"cTextVerticalAlign":"CENTER"})", "center"},
        {R"({"cTextVerticalAlign":"middle"})", "center"},
        {R"({"cTextVerticalAlign":"centro"})", "center"},
        {R"({"cTextVerticalAlign":"abajo"})", "top"},
        {R"({"cTextVerticalAlign":null})", "top"},
        {R"({"cVerticalAlign":"middle"})", "center"},
        {R"({"cVerticalAlign":"middle","cTextVerticalAlign":"bottom"})", "bottom"},
        {R"({"CVERTICALALIGN":"bottom"})", "bottom"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        EXPECT_EQ(Cargado(k.record, "cTextVerticalAlign"), J(Value(k.align)));
    }
}

// Members accept values in any form, so Save has to bring them into shape. The mode overrules the
// flag, turning true into false for "shrink"; "1,5" is read as 1.5 and then limited to 1.0. The
// font size is written as it stands, still the string "9".
TEST(TTextRecord, SaveNormalisesSomeValuesInTheRecordOnly) {
    TText t;
    t.cTextFitMode = " SHRINK ";
    t.lTextWrap = true;
    t.cTextColor = "#ABC";
    t.nTextOpacity = "1,5";
    t.cTextVerticalAlign = "middle";
    t.nFontSize = "9";
    const Hash saved = t.Save();
    EXPECT_EQ(J(saved.Get("cTextFitMode")), R"("shrink")");
    EXPECT_EQ(J(saved.Get("lTextWrap")), "false");
    EXPECT_EQ(J(saved.Get("cTextColor")), R"("#aabbcc")");
    EXPECT_EQ(J(saved.Get("nTextOpacity")), "1.0");
    EXPECT_EQ(J(saved.Get("cTextVerticalAlign")), R"("center")");
    EXPECT_EQ(J(saved.Get("nFontSize")), R"("9")");
    // The fit mode and wrap flag are updated in the object; the others are not.
    EXPECT_EQ(J(t.cTextFitMode), R"("shrink")");
    EXPECT_EQ(J(t.lTextWrap), "false");
    EXPECT_EQ(J(t.cTextColor), R"("#ABC")");
    EXPECT_EQ(J(t.nTextOpacity), R"("1,5")");
    EXPECT_EQ(J(t.cTextVerticalAlign), R"("middle")");
    // Keys stay in their place.
    EXPECT_EQ(saved.IndexOf("cTextColor"), 72);
    // Positions count from zero after the 46 base entries: cTextColor is the 27th text key, 46 +
    // 26 = 72, and cTextVerticalAlign the 32nd, 46 + 31 = 77. Writing a normalised value must not
    // move its key to the end.
    EXPECT_EQ(saved.IndexOf("cTextVerticalAlign"), 77);

    // An unknown mode with the flag "si" ends as "wrap", and the flag becomes a logical true. The
    // same "si" arriving through Load gives "truncate", so the two paths do not treat a textual
    // flag alike.
    t.cTextFitMode = "otro";
    t.lTextWrap = "si";
    t.Save();
    EXPECT_EQ(J(t.cTextFitMode), R"("wrap")");
    EXPECT_EQ(J(t.lTextWrap), "true");
}

}  // namespace
}  // namespace qv
