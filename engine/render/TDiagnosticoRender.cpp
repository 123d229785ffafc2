/*
 * Gathers the counts and warnings of a render, merges those that several drawings collected apart,
 * and turns the result into a hash whose keys are the member names.
 */
#include "engine/render/TDiagnosticoRender.h"

#include <algorithm>

namespace qv::render {
namespace {

// The map is walked in key order, so equal counts set their keys in the same sequence whatever
// order the records were drawn in.
Hash Cuentas(const std::map<std::string, std::int64_t>& m) {
    Hash h;
    for (const auto& [k, n] : m) h.Set(k, Value::Int(n));
    return h;
}

}  // namespace

void TDiagnosticoRender::Avisar(const std::string& texto) {
    // A bounded list: a broken record repeated on every page must not grow it forever.
    if (aAvisos.size() < 100 && std::find(aAvisos.begin(), aAvisos.end(), texto) == aAvisos.end())
        aAvisos.push_back(texto);
}

// Warnings go through Avisar instead of being appended, which keeps the list free of repeats and
// within its cap: 90 here plus 20 new ones there leave 100, and the last ten are dropped.
void TDiagnosticoRender::Sumar(const TDiagnosticoRender& otro) {
    nPaginas += otro.nPaginas;
    for (const auto& [k, n] : otro.hRegistrosPorTipo) hRegistrosPorTipo[k] += n;
    nTextosAjustados += otro.nTextosAjustados;
    nTextosRecortados += otro.nTextosRecortados;
    for (const auto& [k, n] : otro.hTiposDesconocidos) hTiposDesconocidos[k] += n;
    nImagenesNoDibujadas += otro.nImagenesNoDibujadas;
    nCodigosConError += otro.nCodigosConError;
    for (const std::string& a : otro.aAvisos) Avisar(a);
}

Hash TDiagnosticoRender::ToHash() const {
    Array avisos;
    for (const std::string& a : aAvisos) avisos.Add(a);
    return Hash{{"nPaginas", Value::Int(nPaginas)},
                {"hRegistrosPorTipo", Cuentas(hRegistrosPorTipo)},
                {"nTextosAjustados", Value::Int(nTextosAjustados)},
                {"nTextosRecortados", Value::Int(nTextosRecortados)},
                {"hTiposDesconocidos", Cuentas(hTiposDesconocidos)},
                {"nImagenesNoDibujadas", Value::Int(nImagenesNoDibujadas)},
                {"nCodigosConError", Value::Int(nCodigosConError)},
                {"aAvisos", avisos}};
}

}  // namespace qv::render
