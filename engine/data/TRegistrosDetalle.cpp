/*
 * Serves records through a sliding window of consecutive indexes: the next index is built,
 * appended and may push out the oldest, while another index outside the window empties it and
 * restarts it there.
 */
#include "engine/data/TRegistrosDetalle.h"

namespace qv {

Value TRegistrosDetalle::At(std::size_t i) {
    if (i >= total_) return Value();
    if (i >= desde_ && i < desde_ + ventana_.size()) return ventana_[i - desde_];
    if (i != desde_ + ventana_.size()) {
        // Not the next one: the window starts again there.
        ventana_.clear();
        desde_ = i;
    }
    ventana_.push_back(construir_(i));
    if (ventana_.size() > kVentana) {
        ventana_.pop_front();
        ++desde_;
    }
    return ventana_.back();
}

Array TRegistrosDetalle::Todos() const {
    Array out;
    out.reserve(total_);
    for (std::size_t i = 0; i < total_; ++i) out.Add(construir_(i));
    return out;
}

}  // namespace qv
