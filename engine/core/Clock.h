#pragma once

#include <cstdint>

#include "engine/core/Number.h"

namespace qv {

// Milliseconds of a steady clock, for diagnostics and progress throttling.
std::int64_t MillisecondCounter() noexcept;

// Microseconds of the same clock: diagnostics of short steps need fractions of a
// millisecond, or their sums stay 0.
std::int64_t MicrosecondCounter() noexcept;

// A span of microseconds as milliseconds with 3 decimals (never negative).
Number MillisecondsOf(std::int64_t us);
// Milliseconds since a MicrosecondCounter reading, with 3 decimals.
Number MillisecondsSince(std::int64_t inicioUs);

}  // namespace qv
