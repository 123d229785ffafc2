#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TRelevo.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qv::render {

// Reads a document's pages one ahead on a second thread and releases the drawn ones there,
// so that drawing page n overlaps reading page n + 1. A page read back is made of values of
// its own, which only one thread at a time touches: the reader until it hands the page
// over, the drawing thread until it hands it back with the next read. The document itself
// is only read from the reader's thread while this lives.
class TLectorPaginas {
  public:
    TLectorPaginas(TDocumentoRenderizable& doc, std::int64_t desde, std::int64_t hasta);
    TLectorPaginas(const TLectorPaginas&) = delete;
    TLectorPaginas& operator=(const TLectorPaginas&) = delete;

    // The next page in order; false with `error` when it could not be read back (or the
    // reader's thread could not start).
    bool Siguiente(Hash& pagina, std::string& error);
    // A drawn page, released on the reader's thread with the next read; `pagina` is left
    // empty. The caller keeps no other reference to it or to anything in it.
    void Liberar(Hash& pagina);

  private:
    struct Lectura {
        std::int64_t n = 0;
        std::vector<Hash> soltar;  // drawn pages, released by the reader
    };
    struct Leida {
        Hash pagina;
        std::string error;
    };
    void Pedir();

    TDocumentoRenderizable& doc_;
    std::int64_t siguiente_, hasta_;
    std::vector<Hash> soltar_;
    std::string error_;  // the reader's thread could not start
    TRelevo<Lectura, Leida> relevo_;
};

}  // namespace qv::render
