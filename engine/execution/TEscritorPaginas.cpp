#include "engine/execution/TEscritorPaginas.h"

#include <utility>

#include "engine/core/FileSystem.h"
#include "engine/core/ValueSerializer.h"

namespace qv {

TEscritorPaginas::TEscritorPaginas(std::size_t nMaxPendientes)
    : nMaxPendientes_(nMaxPendientes == 0 ? 1 : nMaxPendientes), hilo_([this] { Bucle(); }) {}

TEscritorPaginas::~TEscritorPaginas() {
    {
        std::lock_guard<std::mutex> lock(m_);
        lParar_ = true;
    }
    cvTrabajo_.notify_one();
    hilo_.join();
    // Unreported failures and written pages are released here, on the owner's thread.
}

void TEscritorPaginas::Bucle() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cvTrabajo_.wait(lock, [this] { return lParar_ || !cola_.empty(); });
        if (cola_.empty()) return;  // stopping, and everything is written
        std::unique_ptr<Trabajo> t = std::move(cola_.front());
        cola_.pop_front();
        ++nEnCurso_;
        lock.unlock();
        cvHueco_.notify_one();
        // Only reads the page: no reference count changes on this thread.
        t->lEscrito = WriteWholeFile(t->cRuta, SerializeValue(t->oPagina));
        if (!t->lEscrito) lFallo_.store(true, std::memory_order_release);
        lock.lock();
        hechos_.push_back(std::move(t));
        --nEnCurso_;
        cvHueco_.notify_all();
    }
}

void TEscritorPaginas::Encolar(std::string cRuta, Value oPagina) {
    auto t = std::make_unique<Trabajo>();
    t->cRuta = std::move(cRuta);
    t->oPagina = std::move(oPagina);
    std::vector<std::unique_ptr<Trabajo>> hechos;
    {
        std::unique_lock<std::mutex> lock(m_);
        cvHueco_.wait(lock, [this] { return cola_.size() < nMaxPendientes_; });
        cola_.push_back(std::move(t));
        // Failed pages stay until Esperar reports them.
        for (auto& h : hechos_) {
            if (h->lEscrito) hechos.push_back(std::move(h));
        }
        std::erase(hechos_, nullptr);
    }
    cvTrabajo_.notify_one();
    // hechos goes out of scope here, after the lock: the pages are released on this thread.
}

void TEscritorPaginas::EsperarVacia() {
    std::unique_lock<std::mutex> lock(m_);
    cvHueco_.wait(lock, [this] { return cola_.empty() && nEnCurso_ == 0; });
}

std::vector<TEscritorPaginas::Fallo> TEscritorPaginas::Esperar() {
    std::vector<std::unique_ptr<Trabajo>> hechos;
    {
        std::unique_lock<std::mutex> lock(m_);
        cvHueco_.wait(lock, [this] { return cola_.empty() && nEnCurso_ == 0; });
        hechos.swap(hechos_);
        lFallo_.store(false, std::memory_order_release);
    }
    std::vector<Fallo> fallos;
    for (auto& h : hechos) {
        if (!h->lEscrito) fallos.push_back(Fallo{std::move(h->cRuta), std::move(h->oPagina)});
    }
    return fallos;
}

}  // namespace qv
