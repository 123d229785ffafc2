#include "engine/render/TLectorPaginas.h"

namespace qv::render {

TLectorPaginas::TLectorPaginas(TDocumentoRenderizable& doc, std::int64_t desde, std::int64_t hasta)
    : doc_(doc), desde_(desde), hasta_(hasta) {
    // Whatever the document still writes is written before the reader starts.
    doc_.Sincronizar();
    hilo_ = std::thread([this] { Leer(); });
}

TLectorPaginas::~TLectorPaginas() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        fin_ = true;
    }
    cambio_.notify_all();
    hilo_.join();
}

void TLectorPaginas::Leer() {
    std::vector<Hash> basura;
    auto soltar = [&](std::unique_lock<std::mutex>& l) {
        basura.swap(liberar_);
        l.unlock();
        basura.clear();
        l.lock();
    };
    for (std::int64_t n = desde_; n <= hasta_; ++n) {
        Hash pagina = doc_.GetPagina(Value::Int(n));
        std::string error = doc_.HasPageSpoolError() ? doc_.GetPageSpoolError() : std::string();
        std::unique_lock<std::mutex> l(mutex_);
        while (true) {
            if (!liberar_.empty()) soltar(l);
            if (fin_ || !hayLista_) break;
            cambio_.wait(l);
        }
        if (fin_) return;
        // Hash copies share their record: the reader's own reference goes before the
        // drawing thread may touch the page.
        lista_ = pagina;
        pagina = Hash();
        error_ = std::move(error);
        hayLista_ = true;
        cambio_.notify_all();
        if (!error_.empty()) break;
    }
    // Drawn pages keep coming back until the end.
    std::unique_lock<std::mutex> l(mutex_);
    while (!fin_) {
        if (!liberar_.empty()) soltar(l);
        else cambio_.wait(l);
    }
}

bool TLectorPaginas::Siguiente(Hash& pagina, std::string& error) {
    std::unique_lock<std::mutex> l(mutex_);
    cambio_.wait(l, [&] { return hayLista_; });
    pagina = lista_;
    lista_ = Hash();
    error = error_;
    hayLista_ = false;
    cambio_.notify_all();
    return error.empty();
}

void TLectorPaginas::Liberar(Hash& pagina) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        liberar_.push_back(pagina);
        pagina = Hash();
    }
    cambio_.notify_all();
}

}  // namespace qv::render
