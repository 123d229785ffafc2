// Core value operations that run in every inner loop of a large report.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueSerializer.h"

namespace {

// Keys of the size and shape of a renderable record's.
const std::vector<std::string>& RecordKeys() {
    // Built on the first call and then shared, so the benchmarks pay for string building once and
    // look up the very same keys.
    static const std::vector<std::string> keys = [] {
        const char* base[] = {"id", "tipo", "x", "y", "ancho", "alto", "colorFondo", "colorBorde", "grosorBorde",
                              "texto", "fuente", "tamanoFuente", "negrita", "cursiva", "subrayado",
                              "alineacionHorizontal", "alineacionVertical", "paddingSuperior", "paddingDerecho",
                              "paddingInferior", "paddingIzquierdo", "rotacion", "opacidad", "zIndex",
                              "alturaLineaFlujoTexto"};
        std::vector<std::string> k(std::begin(base), std::end(base));
        // The loop is bounded by the size of k and not by i: the 25 names above are followed by
        // atributoExtra0 to atributoExtra24, which makes 50.
        for (int i = 0; k.size() < 50; ++i) k.push_back("atributoExtra" + std::to_string(i));
        return k;
    }();
    return keys;
}

// Fills the 50 keys with a fixed mix of value kinds chosen by position, not by key name, so "id"
// holds a number here. The mix is 13 numbers, 13 colours, 12 booleans and 12 longer texts; the
// seed changes only the numbers and the texts.
qv::Hash RecordHash(int seed) {
    qv::Hash h;
    h.reserve(50);
    const auto& keys = RecordKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        switch (i % 4) {
            // Seed 3 at position 4 gives 10.25 + 3 + 4 = 17.25.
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
        // A new seed per pass keeps the content changing. The hash dies at the end of the pass, so
        // freeing it is timed along with building it.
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

// Looks up each key that is present, so it measures hits only. The items are lookups, 50 per pass,
// not passes.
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

// Doubles the record count (1, 2, 4, ...) and rewrites the page from scratch until the text has at
// least 1,000,000 bytes. Since each step roughly doubles the text, the result can come close to
// twice that size, which is why the callers report the real size and not a nominal megabyte.
std::string OneMegabyteJson() {
    std::string text = qv::JsonWrite(Page(1));
    // The single record is already written above, so the first pass of the loop asks for 2.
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
    // The value comes from the JSON reader, not straight from Page, so what is written has the
    // types that reading produces.
    const qv::Value v = qv::JsonRead(OneMegabyteJson()).value;
    // Kept outside the loop because the output dies with each pass; the value is the same every
    // time, so the last size stands for all of them.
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
    // A thousand records of 50 keys, 50,000 entries in all, built before timing starts.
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

// A spooled page as a table report writes it: per row a band rectangle (28 keys), four
// text cells (57 keys) and a rule line (27 keys). Records of a kind repeat every value
// but "id", "y", "texto" and the cell's column.
using Pairs = std::vector<std::pair<const char*, qv::Value>>;

// Joins the varying head and the constant tail of a record, in that order, after reserving room
// for both. The heads and tails used here share no key, and a new pair must keep it so, because
// Append is used and not Set.
qv::Hash Record(const Pairs& head, const Pairs& tail) {
    qv::Hash h;
    h.reserve(head.size() + tail.size());
    for (const auto& [k, v] : head) h.Append(k, v);
    for (const auto& [k, v] : tail) h.Append(k, v);
    return h;
}

// The 49 entries that are equal in every text cell; with the 8 of the head they make 57. Being
// static, they are built once and copied into each record.
const Pairs& TextTail() {
    static const Pairs tail = {
        {"formulaError", false}, {"formulaErrorMessage", ""}, {"fuente", "Arial"}, {"tamano", 9},
        {"precisionFuente", 0}, {"familiaPitchFuente", 0}, {"color", "#000000"}, {"opacidadTexto", 100},
        {"alineacion", "left"}, {"posicionDecimal", 0}, {"alineacionVertical", "middle"}, {"negrita", false},
        {"cursiva", false}, {"subrayado", false}, {"tachado", false}, {"modoAjusteTexto", "none"},
        {"ajusteLinea", true}, {"forzarParticionPalabra", false}, {"permiteSaltoPagina", false},
        {"interlineado", qv::Value::Num(1, 1)}, {"espaciadoParrafo", 0}, {"conservarParrafosVacios", false},
        {"ajustado", false}, {"optimizarEspacios", true}, {"grupoFlujoTexto", ""}, {"ordenFlujoTexto", 0},
        {"alturaLineaFlujoTexto", 0}, {"alturaSuprimidaFlujoTexto", 0}, {"colorFondo", ""},
        {"colorBorde", ""}, {"grosorBorde", 0}, {"bordeSuperior", false}, {"bordeDerecho", false},
        {"bordeInferior", false}, {"bordeIzquierdo", false}, {"redondeo", 0}, {"rotacionOriginal", 0},
        {"rotacion", 0}, {"opacidad", 100}, {"sombraTamano", 0}, {"sombraTransparencia", 50},
        {"sombraColor", "#808080"}, {"ordenOriginal", 12}, {"capa", 12}, {"zIndex", 12},
        {"paddingSuperior", qv::Value::Num(1.5, 1)}, {"paddingDerecho", qv::Value::Num(1.5, 1)},
        {"paddingInferior", qv::Value::Num(1.5, 1)}, {"paddingIzquierdo", qv::Value::Num(1.5, 1)}};
    return tail;
}

// 21 constant entries, completed to 28 by the 7 of the band's head.
const Pairs& BandTail() {
    static const Pairs tail = {
        {"colorBorde", "#000000"}, {"grosorBorde", 0}, {"bordeSuperior", false}, {"bordeDerecho", false},
        {"bordeInferior", false}, {"bordeIzquierdo", false}, {"estiloRelleno", "solid"}, {"patronRelleno", 0},
        {"colorRelleno2", ""}, {"colorRelleno3", ""}, {"opacidadRelleno", 100}, {"factorGradienteRelleno", 0},
        {"redondeo", 0}, {"rotacionOriginal", 0}, {"rotacion", 0}, {"opacidad", 100}, {"sombraTamano", 0},
        {"sombraTransparencia", 50}, {"sombraColor", "#808080"}, {"ordenOriginal", 2}, {"zIndex", 2}};
    return tail;
}

// 20 constant entries, completed to 27 by the head. The head's line width is "grosorLinea", a
// different key from "grosor" here.
const Pairs& RuleTail() {
    static const Pairs tail = {
        {"color", "#C0C0C0"}, {"grosor", 1}, {"orientacion", "horizontal"},
        {"estilo", "solid"}, {"rotacionOriginal", 0}, {"rotacion", 0}, {"opacidad", 100}, {"sombraTamano", 0},
        {"sombraTransparencia", 50}, {"sombraColor", "#808080"}, {"ordenOriginal", 3}, {"capa", 3},
        {"zIndex", 3}, {"paddingSuperior", 0}, {"paddingDerecho", 0}, {"paddingInferior", 0},
        {"paddingIzquierdo", 0}, {"flechaInicio", false}, {"flechaFin", false}, {"visible", true}};
    return tail;
}

// Builds six records per row: the band, four cells and the rule. All content is derived from the
// row number, so each run works on the same page.
qv::Value TablePage(int rows) {
    static const char* clientes[] = {"Distribuciones Norte SL", "Ferreteria Central", "Hnos. Garcia",
                                     "Comercial Levante SA", "Talleres Ruiz", "Papeleria Sol"};
    qv::Array objetos;
    for (int r = 0; r < rows; ++r) {
        const std::string fila = "tabla_detail_r" + std::to_string(r);
        // One value shared by the band and its four cells; row 2 sits at 96.5 + 28.5 = 125.
        const qv::Value y = qv::Value::Num(96.5 + 14.25 * r, 2);
        objetos.Add(Record({{"id", fila + "_band"}, {"tipo", "rectangulo"}, {"x", qv::Value::Num(20, 2)},
                            {"y", y}, {"ancho", qv::Value::Num(555, 2)}, {"alto", qv::Value::Num(14.25, 2)},
                            {"colorFondo", r % 2 ? "#F2F2F2" : "#FFFFFF"}},
                           BandTail()));
        // Row 1 yields "Ferreteria Central", "FAC-2024-100007", "8919,50" and a text with 3
        // deliveries. The multiplier spreads the amounts so that neighbouring rows don't look
        // alike, while the client names repeat every six rows.
        const std::string textos[] = {
            clientes[r % 6], "FAC-2024-" + std::to_string(100000 + r * 7),
            std::to_string(1000 + (r * 7919) % 90000) + ",50",
            "Pedido servido en " + std::to_string(2 + r % 5) + " entregas parciales"};
        for (int c = 0; c < 4; ++c) {
            const std::string campo = std::to_string(c);
            // Columns start at 22, 160.5, 299 and 437.5, each 134 wide, which leaves a gap of 4.5
            // between them. The formula depends on the column alone, so it repeats from row to
            // row.
            objetos.Add(Record({{"id", fila + "_c" + campo}, {"tipo", "texto"},
                                {"x", qv::Value::Num(22 + 138.5 * c, 2)}, {"y", y},
                                {"ancho", qv::Value::Num(134, 2)}, {"alto", qv::Value::Num(14.25, 2)},
                                {"texto", textos[c]}, {"formula", "hRegistro['campo" + campo + "']"}},
                               TextTail()));
        }
        // 110.75 is 96.5 + 14.25, so the rule lies on the bottom edge of its own row's band.
        objetos.Add(Record({{"id", fila + "_rule"}, {"tipo", "linea"}, {"x", qv::Value::Num(20, 2)},
                            {"y", qv::Value::Num(110.75 + 14.25 * r, 2)}, {"ancho", qv::Value::Num(555, 2)},
                            {"alto", 0}, {"grosorLinea", qv::Value::Num(0.5, 1)}},
                           RuleTail()));
    }
    return qv::Value(qv::Hash{{"objetos", objetos}, {"numero", 7}, {"ancho", 595}, {"alto", 842}});
}

// About 355 records, as one page of a long table report.
void BM_SerializeTablePage(benchmark::State& state) {
    // 59 rows of six records make 354.
    const qv::Value page = TablePage(59);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = qv::SerializeValue(page);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    // A plain counter with no rate flag: it shows the size of one serialized page, while the items
    // processed count whole pages.
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerializeTablePage)->Unit(benchmark::kMicrosecond);

void BM_DeserializeTablePage(benchmark::State& state) {
    // Serialized once before the loop, so only reading the bytes back is timed.
    const std::string bytes = qv::SerializeValue(TablePage(59));
    for (auto _ : state) {
        qv::DeserializeResult r = qv::DeserializeValue(bytes);
        benchmark::DoNotOptimize(r);
    }
    state.counters["page_bytes"] = static_cast<double>(bytes.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeserializeTablePage)->Unit(benchmark::kMicrosecond);

}  // namespace
