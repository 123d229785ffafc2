#pragma once

#include <condition_variable>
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
    void Empezar(const Value& pagina, std::string ruta);
    bool Ocupado() const { return ocupado_; }
    // Waits for the write in flight. True when it was written; `ruta` receives its file and,
    // when the write failed, `pagina` the page.
    bool Esperar(Value& pagina, std::string& ruta);

  private:
    void Trabajar();

    std::mutex mutex_;
    std::condition_variable cambio_;
    std::thread hilo_;
    Value pagina_;  // touched by the writer only between `hay_` and `hecho_`
    std::string ruta_;
    bool ocupado_ = false;  // the caller's view: a write started and not collected
    bool hay_ = false, hecho_ = false, bien_ = false, fin_ = false;
};

}  // namespace qv
