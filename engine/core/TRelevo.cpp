/*
 * Holds the shared thread starter, created on first use and replaceable through the returned
 * reference.
 */
#include "engine/core/TRelevo.h"

namespace qv {

ArrancadorHilos& Arrancador() {
    static ArrancadorHilos arrancar = [](std::function<void()> f) { return std::thread(std::move(f)); };
    return arrancar;
}

}  // namespace qv
