#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// Writes spooled pages to their files on a thread of its own, so that composing the next
// page and writing the last one overlap. Values count their references without atomics:
// the thread only reads the pages it is given, never copies one, and hands each page
// back, so that every reference count changes on the owner's thread alone. The owner
// must not change a queued page.
class TEscritorPaginas {
  public:
    struct Fallo {
        std::string cRuta;
        Value oPagina;
    };

    explicit TEscritorPaginas(std::size_t nMaxPendientes = 4);
    TEscritorPaginas(const TEscritorPaginas&) = delete;
    TEscritorPaginas& operator=(const TEscritorPaginas&) = delete;
    // Writes what is queued, then stops the thread. Pages are released on this thread.
    ~TEscritorPaginas();

    // Queues page for its file; waits while nMaxPendientes pages are queued, so memory
    // stays bounded. Pages written since the last call are released here.
    void Encolar(std::string cRuta, Value oPagina);
    // Waits until every queued page is written; the failures since the last call, each
    // with its page, so that no page is lost.
    std::vector<Fallo> Esperar();
    // True once a write has failed and Esperar has not reported it yet.
    bool HayFallos() const { return lFallo_.load(std::memory_order_acquire); }
    // Waits until every queued page is written, reporting nothing.
    void EsperarVacia();

  private:
    struct Trabajo {
        std::string cRuta;
        Value oPagina;
        bool lEscrito = false;
    };
    void Bucle();

    const std::size_t nMaxPendientes_;
    std::mutex m_;
    std::condition_variable cvTrabajo_;
    std::condition_variable cvHueco_;
    std::deque<std::unique_ptr<Trabajo>> cola_;
    std::vector<std::unique_ptr<Trabajo>> hechos_;
    std::size_t nEnCurso_ = 0;
    bool lParar_ = false;
    std::atomic<bool> lFallo_{false};
    std::thread hilo_;
};

}  // namespace qv
