#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// The detail records of a job, aligned with its column list. A record keeps only the
// columns it sent until someone asks for the records with one slot per column (the job
// record does), so a column that only later records send costs nothing for the records
// before it and intake stays proportional to the data received.
class TFilasDetalle : public TObject {
  public:
    // One sent field: its 0-based column and value.
    using Campo = std::pair<std::uint32_t, Value>;

    void Agregar(std::vector<Campo> campos);
    void Clear();
    std::size_t size() const { return aDensas.size() + aDispersas.size(); }
    bool empty() const { return size() == 0; }

    // Record i with one slot per column (nil where it sent nothing); nil out of range.
    Value Fila(std::size_t i, std::size_t columnas) const;
    // The values record i sent, as f(column, value) in the order Fila would place them
    // (columns at or past `columnas` left out), without building the row.
    template <class F>
    void RecorrerFila(std::size_t i, std::size_t columnas, F&& f) const {
        if (i < aDensas.size()) {
            if (const Array* a = aDensas[i].ArrayPtr()) {
                for (std::size_t c = 0; c < a->size() && c < columnas; ++c) f(c, (*a)[c]);
            }
            return;
        }
        i -= aDensas.size();
        if (i >= aDispersas.size()) return;
        for (const Campo& c : aDispersas[i]) {
            if (c.first < columnas) f(static_cast<std::size_t>(c.first), c.second);
        }
    }
    // Every record so, in a new list.
    Array Filas(std::size_t columnas) const;
    // Every record so, kept: the same list until another record or column arrives.
    const Array& Densas(std::size_t columnas);

  private:
    Array aDensas;  // the first records, with a slot per column as it was when kept
    std::vector<std::vector<Campo>> aDispersas;  // the records after them, as sent
};

}  // namespace qv
