#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qv::render {

// Reads a document's pages one ahead on a second thread and releases the drawn ones there,
// so that drawing page n overlaps reading page n + 1. A page read back is made of values of
// its own, which only one thread at a time touches: the reader until it hands the page
// over, the drawing thread until it hands it back. The document itself is only read from
// the reader's thread while this lives.
class TLectorPaginas {
  public:
    TLectorPaginas(TDocumentoRenderizable& doc, std::int64_t desde, std::int64_t hasta);
    ~TLectorPaginas();
    TLectorPaginas(const TLectorPaginas&) = delete;
    TLectorPaginas& operator=(const TLectorPaginas&) = delete;

    // The next page in order; false with `error` when it could not be read back.
    bool Siguiente(Hash& pagina, std::string& error);
    // A drawn page, released on the reader's thread; `pagina` is left empty. The caller
    // keeps no other reference to it or to anything in it.
    void Liberar(Hash& pagina);

  private:
    void Leer();

    TDocumentoRenderizable& doc_;
    std::int64_t desde_, hasta_;
    std::mutex mutex_;
    std::condition_variable cambio_;
    Hash lista_;
    std::string error_;
    bool hayLista_ = false, fin_ = false;
    std::vector<Hash> liberar_;
    std::thread hilo_;
};

}  // namespace qv::render
