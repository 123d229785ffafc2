#include "engine/execution/TEscritorPaginas.h"

#include "engine/core/FileSystem.h"
#include "engine/core/ValueSerializer.h"

namespace qv {

TEscritorPaginas::~TEscritorPaginas() {
    {
        std::unique_lock<std::mutex> l(mutex_);
        // The page in flight is finished before the thread stops, so its file is whole.
        cambio_.wait(l, [&] { return !hay_; });
        fin_ = true;
    }
    cambio_.notify_all();
    if (hilo_.joinable()) hilo_.join();
}

void TEscritorPaginas::Trabajar() {
    std::unique_lock<std::mutex> l(mutex_);
    while (true) {
        cambio_.wait(l, [&] { return hay_ || fin_; });
        if (!hay_) return;
        const Value& pagina = pagina_;
        const std::string& ruta = ruta_;
        l.unlock();
        const bool bien = WriteWholeFile(ruta, SerializeValue(pagina));
        l.lock();
        if (bien) {
            // A written page is released here, while the engine builds the next one.
            Value escrita = std::move(pagina_);
            l.unlock();
            escrita = Value();
            l.lock();
        }
        bien_ = bien;
        hay_ = false;
        hecho_ = true;
        cambio_.notify_all();
    }
}

void TEscritorPaginas::Empezar(const Value& pagina, std::string ruta) {
    if (ocupado_) {
        Value p;
        std::string r;
        Esperar(p, r);
    }
    if (!hilo_.joinable()) hilo_ = std::thread([this] { Trabajar(); });
    {
        std::lock_guard<std::mutex> l(mutex_);
        pagina_ = pagina;
        ruta_ = std::move(ruta);
        hay_ = true;
        hecho_ = false;
    }
    ocupado_ = true;
    cambio_.notify_all();
}

bool TEscritorPaginas::Esperar(Value& pagina, std::string& ruta) {
    if (!ocupado_) return false;
    std::unique_lock<std::mutex> l(mutex_);
    cambio_.wait(l, [&] { return hecho_; });
    hecho_ = false;
    ocupado_ = false;
    pagina = std::move(pagina_);
    pagina_ = Value();
    ruta = std::move(ruta_);
    return bien_;
}

}  // namespace qv
