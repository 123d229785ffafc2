// Symbols per second through the barcode builder, as a report with a barcode per
// record calls it: the symbol record (modules as "1"/"0" strings) included.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/barcode/DataMatrix.h"
#include "engine/barcode/QrMatrix.h"
#include "engine/barcode/TBarcodeUtil.h"

namespace {

// Whole copies of the 39-byte pattern are added until n is reached, then the excess is cut: 100
// takes three copies (117 bytes), 40 takes two (78).
std::string Texto(std::size_t n) {
    const std::string patron = "Pedido 2026/00042 - Cliente: Ana Ruiz; ";
    std::string s;
    while (s.size() < n) s += patron;
    s.resize(n);
    return s;
}

// Call it after the timed loop, when iterations() is the full count; kIsRate makes the library
// divide that count by the elapsed time.
void ContarSimbolos(benchmark::State& state) {
    state.counters["symbols_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Simbolos(benchmark::State& state, const qv::Value& content, const char* type) {
    // The builder and the content Value exist before the loop, so neither is part of the time per
    // symbol.
    const qv::TBarcodeUtil builder;
    for (auto _ : state) benchmark::DoNotOptimize(builder.Crear(content, type));
    ContarSimbolos(state);
}

void BM_QrCode100Bytes(benchmark::State& state) {
    Simbolos(state, Texto(100), "QR");
}
void BM_DataMatrix40Bytes(benchmark::State& state) {
    Simbolos(state, Texto(40), "DATAMATRIX");
}
void BM_Code128Text20(benchmark::State& state) {
    Simbolos(state, "ALB-2026/0042-xyz-19", "CODE128");
}
// Same length as the text case, 20 characters, so the two rates differ by content and not by size.
void BM_Code128Digits20(benchmark::State& state) {
    Simbolos(state, "01234567890123456789", "CODE128");
}
void BM_Ean13(benchmark::State& state) {
    Simbolos(state, "590123412345", "EAN13");
}

// The matrix builders alone, in their fixed buffers (no Value is built).
void BM_QrMatrixOnly100Bytes(benchmark::State& state) {
    const std::string t = Texto(100);
    qv::QrSimbolo s;
    for (auto _ : state) benchmark::DoNotOptimize(qv::qvvel_qr_construir(t, s));
    ContarSimbolos(state);
}
void BM_DataMatrixOnly40Bytes(benchmark::State& state) {
    const std::string t = Texto(40);
    qv::DmSimbolo s;
    // One symbol serves every pass, because qvvel_dm_construir clears it before encoding.
    for (auto _ : state) benchmark::DoNotOptimize(qv::qvvel_dm_construir(t, s));
    ContarSimbolos(state);
}

BENCHMARK(BM_QrCode100Bytes);
BENCHMARK(BM_DataMatrix40Bytes);
BENCHMARK(BM_Code128Text20);
BENCHMARK(BM_Code128Digits20);
BENCHMARK(BM_Ean13);
BENCHMARK(BM_QrMatrixOnly100Bytes);
BENCHMARK(BM_DataMatrixOnly40Bytes);

}  // namespace
