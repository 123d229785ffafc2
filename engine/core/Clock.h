#pragma once

#include <cstdint>

namespace qv {

// Milliseconds of a steady clock, for diagnostics and progress throttling.
std::int64_t MillisecondCounter() noexcept;

}  // namespace qv
