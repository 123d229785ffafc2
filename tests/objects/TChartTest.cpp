/*
 * Tests that load a chart from JSON settings, render it against an execution context and compare
 * parts of the resulting record with expected JSON text. Contexto feeds detail lines to a
 * connector and joins it to a formula evaluator, Grafico builds the chart, and Registro renders it
 * and hands back the record as a Hash. Charts of kind "crosstab" are checked through their row,
 * column, cell and style maps, other kinds through a list of points. Because the comparisons are
 * on text, the order of members and of points counts as much as their values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/objects/TChart.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
constexpr auto P = &objects_test::ParseJson;

// Sales by region and year, sent as a host sends detail lines.
constexpr const char* kEstructura =
    R"([{"grupo":"V","nombre":"REGION","tipo":"caracter"},{"grupo":"V","nombre":"ANIO","tipo":"numerico"},
        {"grupo":"V","nombre":"IMPORTE","tipo":"numerico"}])";
// Values stand in the order of the fields in kEstructura. Norte with 2025 occurs twice (10 and 1),
// so a cross table has something to sum, and Sur has no 2026 record, so one cell stays missing.
constexpr const char* kFilas = R"([["Norte",2025,10],["Sur",2025,5],["Norte",2026,7],["Norte",2025,1]])";

// Owns everything one rendering needs, started in the constructor and ended in the destructor.
// Tests pass its ctx to Registro and must keep the object alive while they use it.
class Contexto {
  public:
    explicit Contexto(const char* estructura = kEstructura, const char* filas = kFilas, Hash opciones = Hash())
        : conector(std::make_shared<TConectorDatosReg>()), evaluador(std::make_shared<TEvaluadorFormulas>()) {
        // The connector is created and filled before Init hands it to the context. EXPECT_NE
        // doesn't stop the test, so after a failed Create the body still runs and may report
        // further failures.
        conector->Create();
        conector->SendDataLine(P(estructura), P(filas));
        evaluador->Create();
        ctx.Init(conector, evaluador, Value(std::move(opciones)));
        EXPECT_NE(ctx.Create(), nullptr);
    }
    ~Contexto() {
        // Ends in reverse order of use: the context first, since it was given the other two, then
        // the evaluator and the connector.
        ctx.End();
        evaluador->End();
        conector->End();
    }
    // A copy would share the connector and the evaluator through their shared_ptr members, and
    // both destructors would call End on them.
    Contexto(const Contexto&) = delete;
    Contexto& operator=(const Contexto&) = delete;

    std::shared_ptr<TConectorDatosReg> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TContextoEjecucion ctx;
};

// A result that isn't a Hash is reported as a failure and replaced by an empty one, so AsHash is
// never called on another type. EXPECT is used because the ASSERT macros need a function that
// returns void.
Hash Registro(TChart& g, IContextoObjeto& ctx) {
    const Value r = g.GenerarRenderizable(ctx);
    EXPECT_TRUE(r.IsHash());
    return r.IsHash() ? r.AsHash() : Hash();
}

std::unique_ptr<TChart> Grafico(const char* json) {
    auto g = std::make_unique<TChart>();
    g->Load(P(json));
    return g;
}

TEST(TChart, PointListsTakeOnePointPerRecordOfTheFirstGroup) {
    struct Caso {
        const char* grafico;
        const char* puntos;
    } casos[] = {
        {R"({"cChartKind":"bar","hChartSpec":{"cCategoryFormula":"V.REGION","cValueFormula":"V.IMPORTE"}})",
         R"([{"label":"Norte","value":10},{"label":"Sur","value":5},{"label":"Norte","value":7},{"label":"Norte","value":1}])"},
        // No formulas: an empty label and 0 for every record.
        {R"({"cChartKind":"pie"})",
         R"([{"label":"","value":0},{"label":"","value":0},{"label":"","value":0},{"label":"","value":0}])"},
        // Labels are texts, values numbers: a text value reads as 0.
        {R"({"hChartSpec":{"cCategoryFormula":"V.ANIO","cValueFormula":"V.REGION"}})",
         R"([{"label":"2025","value":0},{"label":"2025","value":0},{"label":"2026","value":0},{"label":"2025","value":0}])"},
        // The kind is compared exactly: this is no cross table.
        {R"({"cChartKind":"Crosstab","hChartSpec":{"cValueFormula":"V.IMPORTE * 2"}})",
         R"([{"label":"","value":20},{"label":"","value":10},{"label":"","value":14},{"label":"","value":2}])"},
    };
    for (const Caso& c : casos) {
        // A new context and chart for each case, so no records, notices or settings carry over
        // from the one before.
        Contexto k;
        auto g = Grafico(c.grafico);
        const Hash r = Registro(*g, k.ctx);
        EXPECT_EQ(J(r.Get("puntos")), c.puntos) << c.grafico;
        // The default "chart" serves the case whose settings name no kind.
        EXPECT_EQ(J(r.Get("tipo")), J(P(c.grafico).AsHash().Get("cChartKind", "chart"))) << c.grafico;
        // Reading a text as 0 or having no formulas at all must not leave a notice in the context
        // either.
        EXPECT_TRUE(k.ctx.GetAvisos().empty()) << J(Value(k.ctx.GetAvisos()));
    }
}

TEST(TChart, TheRecordCarriesTheBoxAndTheSpecificationUnchanged) {
    Contexto k;
    auto g = Grafico(R"({"cId":"g1","nLeft":10,"nTop":20,"nWidth":80,"nHeight":40,"nZIndex":3,"nOpacity":0.5,
        "nRotation":90,"cChartKind":"line","hChartSpec":{"cTitle":"Ventas","aColors":["#ff0000"],"cValueFormula":"1"}})");
    const Hash r = Registro(*g, k.ctx);
    // Collects the keys in the order the Hash yields them, so the test fixes the layout of the
    // record and not just which members it has.
    Array claves;
    for (const Hash::Entry& e : r) claves.Add(e.key.str());
    EXPECT_EQ(J(Value(claves)),
              R"(["puntos","id","tipo","x","y","ancho","alto","zIndex","opacidad","rotacion","spec"])");
    // The formula is still the text "1" here: the specification goes out as loaded, not evaluated.
    EXPECT_EQ(J(r.Get("spec")), R"({"cTitle":"Ventas","aColors":["#ff0000"],"cValueFormula":"1"})");
    EXPECT_EQ(J(Array{r.Get("x"), r.Get("y"), r.Get("ancho"), r.Get("alto"), r.Get("zIndex"), r.Get("opacidad"),
                      r.Get("rotacion")}),
              "[10,20,80,40,3,0.5,90]");
}

// Rows and columns map a key to its label, and cells map row key, then column key, to a sum. Norte
// in 2025 gives 10 + 1 = 11, while Sur in 2026 has no record and so no cell, not a 0. A summary's
// level ends its key: level 1 gives __summary_row_1, with 10 + 5 + 1 = 16 for 2025, and column
// level 2 gives __summary_col_2, with 10 + 7 + 1 = 18 for Norte. Raw strings holding a call such
// as Upper(V.REGION) need the j delimiter, because a parenthesis followed by a quote would end
// them early.
TEST(TChart, CrossTablesSumCellsInFirstSeenOrderWithSummaries) {
    struct Caso {
        const char* nombre;
        const char* ajustes;  // hChartSpec
        const char* esperado;  // filas, columnas, celdas
    } casos[] = {
        {"the settings are the single definition",
         R"({"cRowFormula":"V.REGION","cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE"})",
         R"([{"Norte":"Norte","Sur":"Sur"},{"2025":"2025","2026":"2026"},{"Norte":{"2025":11,"2026":7},"Sur":{"2025":5}}])"},
        {"a summary row sums every record into Total",
         R"({"aDefinitions":[{"cRowFormula":"V.REGION","cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE"},
                             {"nRowLevel":1,"cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE"}]})",
         R"([{"Norte":"Norte","Sur":"Sur","__summary_row_1":"Total"},{"2025":"2025","2026":"2026"},)"
         R"({"Norte":{"2025":11,"2026":7},"Sur":{"2025":5},"__summary_row_1":{"2025":16,"2026":7}}])"},
        {"a summary the definition hides, and one without a cell formula, add nothing",
         R"({"aDefinitions":[{"cRowFormula":"V.REGION","cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE"},
                             {"nRowLevel":1,"lShowRowSummary":false,"cCellFormula":"V.IMPORTE"},
                             {"nColumnLevel":"1","lShowColumnSummary":".F.","cCellFormula":"V.IMPORTE"},
                             {"cRowFormula":"'X'","cColumnFormula":"'Y'"}, 7]})",
         R"([{"Norte":"Norte","Sur":"Sur"},{"2025":"2025","2026":"2026"},{"Norte":{"2025":11,"2026":7},"Sur":{"2025":5}}])"},
        {"a row label formula names the rows",
         R"j({"cRowFormula":"V.REGION","cRowLabelFormula":"Upper(V.REGION)","cColumnFormula":"V.ANIO","cCellFormula":"1"})j",
         R"([{"Norte":"NORTE","Sur":"SUR"},{"2025":"2025","2026":"2026"},{"Norte":{"2025":2,"2026":1},"Sur":{"2025":1}}])"},
        // The second definition has no row label formula: its keys become the labels again.
        {"labels come from their formulas and a later definition replaces them, a summary column is Total",
         R"j({"aDefinitions":[{"cRowFormula":"V.REGION","cRowLabelFormula":"Upper(V.REGION)","cColumnFormula":"V.ANIO",
                              "cColumnLabelFormula":"'A' + Str(V.ANIO, 4)","cCellFormula":"1"},
                             {"nColumnLevel":2,"cRowFormula":"V.REGION","cCellFormula":"V.IMPORTE"}]})j",
         R"([{"Norte":"Norte","Sur":"Sur"},{"2025":"A2025","2026":"A2026","__summary_col_2":"Total"},)"
         R"({"Norte":{"2025":2,"2026":1,"__summary_col_2":18},"Sur":{"2025":1,"__summary_col_2":5}}])"},
    };
    for (const Caso& c : casos) {
        Contexto k;
        // The joined string is a temporary that lives to the end of this statement, long enough
        // for Grafico to parse it.
        auto g = Grafico((std::string(R"({"cChartKind":"crosstab","hChartSpec":)") + c.ajustes + "}").c_str());
        const Hash r = Registro(*g, k.ctx);
        EXPECT_EQ(J(Array{r.Get("filas"), r.Get("columnas"), r.Get("celdas")}), c.esperado) << c.nombre;
    }
}

TEST(TChart, CrossTableStylesFollowTheDefinitionsThatTouchEachRowColumnAndCell) {
    Contexto k;
    // Rows take the style of the definition that made them, so Norte and Sur get b 1 and the
    // summary row b 2. The column style "x" is a text, not an object, and comes out as {}. Cells a
    // definition fills without a cell style also get {}, while Sur in 2026, having no record, gets
    // no entry.
    auto g = Grafico(R"({"cChartKind":"crosstab","hChartSpec":{"aDefinitions":[
        {"cRowFormula":"V.REGION","cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE","hRowStyle":{"b":1},
         "hCellStyle":{"c":1}},
        {"nRowLevel":1,"cColumnFormula":"V.ANIO","cCellFormula":"V.IMPORTE","hRowStyle":{"b":2},"hColumnStyle":"x"}]}})");
    const Hash r = Registro(*g, k.ctx);
    EXPECT_EQ(J(r.Get("estilos")),
              R"({"filas":{"Norte":{"b":1},"Sur":{"b":1},"__summary_row_1":{"b":2}},"columnas":{"2025":{},"2026":{}},)"
              R"("celdas":{"Norte":{"2025":{"c":1},"2026":{"c":1}},"Sur":{"2025":{"c":1}},"__summary_row_1":{"2025":{},"2026":{}}}})");
}

TEST(TChart, RowsOfAnotherGroupAndOtherTablesAreNotCharted) {
    // Rows of W fill no field of V, the first group: they are W's records, not V's.
    Contexto k(R"([{"grupo":"V","nombre":"N","tipo":"numerico"},{"grupo":"W","nombre":"M","tipo":"numerico"}])",
               R"([[1,null],[2,null],[null,30]])");
    auto g = Grafico(R"({"hChartSpec":{"cValueFormula":"V.N"}})");
    EXPECT_EQ(J(Registro(*g, k.ctx).Get("puntos")), R"([{"label":"","value":1},{"label":"","value":2}])");

    // The run's records, when the options hold them, are the ones read.
    Hash opciones{{"aRegistrosDetalleRuntime", P(R"([{"V.N":5,"W.M":null},{"V.N":null,"W.M":8},{"V.N":6,"W.M":null}])")}};
    // The connector holds a single row with the value 1, so reading the wrong source would show at
    // once. Of the three records in the options, the middle one fills only W.M and is dropped,
    // leaving 5 and 6.
    Contexto run(R"([{"grupo":"V","nombre":"N","tipo":"numerico"}])", "[[1]]", opciones);
    auto h = Grafico(R"({"hChartSpec":{"cValueFormula":"V.N"}})");
    EXPECT_EQ(J(Registro(*h, run.ctx).Get("puntos")), R"([{"label":"","value":5},{"label":"","value":6}])");
}

TEST(TChart, NoRecordsGiveEmptyDataAndNoContextForRecordsGivesThemToo) {
    // No fields and no rows, so there isn't even a first group to chart.
    Contexto k("[]", "[]");
    auto puntos = Grafico(R"({"hChartSpec":{"cValueFormula":"V.N"}})");
    EXPECT_EQ(J(Registro(*puntos, k.ctx).Get("puntos")), "[]");
    auto cruzada = Grafico(R"({"cChartKind":"crosstab","hChartSpec":{"cCellFormula":"1"}})");
    const Hash r = Registro(*cruzada, k.ctx);
    // The maps must be present though empty. The cell formula "1" would add 1 for each record, so
    // a cell here would mean that a record was made up.
    EXPECT_EQ(J(Array{r.Get("filas"), r.Get("columnas"), r.Get("celdas"), r.Get("estilos")}),
              R"([{},{},{},{"filas":{},"columnas":{},"celdas":{}}])");

    objects_test::ContextoRegistro sinRegistros;
    // Renders the same chart object a second time, now with a different kind of context.
    EXPECT_EQ(J(Registro(*puntos, sinRegistros).Get("puntos")), "[]");
    EXPECT_TRUE(sinRegistros.formulas.empty());
}

TEST(TChart, TheCallersCurrentRecordIsAsItWasAfterTheChart) {
    Contexto k;
    // A label run's current record, with its neighbours.
    k.ctx.PushRegistroDetalle(Value(Hash{{"V.REGION", "Este"}}), 2, 9, Value(Hash{{"V.REGION", "A"}}),
                              Value(Hash{{"V.REGION", "B"}}));
    // Taken after the push, so it describes the caller's record, number 2 of 9, and not the state
    // of a new context.
    const auto antes = k.ctx.GetEstadoRegistro();
    auto g = Grafico(R"({"hChartSpec":{"cCategoryFormula":"V.REGION","cValueFormula":"V.IMPORTE"}})");
    // Four points show that the chart went through the connector's records and did not stop at the
    // caller's single one.
    EXPECT_EQ(Registro(*g, k.ctx).Get("puntos").AsArray().size(), 4u);
    const auto despues = k.ctx.GetEstadoRegistro();
    EXPECT_EQ(despues.indice, 2);
    EXPECT_EQ(despues.total, 9);
    EXPECT_EQ(J(Value(despues.anterior)), J(Value(antes.anterior)));
    EXPECT_EQ(J(Value(despues.siguiente)), J(Value(antes.siguiente)));
    // Este occurs neither in the charted records nor in the neighbours A and B, so a record left
    // behind by the chart would give another text.
    EXPECT_EQ(J(k.ctx.EvaluarFormula("V.REGION")), R"("Este")");
    // Balances the push above before the destructor of k ends the context.
    k.ctx.PopRegistroDetalle();
}

TEST(TChart, SavesAndLoadsItsMembers) {
    TChart g;
    EXPECT_EQ(J(g.cChartKind), R"("chart")");
    // Each member is given a value of the wrong type. The number 5 becomes the text "5", an array
    // in place of the specification becomes an empty object, and an object in place of a text
    // becomes an empty text.
    g.Load(P(R"({"cId":"g","cChartKind":5,"hChartSpec":[1],"cQv12SourceJson":{"a":1}})"));
    const Hash s = g.Save();
    EXPECT_EQ(J(Array{s.Get("cChartKind"), s.Get("hChartSpec"), s.Get("cQv12SourceJson")}), R"(["5",{},""])");
    TChart h;
    h.Load(Value(s));
    // Loading what was saved and saving it again must give the same text, so the converted values
    // are stable after one pass.
    EXPECT_EQ(J(Value(h.Save())), J(Value(s)));
    g.End();
    EXPECT_TRUE(g.hChartSpec.empty());
}

}  // namespace
}  // namespace qv
