/*
 * Moves the writing of spooled pages off the thread that builds them. Empezar puts one page in the
 * shared slot and sets `hay_`; Trabajar writes it unlocked, then clears `hay_` and sets `hecho_`;
 * Esperar collects the result and frees the slot. The mutex guards those flags, while `ocupado_`
 * is read and set on the caller's side alone, so Empezar, Esperar and TomarArchivoPreparado belong
 * on one thread.
 */
#include "engine/execution/TEscritorPaginas.h"

#include "engine/core/FileSystem.h"
#include "engine/core/ValueSerializer.h"

#include <utility>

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
    if (!preparado_.empty()) DeleteFile(preparado_);
}

void TEscritorPaginas::Trabajar() {
    std::unique_lock<std::mutex> l(mutex_);
    while (true) {
        cambio_.wait(l, [&] { return hay_ || fin_; });
        if (!hay_) return;
        // References, not copies, stay valid while unlocked: Empezar collects a pending write
        // before it refills the slot, and the destructor waits for `hay_` to drop.
        const Value& pagina = pagina_;
        const std::string& ruta = ruta_;
        const bool preparar = !prefijo_.empty() && preparado_.empty();
        l.unlock();
        Array marcados = marcar_ ? marcar_(pagina) : Array();
        const bool bien = WriteWholeFile(ruta, SerializeValue(pagina));
        // The next page's file, made here rather than on the thread that builds pages.
        std::string preparado = bien && preparar ? CreateTempFile(prefijo_) : std::string();
        l.lock();
        marcados_ = std::move(marcados);
        if (!preparado.empty()) preparado_ = std::move(preparado);
        if (bien) {
            // A written page is released here, while the engine builds the next one.
            Value escrita = std::move(pagina_);
            // `hay_` is still true here, so the slot stays reserved while the page is freed
            // without holding the mutex.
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

void TEscritorPaginas::Empezar(Value pagina, std::string ruta, std::function<Array(const Value&)> marcar,
                               std::string prefijo) {
    if (ocupado_) {
        Value p;
        std::string r;
        Esperar(p, r);
    }
    // The thread starts with the first page, so a writer that gets no page costs no thread.
    if (!hilo_.joinable()) hilo_ = std::thread([this] { Trabajar(); });
    {
        std::lock_guard<std::mutex> l(mutex_);
        pagina_ = std::move(pagina);
        ruta_ = std::move(ruta);
        marcar_ = std::move(marcar);
        prefijo_ = std::move(prefijo);
        hay_ = true;
        hecho_ = false;
    }
    ocupado_ = true;
    cambio_.notify_all();
}

bool TEscritorPaginas::Esperar(Value& pagina, std::string& ruta, Array* marcados) {
    if (!ocupado_) return false;
    std::unique_lock<std::mutex> l(mutex_);
    cambio_.wait(l, [&] { return hecho_; });
    hecho_ = false;
    ocupado_ = false;
    pagina = std::move(pagina_);
    // After a good write the page was already released, so the caller receives an empty value.
    pagina_ = Value();
    ruta = std::move(ruta_);
    if (marcados) *marcados = std::move(marcados_);
    marcados_ = Array();
    marcar_ = nullptr;
    return bien_;
}

std::string TEscritorPaginas::TomarArchivoPreparado() {
    if (ocupado_) return std::string();
    std::lock_guard<std::mutex> l(mutex_);
    return std::exchange(preparado_, std::string());
}

}  // namespace qv
