/*
 * Checks the formatted text object: a text that also holds an array of styled runs, each run with
 * a formula of its own. JSON records go in through Load, are rendered against a context that holds
 * the data, and the saved or rendered record is compared as JSON text. Rendering yields the plain
 * text's record plus the evaluated runs; the pagination engine then works on that record, so the
 * last tests follow it through the split into pages and into the document that spools them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ValueConvert.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/objects/TFormattedText.h"
#include "engine/objects/TText.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tests/objects/RenderTestUtil.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {
namespace {

using objects_test::ContextoReal;
using objects_test::ContextoRegistro;
using objects_test::J;
using objects_test::ParseJson;

// One value of each kind the runs show: text, a number held with two decimals, which renders as
// 12.50, and a boolean, which renders as 1.
Hash Datos() {
    return Hash{
        {"DATOS.NOMBRE", "Ana"}, {"DATOS.IMPORTE", Value::Num(12.5, 2)}, {"DATOS.SI", true}};
}

std::string Texto(const Value& v, const char* key) {
    return ValueToText(HGet(v, key, Value()));
}

TEST(TFormattedText, LoadKeepsTheRunsAsHeldAndSaveRoundTrips) {
    struct Case {
        const char* record;
        const char* runs;  // "aRichTextRuns" as saved
    };
    // Array entries survive whatever their type, even 7 and "x"; a record or null in place of the
    // array loads as no runs.
    const std::vector<Case> cases = {
        {"{}", "[]"},
        {R"({"aRichTextRuns":[{"cExpression":"'a'","lBold":true},7,"x",{"zz":[1]}]})",
         R"([{"cExpression":"'a'","lBold":true},7,"x",{"zz":[1]}])"},
        {R"({"aRichTextRuns":{"cExpression":"'a'"}})", "[]"},
        {R"({"aRichTextRuns":null})", "[]"},
        // The runs' key is exact, while the text's own keys match in any case.
        {R"({"ARICHTEXTRUNS":[{"cExpression":"'a'"}],"CTEXT":"'b'"})", "[]"},
    };
    for (const Case& c : cases) {
        TFormattedText t;
        t.aRichTextRuns = Array{Hash{{"cExpression", "'antes'"}}};  // replaced by every load
        t.Load(ParseJson(c.record));
        const Hash saved = t.Save();
        EXPECT_EQ(saved.KeyAt(saved.size() - 1).view(), "aRichTextRuns") << c.record;
        EXPECT_EQ(saved.KeyAt(saved.size() - 2).view(), "cQv12SourceJson") << c.record;
        EXPECT_EQ(J(saved.Get("aRichTextRuns")), c.runs) << c.record;
        EXPECT_EQ(J(saved.Get("cType")), R"("TFormattedText")");
        TFormattedText otra;
        otra.Load(Value(saved));
        EXPECT_EQ(J(otra.Save()), J(saved)) << c.record;
    }
    TFormattedText t;
    t.Load(ParseJson(R"({"CTEXT":"'b'"})"));
    EXPECT_EQ(J(t.cText), R"("'b'")");
    // Not a record: no runs, and the type stays.
    t.aRichTextRuns = Array{Hash{{"cExpression", "'x'"}}};
    t.Load(Value(3));
    EXPECT_EQ(J(t.aRichTextRuns), "[]");
    // Filled again because the load above has just emptied it; otherwise End would have nothing to
    // clear and the check would prove nothing.
    t.aRichTextRuns = Array{Hash{{"cExpression", "'x'"}}};
    t.End();
    EXPECT_EQ(J(t.aRichTextRuns), "[]");
}

// The record is the text's record with its type and the evaluated runs.
TEST(TFormattedTextRender, TheRecordIsTheTextsWithTypeAndRuns) {
    const char* record =
        R"({"cId":"f","nLeft":5,"nTop":6,"nWidth":70,"nHeight":12,"cText":"DATOS.NOMBRE + '!'",
        "nFontSize":9,"lFontBold":true,"lAllowPageBreak":true,"cTextColorFormula":"'#00ff00'","nZIndex":3,
        "aRichTextRuns":[{"cExpression":"DATOS.NOMBRE","lBold":true},{"cExpression":"'!'","lItalic":true}]})";
    ContextoReal c(Datos());
    TText texto;
    texto.Load(ParseJson(record));
    TFormattedText formateado;
    formateado.Load(ParseJson(record));
    Hash want = texto.GenerarRenderizable(c.ctx).AsHash().Clone();
    want.Set("tipo", "texto_formateado");
    want.Set("runs", ParseJson(R"([{"cExpression":"DATOS.NOMBRE","lBold":true,"cText":"Ana"},)"
                               R"({"cExpression":"'!'","lItalic":true,"cText":"!"}])"));
    EXPECT_EQ(J(formateado.GenerarRenderizable(c.ctx)), J(want));
    // Equality alone would also hold if the formula failed in both objects, so the text is pinned
    // to Ana! and no warning may have been raised.
    EXPECT_EQ(Texto(want, "texto"), "Ana!");
    EXPECT_TRUE(c.Avisos().empty());
}

TEST(TFormattedTextRender, RunsAreEvaluatedAtEveryRender) {
    TFormattedText t;
    // Five entries give four rendered runs: the 5 is no record and is dropped, the run without a
    // formula gets an empty cText, and the stored "guardado" gives way to the evaluated text.
    t.Load(ParseJson(R"({"cText":"'x'","aRichTextRuns":[
        {"cExpression":"DATOS.NOMBRE","lBold":true,"cText":"guardado"},
        {"cExpression":"DATOS.IMPORTE"},
        {"lItalic":true},
        5,
        {"cExpression":"DATOS.SI","cColor":"#ff0000"}]})"));
    struct Case {
        Hash datos;
        const char* runs;
    };
    // The second set of data changes types as well as values: 3 without decimals renders as 3, not
    // 3.00, and false as an empty text, not 0.
    const std::vector<Case> cases = {
        {Datos(), R"([{"cExpression":"DATOS.NOMBRE","lBold":true,"cText":"Ana"},)"
                  R"({"cExpression":"DATOS.IMPORTE","cText":"12.50"},{"lItalic":true,"cText":""},)"
                  R"({"cExpression":"DATOS.SI","cColor":"#ff0000","cText":"1"}])"},
        {Hash{{"DATOS.NOMBRE", "Luis"}, {"DATOS.IMPORTE", 3}, {"DATOS.SI", false}},
         R"([{"cExpression":"DATOS.NOMBRE","lBold":true,"cText":"Luis"},)"
         R"({"cExpression":"DATOS.IMPORTE","cText":"3"},{"lItalic":true,"cText":""},)"
         R"({"cExpression":"DATOS.SI","cColor":"#ff0000","cText":""}])"},
    };
    for (const Case& k : cases) {
        ContextoReal c(k.datos);
        EXPECT_EQ(J(HGet(t.GenerarRenderizable(c.ctx), "runs", Value())), k.runs);
    }
    // The held runs are copied, never written.
    EXPECT_EQ(J(t.aRichTextRuns.AsArray()[0]),
              R"({"cExpression":"DATOS.NOMBRE","lBold":true,"cText":"guardado"})");
    // A run changed between renders is compiled again.
    ContextoReal c(Datos());
    // Assigned straight to the field, without Load. The text stays 'x' while the run says otro, so
    // the runs are not derived from the text.
    t.aRichTextRuns = Array{Hash{{"cExpression", "'otro'"}}};
    EXPECT_EQ(J(HGet(t.GenerarRenderizable(c.ctx), "runs", Value())),
              R"([{"cExpression":"'otro'","cText":"otro"}])");
}

TEST(TFormattedTextRender, ARunThatFailsShowsTheErrorAndWarns) {
    ContextoReal c(Datos());
    TFormattedText t;
    // An unknown variable, a formula that does not parse and a good one: the good run comes last
    // to show that the failures before it do not stop the evaluation.
    t.Load(ParseJson(R"({"cId":"f","cText":"'Ana'","aRichTextRuns":[{"cExpression":"NOEXISTE.X"},
        {"cExpression":"Foo(1"},{"cExpression":"DATOS.NOMBRE"}]})"));
    const Value r = t.GenerarRenderizable(c.ctx);
    EXPECT_EQ(J(HGet(r, "runs", Value())),
              R"([{"cExpression":"NOEXISTE.X","cText":"[Variable no encontrada: NOEXISTE.X]"},)"
              R"({"cExpression":"Foo(1","cText":"[Expresion no valida: Foo(1]"},)"
              R"({"cExpression":"DATOS.NOMBRE","cText":"Ana"}])");
    // The text's own content had no error.
    EXPECT_EQ(J(HGet(r, "formulaError", Value())), "false");
    // One warning for each failed run, in run order, quoting the formula and the same bracketed
    // message that its cText shows.
    EXPECT_EQ(c.Avisos(),
              (std::vector<std::string>{
                  "Error de formula: NOEXISTE.X -> [Variable no encontrada: NOEXISTE.X]",
                  "Error de formula: Foo(1 -> [Expresion no valida: Foo(1]"}));
}

TEST(TFormattedTextRender, HiddenTextsEvaluateNoRun) {
    // This context keeps a log of formulas and discards, so an empty formula log shows that the
    // run was never evaluated rather than evaluated and thrown away.
    ContextoRegistro c;
    TFormattedText t;
    t.Load(ParseJson(R"({"lVisible":false,"aRichTextRuns":[{"cExpression":"DATOS.NOMBRE"}]})"));
    EXPECT_TRUE(t.GenerarRenderizable(c).IsNil());
    EXPECT_EQ(c.descartes, std::vector<std::string>{"visible=false"});
    EXPECT_TRUE(c.formulas.empty());
}

// Rendered and split across pages, every fragment's runs spell its text and keep their styles.
TEST(TFormattedTextRender, SplitAcrossPagesTheRunsFollowTheText) {
    ContextoReal c(Hash{{"DATOS.A", "uno dos tres cuatro "},
                        {"DATOS.B", "cinco seis\nsiete"},
                        {"DATOS.C", " ocho nueve"}});
    TFormattedText t;
    // 10 pt in 20 mm: 10 characters a line, two lines a box (7.06 mm of 8).
    t.Load(ParseJson(R"({"cId":"f","nWidth":20,"nHeight":8,"nFontSize":10,"lAllowPageBreak":true,
        "cText":"DATOS.A + DATOS.B + DATOS.C","aRichTextRuns":[{"cExpression":"DATOS.A","lBold":true},
        {"cExpression":"DATOS.B","lItalic":true},{"cExpression":"DATOS.C"}]})"));
    TMotorPaginacion paginacion;
    // The text becomes six lines, two to a page: "uno dos ", "tres ", "cuatro ", "cinco seis",
    // "siete ", "ocho nueve". A trailing space counts towards the width: "siete ocho " would take
    // 11 characters, so ocho moves down. The line feed between seis and siete falls on a page
    // break and is left out.
    const Array paginas = paginacion.DividirObjetos(Array{t.GenerarRenderizable(c.ctx)});
    std::vector<std::string> vistos;
    for (const Value& pagina : paginas) {
        ASSERT_EQ(pagina.AsArray().size(), 1u);
        const Value& fragmento = pagina.AsArray()[0];
        std::string junto, estilos;
        for (const Value& run : HGet(fragmento, "runs", Value()).AsArray()) {
            junto += Texto(run, "cText");
            estilos += Texto(run, "cText") +
                       (HGet(run, "lBold", Value(false)).AsBool() ? "|b " : "") +
                       (HGet(run, "lItalic", Value(false)).AsBool() ? "|i " : "") + "; ";
        }
        EXPECT_EQ(junto, Texto(fragmento, "texto"));
        vistos.push_back(estilos);
    }
    // A line feed of word wrapping goes with the run of the byte after it.
    EXPECT_EQ(vistos,
              (std::vector<std::string>{"uno dos \ntres |b ; ", "cuatro |b ; \ncinco seis|i ; ",
                                        "siete|i ;  \nocho nueve; "}));
}

// A split formatted text holds its text twice, once in its runs: a document of its pages
// spools at the set memory, where the same text without runs does not reach it yet.
using TFormattedTextSpool = test::SpoolDirTest;

TEST_F(TFormattedTextSpool, SplitRunsCountTowardsTheSpoolMemory) {
    // Ten lines of 2000 equal letters, a to j, so the letter tells which page a fragment belongs
    // to. Wrapping is off below, and a 4 mm box takes one 10 pt line of 3.53 mm but not two.
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "\n" : "") + std::string(2000, static_cast<char>('a' + i));
    // One line a box: ten fragments of 2000 bytes, 4096 more each for the record.
    Hash texto{{"id", "T"},
               {"tipo", "texto"},
               {"ancho", 100},
               {"alto", 4},
               {"tamano", 10},
               {"ajusteLinea", false},
               {"permiteSaltoPagina", true},
               {"texto", text}};
    Hash formateado = texto.Clone();
    formateado.Set("tipo", "texto_formateado");
    formateado.Set("runs", Array{Hash{{"cText", text}, {"lBold", true}}});
    const Value page = Hash{{"ancho", 210}, {"alto", 297}};
    struct Case {
        Hash record;
        bool spool;
    };
    for (const Case& c : {Case{texto, false}, Case{formateado, true}}) {
        TMotorPaginacion paginacion;
        // The records alone count 10 * kBytesRegistro. The plain text adds about 20000 bytes,
        // below the spare 25000; the formatted one adds its runs' copy as well, about 40000, and
        // passes it.
        paginacion.SetSpoolDocumentos(0, 10 * TMotorPaginacion::kBytesRegistro + 25000);
        auto doc = paginacion.Paginar(page, Array{Value(c.record)});
        ASSERT_EQ(doc->TotalPaginas(), 10);
        EXPECT_EQ(doc->IsPageSpooling(), c.spool) << J(c.record.Get("tipo"));
        // Pages are numbered from 1, so page 10 is the last. It must read back whole whether or
        // not it was spooled.
        EXPECT_EQ(Texto(HGet(doc->GetPagina(10), "objetos", Value()).AsArray()[0], "texto"),
                  std::string(2000, 'j'));
    }
}

}  // namespace
}  // namespace qv
