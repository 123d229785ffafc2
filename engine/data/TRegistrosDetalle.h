#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// The run's detail records when only tables read them, and in order: each is built from
// its row when first asked for, and only the last few built are kept. A list of every
// record holds a hash per row for the whole run (about 370 bytes a record, beside the
// rows themselves); tables walk it forward, one record and its neighbours at a time.
// Asked for one out of order (a page made again), it builds that one anew: a record is
// the same whenever it is built from the same row.
class TRegistrosDetalle : public TObject {
  public:
    using Constructor = std::function<Value(std::size_t)>;
    static constexpr std::size_t kVentana = 256;

    TRegistrosDetalle(std::size_t total, Constructor construir) : total_(total), construir_(std::move(construir)) {}

    std::size_t size() const { return total_; }
    // Record i, nil past the last.
    Value At(std::size_t i);
    // Every record, in a new list: for a reader that needs them all at once.
    Array Todos() const;

  private:
    std::size_t total_;
    Constructor construir_;
    std::size_t desde_ = 0;  // the record ventana_ starts with
    std::deque<Value> ventana_;
};

}  // namespace qv
