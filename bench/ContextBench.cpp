// The record loop of a table: push a record, evaluate its cells, accumulate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"

namespace {

constexpr int kRecords = 1000000;

// GetVariables hands back vars by value. The field is public so that the fixture can fill it
// before the context is initialised.
class ConectorFijo : public qv::TConectorDatos {
public:
    qv::Hash vars;
    qv::Hash GetVariables() override { return vars; }
};

// Both benchmarks build one of these before their timed loop, so compiling plans and building
// records stay out of the figures. The constructor needs its order: the connector's variables are
// filled first, then Init and Create run on the context, and the cell plans are compiled on that
// context.
struct Fixture {
    std::shared_ptr<ConectorFijo> conector = std::make_shared<ConectorFijo>();
    std::shared_ptr<qv::TEvaluadorFormulas> evaluador = qv::TFabricaEvaluador::Crear();
    qv::TContextoEjecucion ctx;
    qv::PlanPtr cell1, cell2;
    std::vector<qv::Hash> records;

    Fixture() {
        // These 38 fillers plus X and CLIENTE give 40 variables, of which the formulas below read
        // only the last two.
        for (int i = 0; i < 38; ++i) conector->vars.Set("DATOS.CAMPO" + std::to_string(i), "valor " + std::to_string(i));
        conector->vars.Set("DATOS.X", 7).Set("DATOS.CLIENTE", "Ana");
        // The raw string needs its j delimiter because formulas such as the IIf ones contain a
        // parenthesis followed by a quote, which would end a plain raw literal. With DATOS.X at 7,
        // doble works out at 14 and nivel at 'alto'.
        const qv::JsonReadResult options = qv::JsonRead(R"j({
            "hUserVars": {"doble": {"formula": "DATOS.X * 2"}, "titulo": {"formula": "'Cliente: ' + DATOS.CLIENTE"},
                          "nivel": {"formula": "IIf(DATOS.X > 5, 'alto', 'bajo')"}},
            "hAcumVars": {"total": {"formula": "LINEAS.IMPORTE"},
                          "totalA": {"formula": "IIf(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)"},
                          "cuentaA": {"formula": "IIf(LINEAS.TIPO == 'A', 1, 0)"},
                          "unidadesA": {"formula": "IIf(LINEAS.TIPO == 'A', LINEAS.CANTIDAD, 0)"},
                          "dobles": {"formula": "LINEAS.CANTIDAD * 2"}}})j");
        ctx.Init(conector, evaluador, options.value);
        ctx.Create();
        cell1 = ctx.CompilarPlanFormula("LINEAS.TEXTO + ' (' + LINEAS.TIPO + ')'");
        cell2 = ctx.CompilarPlanFormula("Transform(LINEAS.IMPORTE, '@E 999.999,99')");
        // A few distinct records reused in turn: building them is not what is measured.
        for (int i = 0; i < 64; ++i) {
            // Type A falls on every third index, so 22 of the 64 records take the first branch of
            // the IIf accumulators. IMPORTE runs from 10.25 to 73.25.
            records.push_back(qv::Hash{{"LINEAS.TEXTO", "Articulo " + std::to_string(i)},
                                       {"LINEAS.TIPO", i % 3 == 0 ? "A" : "B"},
                                       {"LINEAS.IMPORTE", qv::Value::Num(10.25 + i, 2)},
                                       {"LINEAS.CANTIDAD", i % 7},
                                       {"LINEAS.CODIGO", "C" + std::to_string(i)},
                                       {"LINEAS.PRECIO", qv::Value::Num(1.5, 2)},
                                       {"LINEAS.DESCUENTO", 0},
                                       {"LINEAS.IVA", 21},
                                       {"LINEAS.UNIDAD", "ud"},
                                       {"LINEAS.NOTA", ""}});
        }
    }
    ~Fixture() {
        // The context goes first because it was given the evaluator in Init.
        ctx.End();
        evaluador->End();
    }
};

void BM_ContextRecordLoop(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            // The index wraps at 64, so record 64 reuses entry 0, while the position passed next
            // to it keeps growing up to 999999.
            f.ctx.PushRegistroDetalle(qv::Value(f.records[static_cast<std::size_t>(i) % f.records.size()]),
                                      qv::Value(i), qv::Value(kRecords), qv::Value(), qv::Value());
            benchmark::DoNotOptimize(f.ctx.EvaluarPlanFormula(f.cell1, ""));
            benchmark::DoNotOptimize(f.ctx.EvaluarPlanFormula(f.cell2, ""));
            // Accumulation reads the LINEAS fields, so it has to come before the pop that takes
            // the record away.
            f.ctx.AcumularDetalle();
            f.ctx.PopRegistroDetalle();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // The cast to double comes before the division, which would otherwise be done on integers and
    // lose any fraction.
    state.counters["map_builds_per_record"] =
        static_cast<double>(f.ctx.nVariableMapBuilds) / (static_cast<double>(state.iterations()) * kRecords);
}
// One iteration is already a million records, so the count is fixed instead of being left to the
// library.
BENCHMARK(BM_ContextRecordLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// The variable-map part of the same loop alone, for its share of the time.
void BM_ContextVariableMapOnly(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            f.ctx.PushRegistroDetalle(qv::Value(f.records[static_cast<std::size_t>(i) % f.records.size()]),
                                      qv::Value(i), qv::Value(kRecords), qv::Value(), qv::Value());
            // No cell is evaluated and nothing is accumulated here, so the time is that of the
            // push, the map and the pop.
            benchmark::DoNotOptimize(f.ctx.GetVariables());
            f.ctx.PopRegistroDetalle();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ContextVariableMapOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
