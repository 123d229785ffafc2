/*
 * Pins down how the execution engine closes up the texts of a flow group, and two helpers next to
 * it. RecolocarFlujoTexto takes a list in order, adds up an offset per group, and shifts later
 * records of that group by what earlier ones gave up, either a dropped empty text or a suppressed
 * height. The other tests cover the check that tells whether a value is a list of records and the
 * adding up of table timings. Inputs are mostly JSON text read by Leer, and results are compared
 * after being written back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/execution/TMotorEjecucion.h"
#include "tests/execution/TMotorEjecucionTestUtil.h"

namespace qv {
namespace {

using ejecucion_test::Leer;

// One row of the relocation table; both lists are JSON, so key order and number form take part in
// the comparison.
struct CasoFlujo {
    const char* name;
    const char* entrada;   // the list of records
    const char* esperado;  // the relocated list
};

// A dropped text gives up its line height, or its height when the record carries no line height; a
// shortened one gives up its suppressed height. Later records of the group move by that amount: up
// at 0 degrees, left at 90, down at 180 and right at 270. At 90 and 270 the shortened text loses
// width instead of height. For example, at 90 a text with ancho 5 and 2 suppressed becomes 3 wide,
// and the next one goes from x 15 to 13.
TEST(TMotorEjecucionFlujo, RecolocarFlujoTexto) {
    // Offsets add up in the row on defaults: the dropped text gives 4, so y 30 becomes 26; the
    // shortened one adds 1.5, so y 40 becomes 40 - 5.5 = 34.5, while group H stays at 20. Group
    // names are trimmed for the match but written back as given. Angles count within one turn, so
    // 540 acts as 180 and -90 as 270. A suppressed 9 on a height of 5 counts as 5: the next text
    // moves from 15 to 10, and the height stops at 0.1.
    const std::vector<CasoFlujo> cases = {
        {"no records", R"([])", R"([])"},
        {"records without a group are copied unchanged",
         R"([{"tipo":"rectangulo","x":"5","y":10},{"tipo":"texto","grupoFlujoTexto":"  ","y":3}])",
         R"([{"tipo":"rectangulo","x":"5","y":10},{"tipo":"texto","grupoFlujoTexto":"  ","y":3}])"},
        {"a dropped empty text lets the next text of its group move up by the line height",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":10,"alto":5,"texto":" ",)"
         R"("conservarParrafosVacios":false,"alturaLineaFlujoTexto":5},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":15,"alto":5,"texto":"B",)"
         R"("alturaLineaFlujoTexto":5}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":10,"alto":5,"texto":"B",)"
         R"("alturaLineaFlujoTexto":5}])"},
        {"a shortened text keeps its place, loses height, and the next one moves up",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":2},{"tipo":"texto","grupoFlujoTexto":"G","y":15,)"
         R"("alto":5,"texto":"B"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":3,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":2},{"tipo":"texto","grupoFlujoTexto":"G","y":13,)"
         R"("alto":5,"texto":"B"}])"},
        {"an empty text that keeps empty paragraphs stays",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":""},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":""},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])"},
        {"only a logical false drops an empty text",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"",)"
         R"("conservarParrafosVacios":0}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"",)"
         R"("conservarParrafosVacios":0}])"},
        {"the line height defaults to the height; offsets add up and are per group",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":4,"conservarParrafosVacios":false},)"
         R"({"tipo":"texto","grupoFlujoTexto":"H","y":20,"alto":4,"texto":"h"},)"
         R"({"tipo":"texto","grupoFlujoTexto":" G ","y":30,"alto":6,"texto":"g",)"
         R"("alturaSuprimidaFlujoTexto":1.5},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":40,"alto":6,"texto":"g2"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"H","y":20,"alto":4,"texto":"h"},)"
         R"({"tipo":"texto","grupoFlujoTexto":" G ","y":26,"alto":4.5,"texto":"g",)"
         R"("alturaSuprimidaFlujoTexto":1.5},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":34.5,"alto":6,"texto":"g2"}])"},
        {"group names compare exactly (case counts)",
         R"([{"tipo":"texto","grupoFlujoTexto":"g","y":10,"alto":5,"conservarParrafosVacios":false},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])"},
        {"90 degrees: moves left and loses width",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":10,"y":10,"ancho":5,"alto":50,"texto":"A",)"
         R"("rotacion":90,"alturaSuprimidaFlujoTexto":2},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":15,"y":10,"ancho":5,"alto":50,"texto":"B",)"
         R"("rotacion":90}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":10,"y":10,"ancho":3,"alto":50,"texto":"A",)"
         R"("rotacion":90,"alturaSuprimidaFlujoTexto":2},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":13,"y":10,"ancho":5,"alto":50,"texto":"B",)"
         R"("rotacion":90}])"},
        {"180 degrees: moves down",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":30,"alto":5,"texto":"",)"
         R"("rotacion":180,"conservarParrafosVacios":false},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":20,"alto":5,"texto":"B",)"
         R"("rotacion":540}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":0,"y":25,"alto":5,"texto":"B",)"
         R"("rotacion":540}])"},
        {"-90 is 270: moves right and loses width, not height",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":10,"y":0,"ancho":6,"alto":40,"texto":"A",)"
         R"("rotacion":-90,"alturaSuprimidaFlujoTexto":4},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":4,"y":0,"ancho":6,"alto":40,"texto":"B",)"
         R"("rotacion":"-90"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":10,"y":0,"ancho":2,"alto":40,"texto":"A",)"
         R"("rotacion":-90,"alturaSuprimidaFlujoTexto":4},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":8,"y":0,"ancho":6,"alto":40,"texto":"B",)"
         R"("rotacion":"-90"}])"},
        {"an odd angle reads as unrotated",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":1,"y":10,"alto":5,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":1},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":1,"y":20,"alto":5,"texto":"B","rotacion":45}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":1,"y":10,"alto":4,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":1},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","x":1,"y":19,"alto":5,"texto":"B","rotacion":45}])"},
        {"more suppressed than the extent gives up the extent; size at least 0.1",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":9},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":0.1,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":9},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"B"}])"},
        {"a negative suppressed height gives up nothing",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":-3},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"A",)"
         R"("alturaSuprimidaFlujoTexto":-3},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":15,"alto":5,"texto":"B"}])"},
        {"texts in a group read their positions as numbers, with decimal commas",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":"2,5","y":"7","texto":"A"}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","x":2.5,"y":7,"texto":"A"}])"},
        {"an offset applies only to later records, whatever their flow order",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":50,"alto":5,"texto":"B","ordenFlujoTexto":2},)"
         R"({"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"texto":"","ordenFlujoTexto":1,)"
         R"("conservarParrafosVacios":false}])",
         R"([{"tipo":"texto","grupoFlujoTexto":"G","y":50,"alto":5,"texto":"B","ordenFlujoTexto":2}])"},
        {"elements that are not records pass through",
         R"([3,{"tipo":"texto","grupoFlujoTexto":"G","y":10,"alto":5,"conservarParrafosVacios":false},)"
         R"([],{"tipo":"linea","y":9,"grupoFlujoTexto":"G"}])",
         R"([3,[],{"tipo":"linea","y":4,"grupoFlujoTexto":"G"}])"},
    };
    for (const CasoFlujo& c : cases) {
        SCOPED_TRACE(c.name);
        const Value entrada = Leer(c.entrada);
        // Taken as text before the call, since a copied Value could share its records with the
        // original and change along with them.
        const std::string antes = JsonWrite(entrada);
        const Array salida = TMotorEjecucion::RecolocarFlujoTexto(entrada);
        // The expected list goes through the same reader and writer, so its layout in the source
        // does not matter.
        EXPECT_EQ(JsonWrite(salida), JsonWrite(Leer(c.esperado)));
        EXPECT_EQ(JsonWrite(entrada), antes) << "the records given are not changed";
    }
}

TEST(TMotorEjecucionFlujo, NotAListGivesAnEmptyList) {
    // A single record is not treated as a list of one; it gives an empty list just like nil and
    // text.
    for (const Value& v : {Value(), Value("texto"), Value(Hash{{"tipo", "texto"}})})
        EXPECT_TRUE(TMotorEjecucion::RecolocarFlujoTexto(v).empty());
}

// The answer is true for a list with at least one element where each element is a record with a
// tipo key. The key's presence counts, not its value, so null passes, and one element that does
// not fit fails the whole list.
TEST(TMotorEjecucionFlujo, EsListaRenderizables) {
    struct Caso {
        const char* json;
        bool esperado;
    };
    const std::vector<Caso> cases = {
        {R"([{"tipo":"texto"},{"tipo":"linea","x":1}])", true},
        {R"([{"tipo":null}])", true},
        {R"([])", false},
        {R"([{"tipo":"texto"},{"x":1}])", false},
        {R"([{"tipo":"texto"},3])", false},
        {R"({"tipo":"texto"})", false},
        {R"("texto")", false},
    };
    for (const Caso& c : cases)
        EXPECT_EQ(TMotorEjecucion::EsListaRenderizables(Leer(c.json)), c.esperado) << c.json;
}

TEST(TMotorEjecucionFlujo, SumarDiagnosticosTabla) {
    // Starts with each counter at zero; the calls below add to this same hash, so the totals at
    // the end cover all four.
    Hash perf = TMotorEjecucion::DiagnosticosIniciales();
    // Times start as reals and the record count as an integer, which shows in the written form as
    // 0.0 against 0.
    EXPECT_EQ(JsonWrite(perf),
              R"({"nSetupMs":0.0,"nCompositionMs":0.0,"nReflowMs":0.0,"nPaginationMs":0.0,)"
              R"("nTableSetupMs":0.0,"nTableRecordLoopMs":0.0,"nTableFinishMs":0.0,)"
              R"("nTablePartitionMs":0.0,"nTableRenderLinesMs":0.0,"nTableCellContentMs":0.0,)"
              R"("nTableAccumulateMs":0.0,"nTableRecordsExamined":0})");
    // Nil and a list carry no table timings; both calls must leave the totals as they are.
    TMotorEjecucion::SumarDiagnosticosTabla(perf, Value());
    TMotorEjecucion::SumarDiagnosticosTabla(perf, Array{Value(3)});
    // A table's nSetupMs goes to nTableSetupMs, not to the run's own nSetupMs, which stays 0.0. A
    // key without a table total, such as nOtro, is ignored, and absent ones add nothing.
    TMotorEjecucion::SumarDiagnosticosTabla(
        perf, Leer(R"({"nSetupMs":1,"nRecordLoopMs":2.5,"nRecordsExamined":7,"nOtro":9})"));
    // Values are read as numbers: the text 3 adds 3.0 and true adds 1.0.
    TMotorEjecucion::SumarDiagnosticosTabla(
        perf, Leer(R"({"nSetupMs":2,"nFinishMs":"3","nPartitionMs":4,"nRenderLinesMs":5,)"
                   R"("nCellContentMs":6,"nAccumulateMs":true,"nRecordsExamined":3})"));
    // Setup is 1 + 2 = 3.0 and records are 7 + 3 = 10; the count stays an integer through the
    // sums.
    EXPECT_EQ(JsonWrite(perf),
              R"({"nSetupMs":0.0,"nCompositionMs":0.0,"nReflowMs":0.0,"nPaginationMs":0.0,)"
              R"("nTableSetupMs":3.0,"nTableRecordLoopMs":2.5,"nTableFinishMs":3.0,)"
              R"("nTablePartitionMs":4.0,"nTableRenderLinesMs":5.0,"nTableCellContentMs":6.0,)"
              R"("nTableAccumulateMs":1.0,"nTableRecordsExamined":10})");
}

}  // namespace
}  // namespace qv
