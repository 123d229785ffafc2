// The formula library's hot path: a report column formatting every record's amount.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/formula/TFuncFormulas.h"

namespace {

constexpr std::size_t kNumbers = 1000000;

// Distinct amounts with two decimals, as they arrive from JSON data; some negative.
const std::vector<qv::Value>& Amounts() {
    static const std::vector<qv::Value> amounts = [] {
        std::vector<qv::Value> v;
        v.reserve(kNumbers);
        for (std::size_t i = 0; i < kNumbers; ++i) {
            const double cents = static_cast<double>(i) * 1234.0 + static_cast<double>(i % 97);
            v.push_back(qv::Value::Num((i % 7 == 0 ? -cents : cents) / 100.0, 2));
        }
        return v;
    }();
    return amounts;
}

void SetCallRate(benchmark::State& state) {
    const double calls = static_cast<double>(state.iterations()) * kNumbers;
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
    state.counters["calls_per_second"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
}

// Transform(LINEAS.IMPORTE, '@E 999.999.999,99') through Ejecutar, as the evaluator calls it.
void BM_TransformEMaskViaEjecutar(benchmark::State& state) {
    const auto& amounts = Amounts();
    qv::TFuncFormulas funcs;
    funcs.Create();
    qv::Array args{qv::Value(0), qv::Value("@E 999.999.999,99")};
    const qv::Value name("TRANSFORM");
    benchmark::DoNotOptimize(funcs.Ejecutar(name, qv::Value(args)));  // warm the mask cache
    for (auto _ : state) {
        for (const qv::Value& amount : amounts) {
            args[0] = amount;
            benchmark::DoNotOptimize(funcs.Ejecutar(name, qv::Value(args)));
        }
    }
    SetCallRate(state);
}
BENCHMARK(BM_TransformEMaskViaEjecutar)->Unit(benchmark::kMillisecond);

// The same through the span entry point, with a mask that groups with commas.
void BM_TransformThousandsMaskViaSpan(benchmark::State& state) {
    const auto& amounts = Amounts();
    qv::TFuncFormulas funcs;
    qv::Value args[2] = {qv::Value(0), qv::Value("999,999,999.99")};
    for (auto _ : state) {
        for (const qv::Value& amount : amounts) {
            args[0] = amount;
            benchmark::DoNotOptimize(funcs.Ejecutar("TRANSFORM", std::span<const qv::Value>(args)));
        }
    }
    SetCallRate(state);
}
BENCHMARK(BM_TransformThousandsMaskViaSpan)->Unit(benchmark::kMillisecond);

}  // namespace
