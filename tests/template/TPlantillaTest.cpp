/*
 * Drives TPlantilla through its two inputs, a JSON file named by path and a value handed to
 * SetData, and checks what the accessors return before Create, after it and after End. Results are
 * mostly compared as serialized JSON text, so key order and number spelling (210 against 210.0)
 * belong to the expected results. Templates in the flat form, with Spanish keys, are also passed
 * straight to the static NormalizarDocumento, which shows the conversion without building a
 * document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/objects/TRectangle.h"
#include "engine/objects/TText.h"
#include "engine/template/TPlantilla.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
using objects_test::ParseJson;

// A template file that is removed when the test ends.
class TempFile {
  public:
    // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
    // constructor. A failed setup therefore marks the test as failed, but its body still runs.
    explicit TempFile(std::string_view content) : path_(CreateTempFile("qvtpl")) {
        EXPECT_FALSE(path_.empty());
        EXPECT_TRUE(WriteWholeFile(path_, content));
    }
    // A copy would hold the same path, and the first destructor to run would delete the file under
    // the other object.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { DeleteFile(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Layout returned while there is no document. The measures are spelled with ".0" and the two
// counts without it, and the text comparison depends on that.
constexpr const char* kDefaultLabelLayout =
    R"({"nLabelWidth":70.0,"nLabelHeight":37.0,"nColumns":3,"nRows":8,"nMarginLeft":0.0,)"
    R"("nMarginTop":0.0,"nGapHorizontal":0.0,"nGapVertical":0.0,"cFlow":"row",)"
    R"("cLabelFormat":"manual","nPrintOffsetX":0.0,"nPrintOffsetY":0.0})";

// Page expected after Create when the file gave nothing usable. The values equal those returned
// without a document, but here they are spelled 210 and not 210.0, so the two texts are not
// interchangeable.
constexpr const char* kEmptyPage =
    R"({"ancho":210,"alto":297,"modoAlto":"fixed","altoDiseno":250,"margenInferiorContinuo":5,"unidad":"mm"})";

TEST(TPlantilla, WithoutDocumentAccessorsGiveDefaults) {
    TPlantilla p;
    EXPECT_EQ(p.oDocumento, nullptr);
    EXPECT_EQ(p.cRuta, "");
    EXPECT_TRUE(p.GetData().empty());
    EXPECT_TRUE(p.GetObjetos().empty());
    EXPECT_TRUE(p.GetUserVars().empty());
    EXPECT_TRUE(p.GetAcumVars().empty());
    EXPECT_FALSE(p.IsLabelDocument());
    EXPECT_EQ(J(p.GetLabelLayout()), kDefaultLabelLayout);
    EXPECT_EQ(J(p.GetPagina()),
              R"({"ancho":210.0,"alto":297.0,"modoAlto":"fixed","altoDiseno":250.0,)"
              R"("margenInferiorContinuo":5.0,"unidad":"mm"})");
}

TEST(TPlantilla, PathOnlyWhenText) {
    EXPECT_EQ(TPlantilla("a.lbl").cRuta, "a.lbl");
    // A number is not turned into the path "5"; a value that is not text leaves the path empty.
    EXPECT_EQ(TPlantilla(Value(5)).cRuta, "");
    TPlantilla p("a.lbl");
    // Null clears the "a.lbl" set by the constructor instead of leaving it in place.
    EXPECT_EQ(p.SetRuta(Value()).cRuta, "");
    EXPECT_EQ(p.SetRuta("b.lbl").cRuta, "b.lbl");
    EXPECT_TRUE(p.SetData("no es hash").GetData().empty());
}

TEST(TPlantilla, UnreadableFilesGiveAnEmptyReport) {
    TempFile empty("");
    TempFile array(R"([{"aObjects":[]}])");
    TempFile broken(R"({"aObjects":[)");
    TempFile number("12");
    TempFile deep(std::string(20000, '[') + std::string(20000, ']'));
    // In order: a missing file, an empty one, a JSON array, truncated JSON, a bare number and a
    // directory. All must end the same way, with empty data and a document that has the default
    // name and page.
    const std::vector<std::string> paths = {"/no/existe/plantilla.lbl",
                                            empty.path(),
                                            array.path(),
                                            broken.path(),
                                            number.path(),
                                            TempDirectory()};
    for (const std::string& path : paths) {
        TPlantilla p(path);
        p.Create();
        // This must stop the test on failure, because the checks below dereference oDocumento.
        ASSERT_NE(p.oDocumento, nullptr);
        EXPECT_TRUE(p.GetData().empty()) << path;
        EXPECT_TRUE(p.GetObjetos().empty()) << path;
        EXPECT_EQ(J(p.GetPagina()), kEmptyPage) << path;
        EXPECT_EQ(p.oDocumento->cTemplateName, "Documento");
    }
    // The path has to be text itself: null and an array that merely contains a path both give an
    // empty result.
    EXPECT_TRUE(TPlantilla::CargarJson(Value()).empty());
    EXPECT_TRUE(TPlantilla::CargarJson(Value(Array{empty.path()})).empty());
}

TEST(TPlantilla, ReadsTheFileAsDecodedWithItsKeyOrder) {
    // The unknown key "zeta" comes first so that the order check has something to find. The width
    // 100.50 must keep its two decimals, while the margin "2,5", text with a decimal comma, must
    // come back as the number 2.5.
    TempFile file(
        R"({"zeta":1,"cTemplateName":"Albarán","nPaperWidth":100.50,"nPaperHeight":80,"cDocumentKind":"label",)"
        R"("cPaperHeightMode":"content","nDesignHeight":70,"nContinuousBottomMargin":"2,5",)"
        R"("hUserVars":{"V":{"formula":"1"}},"AcumVar":{"S":{}},"hLabelLayout":{"nRows":"4"},)"
        R"("aObjects":[{"cType":"TText","cId":"t"},{"cType":"TLine","cId":"l"}]})");
    TPlantilla p(file.path());
    p.SetData(Hash{{"nombre", "ignorado"}});  // the file wins
    p.Create();
    EXPECT_EQ(p.GetData().KeyAt(0).view(), "zeta");
    EXPECT_EQ(J(p.GetData().Get("cTemplateName")), R"("Albarán")");
    EXPECT_EQ(p.oDocumento->cTemplateName, "Albarán");
    EXPECT_EQ(J(p.GetPagina()), R"({"ancho":100.50,"alto":80,"modoAlto":"content","altoDiseno":70,)"
                                R"("margenInferiorContinuo":2.5,"unidad":"mm"})");
    ASSERT_EQ(p.GetObjetos().size(), 2u);
    // Comparing addresses proves that GetObjetos hands out the document's own list and not a copy.
    EXPECT_EQ(&p.GetObjetos(), &p.oDocumento->aObjects);
    // Fields absent from the file are filled in: V gains a "tipo" of "texto", and the empty S
    // gains both that and an empty formula.
    EXPECT_EQ(J(p.GetUserVars()), R"({"V":{"tipo":"texto","formula":"1"}})");
    EXPECT_EQ(J(p.GetAcumVars()), R"({"S":{"tipo":"texto","formula":""}})");
    EXPECT_TRUE(p.IsLabelDocument());
    // The file holds the text "4"; the result has no quotes, so it was converted to a number.
    EXPECT_EQ(J(p.GetLabelLayout().Get("nRows")), "4");
}

TEST(TPlantilla, FlatTemplateIsConvertedButKeptRawInData) {
    const Value flat = ParseJson(
        R"({"nombre":"Ficha","pagina":{"ancho":100,"alto":50},"objetos":[)"
        R"({"id":"t1","tipo":"TText","x":5,"y":6,"ancho":40,"alto":8,"valor":"CLIENTE.NOMBRE"},)"
        R"({"id":"r1","nombre":"Marco","tipo":"TRectangle","x":"1,5","condicion":"A > 1"},)"
        R"({"id":7,"tipo":"TLine"},"suelto",{"tipo":"trectangle"}]})");
    // Five entries give four objects, because the loose text "suelto" is dropped. The id also
    // serves as the name when "nombre" is absent, and the numeric id 7 becomes "7". "1,5" is read
    // as 1.5 and missing measures become 0. TLine and the lower-case "trectangle" both end up as
    // TText, so the type is matched with its exact case.
    EXPECT_EQ(
        J(TPlantilla::NormalizarDocumento(flat)),
        R"({"cType":"TDocument","cFormatVersion":"1.0","cTemplateName":"Ficha","nPaperWidth":100,)"
        R"("nPaperHeight":50,"aObjects":[)"
        R"({"cId":"t1","cName":"t1","cType":"TText","nLeft":5,"nTop":6,"nWidth":40,"nHeight":8,)"
        R"("cText":"CLIENTE.NOMBRE","cCondition":""},)"
        R"({"cId":"r1","cName":"Marco","cType":"TRectangle","nLeft":1.5,"nTop":0,"nWidth":0,"nHeight":0,)"
        R"("cText":"","cCondition":"A > 1"},)"
        R"({"cId":"7","cName":"7","cType":"TText","nLeft":0,"nTop":0,"nWidth":0,"nHeight":0,)"
        R"("cText":"","cCondition":""},)"
        R"({"cId":"","cName":"","cType":"TText","nLeft":0,"nTop":0,"nWidth":0,"nHeight":0,)"
        R"("cText":"","cCondition":""}]})");

    TPlantilla p;
    p.SetData(flat).Create();
    // GetData still returns the flat hash as given; the name, page and objects checked below come
    // from its converted form.
    EXPECT_TRUE(p.GetData().SameAs(flat.AsHash()));
    EXPECT_EQ(p.oDocumento->cTemplateName, "Ficha");
    EXPECT_EQ(J(p.GetPagina().Get("ancho")), "100");
    EXPECT_EQ(J(p.GetPagina().Get("alto")), "50");
    const auto& objetos = p.GetObjetos();
    ASSERT_EQ(objetos.size(), 4u);
    EXPECT_NE(dynamic_cast<TText*>(objetos[0].get()), nullptr);
    EXPECT_EQ(J(Array{objetos[0]->cId, objetos[0]->nLeft, objetos[0]->nTop, objetos[0]->nWidth,
                      objetos[0]->nHeight}),
              R"(["t1",5,6,40,8])");
    EXPECT_NE(dynamic_cast<TRectangle*>(objetos[1].get()), nullptr);
    EXPECT_EQ(J(objetos[1]->cCondition), R"("A > 1")");
    EXPECT_NE(dynamic_cast<TText*>(objetos[2].get()), nullptr);  // a line becomes a text
}

TEST(TPlantilla, FlatDefaults) {
    struct Case {
        const char* raw;
        const char* expected;
    };
    // Values of the wrong kind fall back differently: a "nombre" of 5 becomes "5", a list as
    // "pagina" gives the default 210 by 297, and a hash as "objetos" gives no objects. A missing
    // "alto" becomes 297, but an explicit null becomes 0.
    const std::vector<Case> cases = {
        {R"({})", R"({"cType":"TDocument","cFormatVersion":"1.0","cTemplateName":"Documento",)"
                  R"("nPaperWidth":210,"nPaperHeight":297,"aObjects":[]})"},
        // aObjects that is not an array: read as flat, with no objects.
        {R"({"aObjects":{"0":{"cType":"TText"}},"nombre":5,"pagina":[1],"objetos":{"a":{}}})",
         R"({"cType":"TDocument","cFormatVersion":"1.0","cTemplateName":"5",)"
         R"("nPaperWidth":210,"nPaperHeight":297,"aObjects":[]})"},
        {R"({"pagina":{"ancho":"80,5","alto":null}})",
         R"({"cType":"TDocument","cFormatVersion":"1.0","cTemplateName":"Documento",)"
         R"("nPaperWidth":80.5,"nPaperHeight":0,"aObjects":[]})"},
        // Already in document form: unchanged.
        {R"({"aObjects":[],"nombre":"x"})", R"({"aObjects":[],"nombre":"x"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(J(TPlantilla::NormalizarDocumento(ParseJson(c.raw))), c.expected) << c.raw;
    }
    // Input that is not a hash gets the default name, as an empty flat template does.
    EXPECT_EQ(J(TPlantilla::NormalizarDocumento(Value("x")).Get("cTemplateName")),
              R"("Documento")");
}

TEST(TPlantilla, CreateAgainBuildsAFreshDocumentAndEndReleases) {
    TPlantilla p;
    p.SetData(ParseJson(R"({"aObjects":[{"cType":"TText"}]})")).Create();
    // Holding a copy of the pointer keeps the object alive after Create replaces the document. Its
    // parent link can then still be read, and its address cannot be reused by the new object,
    // which would spoil the comparison below.
    const auto first = p.GetObjetos()[0];
    p.Create();
    ASSERT_EQ(p.GetObjetos().size(), 1u);
    EXPECT_NE(p.GetObjetos()[0], first);
    EXPECT_EQ(first->oParent, nullptr);  // the old document is gone with its objects
    const auto second = p.GetObjetos()[0];
    EXPECT_EQ(second->oParent, p.oDocumento.get());
    p.SetRuta("x.lbl");
    // End drops the document, the data and the path together. The page goes back to the spelling
    // used without a document (210.0), and an object still held from outside loses its parent
    // link.
    p.End();
    EXPECT_EQ(p.oDocumento, nullptr);
    EXPECT_TRUE(p.GetData().empty());
    EXPECT_EQ(p.cRuta, "");
    EXPECT_EQ(second->oParent, nullptr);
    EXPECT_EQ(J(p.GetPagina()),
              R"({"ancho":210.0,"alto":297.0,"modoAlto":"fixed","altoDiseno":250.0,)"
              R"("margenInferiorContinuo":5.0,"unidad":"mm"})");
}

}  // namespace
}  // namespace qv
