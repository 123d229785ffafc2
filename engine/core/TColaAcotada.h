#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace qv {

// A queue between two threads that holds at most `capacidad` items: the producer waits
// while it is full, the consumer while it is empty. Once closed (by either side) nothing
// more goes in, and the consumer still takes what is left.
template <class T>
class TColaAcotada {
  public:
    explicit TColaAcotada(std::size_t capacidad) : capacidad_(capacidad ? capacidad : 1) {}
    TColaAcotada(const TColaAcotada&) = delete;
    TColaAcotada& operator=(const TColaAcotada&) = delete;

    // False, leaving `item` to the caller, once the queue is closed.
    bool Poner(T&& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        cambio_.wait(lock, [&] { return items_.size() < capacidad_ || cerrada_; });
        if (cerrada_) return false;
        items_.push_back(std::move(item));
        cambio_.notify_all();
        return true;
    }
    // False when the queue is closed and empty.
    bool Tomar(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        cambio_.wait(lock, [&] { return !items_.empty() || cerrada_; });
        if (items_.empty()) return false;
        item = std::move(items_.front());
        items_.pop_front();
        cambio_.notify_all();
        return true;
    }
    // `vaciar`: what is left is dropped too (the consumer gave up).
    void Cerrar(bool vaciar = false) {
        std::deque<T> sueltos;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cerrada_ = true;
            if (vaciar) sueltos.swap(items_);
        }
        cambio_.notify_all();
    }

  private:
    const std::size_t capacidad_;
    std::mutex mutex_;
    std::condition_variable cambio_;
    std::deque<T> items_;
    bool cerrada_ = false;
};

}  // namespace qv
