#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace qv {

// Items 0..n-1 made on worker threads and used one by one, in order, on the caller's
// thread: the caller sees exactly what a single thread making and using them in turn
// would see, while the making runs in parallel. At most `ventana` items are made ahead
// of the one in use, so memory stays bounded whatever n is.
//
// Each item starts default-made. `empezar(i, item)` (may be empty) runs for the items in
// order, one at a time, for the part of the work that must see them in turn; then
// `hacer(i, trabajador, item)` runs on worker `trabajador` (0-based; 0 alone when there
// is one worker, which then is the caller itself). `usar(i, item)` runs on the caller;
// false stops: no further item is used, the workers stop taking new ones, and items made
// ahead are destroyed. An exception from `empezar` or `hacer` is thrown again from
// Ejecutar when its item's turn comes, after the workers have stopped.
template <class T>
class TTareasOrdenadas {
  public:
    using Empezar = std::function<void(std::size_t, T&)>;
    using Hacer = std::function<void(std::size_t, int, T&)>;
    using Usar = std::function<bool(std::size_t, T&)>;

    // True when every item was used.
    static bool Ejecutar(std::size_t n, int trabajadores, std::size_t ventana, const Empezar& empezar,
                         const Hacer& hacer, const Usar& usar) {
        if (trabajadores <= 1 || n <= 1) {
            for (std::size_t i = 0; i < n; ++i) {
                T item{};
                if (empezar) empezar(i, item);
                hacer(i, 0, item);
                if (!usar(i, item)) return false;
            }
            return true;
        }
        const std::size_t minimo = static_cast<std::size_t>(trabajadores);
        TTareasOrdenadas estado(n, ventana < minimo ? minimo : ventana);
        return estado.Correr(trabajadores, empezar, hacer, usar);
    }

  private:
    struct Hueco {
        std::unique_ptr<T> item;
        std::exception_ptr error;
        bool listo = false;
    };

    TTareasOrdenadas(std::size_t n, std::size_t ventana) : n_(n), huecos_(ventana) {}

    bool Correr(int trabajadores, const Empezar& empezar, const Hacer& hacer, const Usar& usar) {
        std::vector<std::thread> hilos;
        hilos.reserve(static_cast<std::size_t>(trabajadores));
        for (int w = 0; w < trabajadores; ++w) {
            hilos.emplace_back([this, w, &empezar, &hacer] { Trabajar(w, empezar, hacer); });
        }
        bool completo = true;
        std::exception_ptr error;
        for (std::size_t i = 0; i < n_; ++i) {
            std::unique_ptr<T> item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                Hueco& h = huecos_[i % huecos_.size()];
                hecho_.wait(lock, [&h] { return h.listo; });
                error = h.error;
                item = std::move(h.item);
                h = Hueco{};
                usados_ = i + 1;
            }
            libre_.notify_all();
            if (error) break;
            const bool seguir = usar(i, *item);
            item.reset();
            if (!seguir) {
                completo = false;
                break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            parar_ = true;
        }
        libre_.notify_all();
        for (std::thread& t : hilos) t.join();
        huecos_.clear();  // what was made ahead goes before the caller goes on
        if (error) std::rethrow_exception(error);
        return completo;
    }

    void Trabajar(int w, const Empezar& empezar, const Hacer& hacer) {
        for (;;) {
            std::size_t i;
            Hueco hecho;
            hecho.item = std::make_unique<T>();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                libre_.wait(lock, [this] { return parar_ || siguiente_ >= n_ || siguiente_ < usados_ + huecos_.size(); });
                if (parar_ || siguiente_ >= n_) return;
                i = siguiente_++;
                // Under the lock: the items start one at a time, in order.
                try {
                    if (empezar) empezar(i, *hecho.item);
                } catch (...) {
                    hecho.error = std::current_exception();
                }
            }
            try {
                if (!hecho.error) hacer(i, w, *hecho.item);
            } catch (...) {
                hecho.error = std::current_exception();
            }
            hecho.listo = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                huecos_[i % huecos_.size()] = std::move(hecho);
            }
            hecho_.notify_all();
        }
    }

    const std::size_t n_;
    std::mutex mutex_;
    std::condition_variable libre_;  // a slot was freed, or stop
    std::condition_variable hecho_;  // an item was made
    std::vector<Hueco> huecos_;      // item i waits in slot i % size
    std::size_t siguiente_ = 0;      // next item to make
    std::size_t usados_ = 0;         // items taken by the caller
    bool parar_ = false;
};

}  // namespace qv
