#pragma once

#include <functional>
#include <string>

#include "engine/core/TRelevo.h"
#include "engine/core/Value.h"

namespace qv {

// Writes spooled pages on a second thread, one page at a time, while the engine builds the
// next one, and releases each page there once it is written (reference counts are atomic).
// The writer only reads the page while writing it; a page that could not be written goes
// back to the caller.
class TEscritorPaginas {
  public:
    TEscritorPaginas();
    // Collects a write in flight (its file is whole) and deletes a file made ready that
    // nobody took.
    ~TEscritorPaginas();
    TEscritorPaginas(const TEscritorPaginas&) = delete;
    TEscritorPaginas& operator=(const TEscritorPaginas&) = delete;

    // Starts writing `pagina` to the file `ruta`. False with the reason in `error`, the page
    // left in `pagina`, when a write is still to be collected (no result is ever dropped)
    // or the writer's thread cannot start.
    // On the writer's thread too: `marcar` (when given) picks what the page keeps beside
    // its file, and once the page is written a temporary file named from `prefijo` (when
    // not empty) is made ready for the next page.
    bool Empezar(Value& pagina, std::string ruta, std::function<Array(const Value&)> marcar, std::string prefijo,
                 std::string& error);
    bool Ocupado() const { return relevo_.Ocupado(); }
    // Waits for the write in flight. True when it was written; `ruta` receives its file,
    // `marcados` what `marcar` picked and, when the write failed, `pagina` the page and
    // `error` why. False with nothing when no write was in flight.
    bool Esperar(Value& pagina, std::string& ruta, Array* marcados = nullptr, std::string* error = nullptr);
    // The file made ready after the last write, empty when there is none; it is the
    // caller's from then on. Only while no write is in flight.
    std::string TomarArchivoPreparado();

  private:
    struct Escritura {
        Value pagina;
        std::string ruta;
        std::function<Array(const Value&)> marcar;
        std::string prefijo;  // empty: no file to make ready
    };
    struct Escrita {
        bool bien = false;
        std::string error;
        Value pagina;  // the page, when it was not written
        std::string ruta;
        Array marcados;
        std::string preparado;
    };
    static Escrita Escribir(Escritura& e);

    std::string preparado_;  // made by the writer, deleted if nobody takes it
    TRelevo<Escritura, Escrita> relevo_;
};

}  // namespace qv
