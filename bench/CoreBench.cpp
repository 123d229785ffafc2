// Core value operations that run in every inner loop of a large report.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueSerializer.h"

namespace {

// Keys of the size and shape of a renderable record's.
const std::vector<std::string>& RecordKeys() {
    static const std::vector<std::string> keys = [] {
        const char* base[] = {"id", "tipo", "x", "y", "ancho", "alto", "colorFondo", "colorBorde", "grosorBorde",
                              "texto", "fuente", "tamanoFuente", "negrita", "cursiva", "subrayado",
                              "alineacionHorizontal", "alineacionVertical", "paddingSuperior", "paddingDerecho",
                              "paddingInferior", "paddingIzquierdo", "rotacion", "opacidad", "zIndex",
                              "alturaLineaFlujoTexto"};
        std::vector<std::string> k(std::begin(base), std::end(base));
        for (int i = 0; k.size() < 50; ++i) k.push_back("atributoExtra" + std::to_string(i));
        return k;
    }();
    return keys;
}

qv::Hash RecordHash(int seed) {
    qv::Hash h;
    h.reserve(50);
    const auto& keys = RecordKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        switch (i % 4) {
            case 0: h.Set(keys[i], qv::Value::Num(10.25 + seed + i, 2)); break;
            case 1: h.Set(keys[i], "#a0b0c0"); break;
            case 2: h.Set(keys[i], i % 3 == 0); break;
            default: h.Set(keys[i], "Texto de la linea " + std::to_string(seed) + " con algo de contenido"); break;
        }
    }
    return h;
}

void BM_HashBuild50(benchmark::State& state) {
    int seed = 0;
    for (auto _ : state) {
        qv::Hash h = RecordHash(seed++);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashBuild50);

void BM_HashCopy50(benchmark::State& state) {
    const qv::Hash h = RecordHash(1);
    for (auto _ : state) {
        qv::Hash copy = h.Clone();
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashCopy50);

void BM_HashLookup50(benchmark::State& state) {
    const qv::Hash h = RecordHash(1);
    const auto& keys = RecordKeys();
    for (auto _ : state) {
        for (const std::string& k : keys) benchmark::DoNotOptimize(h.Find(k));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_HashLookup50);

qv::Value Page(int records) {
    qv::Array objetos;
    objetos.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) objetos.Add(RecordHash(i));
    return qv::Value(qv::Hash{{"objetos", objetos}});
}

std::string OneMegabyteJson() {
    std::string text = qv::JsonWrite(Page(1));
    int n = 1;
    while (text.size() < 1000000) text = qv::JsonWrite(Page(n *= 2));
    return text;
}

void BM_JsonRead1MB(benchmark::State& state) {
    const std::string text = OneMegabyteJson();
    for (auto _ : state) {
        qv::JsonReadResult r = qv::JsonRead(text);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonRead1MB)->Unit(benchmark::kMillisecond);

void BM_JsonWrite1MB(benchmark::State& state) {
    const qv::Value v = qv::JsonRead(OneMegabyteJson()).value;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = qv::JsonWrite(v);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonWrite1MB)->Unit(benchmark::kMillisecond);

void BM_SerializePage1000(benchmark::State& state) {
    const qv::Value page = Page(1000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = qv::SerializeValue(page);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SerializePage1000)->Unit(benchmark::kMillisecond);

void BM_DeserializePage1000(benchmark::State& state) {
    const std::string bytes = qv::SerializeValue(Page(1000));
    for (auto _ : state) {
        qv::DeserializeResult r = qv::DeserializeValue(bytes);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DeserializePage1000)->Unit(benchmark::kMillisecond);

}  // namespace
