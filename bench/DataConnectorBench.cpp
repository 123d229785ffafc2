/*
 * Measures how fast a connector takes in a million detail rows, how fast it turns them into a
 * record list, and how fast it is re-seeded with a single row. The benchmarks share one set of
 * rows, built on first use and kept for the rest of the process, so each one fetches them before
 * its timed loop starts. Teardown that would blur the figures of the two large cases runs with the
 * timer paused.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/Value.h"
#include "engine/data/TConectorDatosReg.h"

namespace {

constexpr std::size_t kRecords = 1000000;

// Detail columns and rows as the facade collects them: one group, every row an array
// aligned with the columns.
const qv::Array& Columns() {
    // The order is a contract with Rows(): text, amount, date. Moving a column here without moving
    // the cell there would put values under the wrong name.
    static const qv::Array columns{
        qv::Hash{{"grupo", "LINEAS"}, {"nombre", "TEXTO"}, {"tipo", "texto"}, {"longitud", 12}},
        qv::Hash{{"grupo", "LINEAS"},
                 {"nombre", "IMPORTE"},
                 {"tipo", "numerico"},
                 {"longitud", 6},
                 {"decimales", 2}},
        qv::Hash{{"grupo", "LINEAS"}, {"nombre", "FECHA"}, {"tipo", "fecha"}, {"longitud", 8}},
    };
    return columns;
}

const qv::Array& Rows() {
    static const qv::Array rows = [] {
        qv::Array out;
        out.reserve(kRecords);
        const qv::Date first = qv::MakeDate(2026, 1, 1);
        for (std::size_t i = 0; i < kRecords; ++i) {
            // Amounts repeat every 10,000 rows (row 1234 gives 12.34) and dates every 365, while
            // the text is different in each row.
            out.Add(qv::Array{"Linea " + std::to_string(i),
                              qv::Value::Num(static_cast<double>(i % 10000) / 100.0, 2),
                              qv::DateAddDays(first, static_cast<std::int64_t>(i % 365))});
        }
        return out;
    }();
    return rows;
}

void BM_SendDataLine(benchmark::State& state) {
    const qv::Array& rows = Rows();
    for (auto _ : state) {
        // A new connector per pass, so each send starts from an empty one.
        qv::TConectorDatosReg connector;
        connector.SendDataLine(Columns(), rows);
        benchmark::DoNotOptimize(connector.GetData());
        state.PauseTiming();
        connector.End();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_SendDataLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetRegistrosDetalle(benchmark::State& state) {
    const qv::Array& rows = Rows();
    qv::TConectorDatosReg connector;
    connector.SendDataLine(Columns(), rows);
    qv::Array records;
    for (auto _ : state) {
        records = connector.GetRegistrosDetalle();
        benchmark::DoNotOptimize(records.size());
        // Freeing the list is not part of building it.
        state.PauseTiming();
        records = qv::Array();
        // Without this reset the next pass could be answered from the cached list and would not
        // measure building it.
        connector.aRegistrosDetalleCache.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_GetRegistrosDetalle)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page loop re-seeds the connector with one record per page.
void BM_SendDataLineOneRecord(benchmark::State& state) {
    const qv::Array& rows = Rows();
    qv::TConectorDatosReg connector;
    std::size_t i = 0;
    for (auto _ : state) {
        // One connector takes all the sends, with no End between them. The index wraps at the last
        // row, so the loop may run longer than there are rows.
        connector.SendDataLine(Columns(), qv::Array{rows[i++ % kRecords]});
        benchmark::DoNotOptimize(connector.GetVariables());
    }
}
BENCHMARK(BM_SendDataLineOneRecord);

}  // namespace
