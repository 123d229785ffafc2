#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Value.h"

namespace qv {

// Writes spooled pages on a second thread, one page at a time, while the engine builds the
// next one, and releases each page once it is written (reference counts are atomic). The
// writer only reads the page while writing it (serialising works through views); a page
// that could not be written goes back to the caller.
class TEscritorPaginas {
  public:
    TEscritorPaginas() = default;
    ~TEscritorPaginas();
    TEscritorPaginas(const TEscritorPaginas&) = delete;
    TEscritorPaginas& operator=(const TEscritorPaginas&) = delete;

    // Starts writing `pagina` to the file `ruta`. A write still in flight is waited for
    // first and its result dropped: callers collect it with Esperar before.
    // On the writer's thread too: `marcar` (when given) picks what the page keeps beside
    // its file, and once the page is written a temporary file named from `prefijo` (when
    // not empty) is made ready for the next page.
    void Empezar(Value pagina, std::string ruta, std::function<Array(const Value&)> marcar = nullptr,
                 std::string prefijo = std::string());
    bool Ocupado() const { return ocupado_; }
    // Waits for the write in flight. True when it was written; `ruta` receives its file,
    // `marcados` what `marcar` picked and, when the write failed, `pagina` the page.
    bool Esperar(Value& pagina, std::string& ruta, Array* marcados = nullptr);
    // The file made ready after the last write, empty when there is none; it is the
    // caller's from then on. Only while no write is in flight.
    std::string TomarArchivoPreparado();

  private:
    void Trabajar();

    std::mutex mutex_;
    std::condition_variable cambio_;
    std::thread hilo_;
    Value pagina_;  // touched by the writer only between `hay_` and `hecho_`
    std::string ruta_;
    std::function<Array(const Value&)> marcar_;
    Array marcados_;
    std::string prefijo_;
    std::string preparado_;  // made by the writer, deleted if nobody takes it
    bool ocupado_ = false;  // the caller's view: a write started and not collected
    bool hay_ = false, hecho_ = false, bien_ = false, fin_ = false;
};

}  // namespace qv
