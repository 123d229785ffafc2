#include "engine/core/Clock.h"

#include <chrono>

namespace qv {

std::int64_t MillisecondCounter() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qv
