#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

// Reference counts of shared strings and containers. They are atomic so that a value may
// be released on another thread than the one that made it (a spooled page is released by
// the thread that wrote it): counting up needs no order, and the last release sees every
// write made before the others.
inline void RefRetener(std::uint32_t& refs) noexcept {
    std::atomic_ref<std::uint32_t>(refs).fetch_add(1, std::memory_order_relaxed);
}

// True when this was the last reference.
inline bool RefSoltar(std::uint32_t& refs) noexcept {
    return std::atomic_ref<std::uint32_t>(refs).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

}  // namespace qv
