#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Value.h"

namespace qv::render {

// What a render did, so that nothing it changed or left out goes unnoticed: pages and
// records drawn per kind, texts adjusted to fit their boxes, records it could not draw.
struct TDiagnosticoRender {
    std::int64_t nPaginas = 0;
    std::map<std::string, std::int64_t> hRegistrosPorTipo;
    // Texts whose real metrics did not fit their box: rewrapped or condensed to fit.
    std::int64_t nTextosAjustados = 0;
    // Texts that did not fit even condensed and were clipped to their box.
    std::int64_t nTextosRecortados = 0;
    std::map<std::string, std::int64_t> hTiposDesconocidos;
    std::int64_t nImagenesNoDibujadas = 0;
    std::int64_t nCodigosConError = 0;
    std::vector<std::string> aAvisos;

    // Adds a warning once (repeats of the same text are only counted by the caller).
    void Avisar(const std::string& texto);
    // Adds what another drawing counted (documents drawn by several renderers).
    void Sumar(const TDiagnosticoRender& otro);
    // {"nPaginas", "hRegistrosPorTipo", "nTextosAjustados", "nTextosRecortados",
    //  "hTiposDesconocidos", "nImagenesNoDibujadas", "nCodigosConError", "aAvisos"}
    Hash ToHash() const;
};

}  // namespace qv::render
