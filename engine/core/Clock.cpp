/*
 * Reads one steady clock whose zero point is arbitrary, so only the difference between two
 * readings means anything.
 */
#include "engine/core/Clock.h"

#include <chrono>

namespace qv {

std::int64_t MillisecondCounter() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t MicrosecondCounter() noexcept {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Number MillisecondsOf(std::int64_t us) {
    // Dividing by 1000.0 keeps the fraction: 1500 microseconds give 1.5, not 1.
    return Number::Real(static_cast<double>(us > 0 ? us : 0) / 1000.0, 3);
}

Number MillisecondsSince(std::int64_t inicioUs) {
    return MillisecondsOf(MicrosecondCounter() - inicioUs);
}

}  // namespace qv
