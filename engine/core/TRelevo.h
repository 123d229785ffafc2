#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

// How every worker thread of the engine is started; a test replaces it to make a start
// fail (it then throws, as std::thread does when the system has no thread to give).
using ArrancadorHilos = std::function<std::thread(std::function<void()>)>;
ArrancadorHilos& Arrancador();

// One job at a time on a second thread, handed over through a single slot: the caller
// hands a job over, goes on with its own work, and later takes the job's result. A job
// is refused while the previous result waits to be taken, so no result is ever dropped.
// A job that throws gives its message instead of a result; a thread that cannot start
// says so when the first job is handed over. The destructor lets the job in flight end
// (its result is dropped then, with the relay), and stops the thread.
template <class Trabajo, class Resultado>
class TRelevo {
  public:
    struct Recibido {
        std::optional<Resultado> valor;  // empty when the job threw
        std::string error;               // what it threw
    };

    explicit TRelevo(std::function<Resultado(Trabajo&)> hacer) : hacer_(std::move(hacer)) {}
    ~TRelevo() {
        {
            std::unique_lock<std::mutex> l(mutex_);
            cambio_.wait(l, [&] { return !hayTrabajo_; });
            fin_ = true;
        }
        cambio_.notify_all();
        if (hilo_.joinable()) hilo_.join();
    }
    TRelevo(const TRelevo&) = delete;
    TRelevo& operator=(const TRelevo&) = delete;

    // False, with the reason, when the previous result is not taken yet or the thread
    // cannot start; the job is then left to the caller as it was.
    bool Enviar(Trabajo&& trabajo, std::string& error) {
        if (ocupado_) {
            error = "a result is still to be taken";
            return false;
        }
        if (!hilo_.joinable()) {
            try {
                hilo_ = Arrancador()([this] { Trabajar(); });
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        }
        {
            std::lock_guard<std::mutex> l(mutex_);
            trabajo_.emplace(std::move(trabajo));
            hayTrabajo_ = true;
        }
        ocupado_ = true;
        cambio_.notify_all();
        return true;
    }

    // A job handed over whose result is not taken yet.
    bool Ocupado() const { return ocupado_; }

    // Waits for the job in flight and takes its result; nothing when none was handed over.
    std::optional<Recibido> Recibir() {
        if (!ocupado_) return std::nullopt;
        std::unique_lock<std::mutex> l(mutex_);
        cambio_.wait(l, [&] { return hayResultado_; });
        hayResultado_ = false;
        ocupado_ = false;
        Recibido r = std::move(resultado_);
        resultado_ = Recibido();
        return r;
    }

  private:
    void Trabajar() {
        std::unique_lock<std::mutex> l(mutex_);
        while (true) {
            cambio_.wait(l, [&] { return hayTrabajo_ || fin_; });
            if (!hayTrabajo_) return;
            Trabajo trabajo = std::move(*trabajo_);
            trabajo_.reset();
            l.unlock();
            Recibido r;
            try {
                r.valor.emplace(hacer_(trabajo));
            } catch (const std::exception& e) {
                r.error = e.what();
            } catch (...) {
                r.error = "unknown error";
            }
            // The job's own values are released here, on this thread, before the result
            // is handed back.
            {
                [[maybe_unused]] const Trabajo suelto = std::move(trabajo);
            }
            l.lock();
            resultado_ = std::move(r);
            hayTrabajo_ = false;
            hayResultado_ = true;
            cambio_.notify_all();
        }
    }

    std::function<Resultado(Trabajo&)> hacer_;
    std::mutex mutex_;
    std::condition_variable cambio_;
    std::optional<Trabajo> trabajo_;
    Recibido resultado_;
    bool hayTrabajo_ = false, hayResultado_ = false, fin_ = false;
    bool ocupado_ = false;  // the caller's view: handed over and not taken
    std::thread hilo_;
};

}  // namespace qv
