#pragma once

#include <cstddef>
#include <string>

#include "engine/core/Value.h"

namespace qv {

// The matrix builders' answer: one string of "1" (dark) and "0" per row, top to bottom.
template <class Matriz>
Array FilasModulos(const Matriz& modulos, int size) {
    Array filas;
    filas.reserve(static_cast<std::size_t>(size));
    std::string fila(static_cast<std::size_t>(size), '0');
    for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i) {
        for (std::size_t j = 0; j < fila.size(); ++j) fila[j] = modulos[i][j] ? '1' : '0';
        filas.Add(Value(fila));
    }
    return filas;
}

}  // namespace qv
