#include "engine/data/TFilasDetalle.h"

namespace qv {
namespace {

Array Densa(const std::vector<TFilasDetalle::Campo>& campos, std::size_t columnas) {
    Array fila;
    fila.resize(columnas);
    for (const TFilasDetalle::Campo& c : campos) {
        if (c.first < columnas) fila[c.first] = c.second;
    }
    return fila;
}

// A kept record of fewer slots than columns, padded in a new array.
Array Rellenada(const Value& fila, std::size_t columnas) {
    const Array* a = fila.ArrayPtr();
    if (a && a->size() >= columnas) return *a;
    Array copia = a ? a->Clone() : Array();
    copia.resize(columnas);
    return copia;
}

}  // namespace

void TFilasDetalle::Agregar(std::vector<Campo> campos) {
    aDispersas.push_back(std::move(campos));
}

void TFilasDetalle::Clear() {
    aDensas = Array();
    aDispersas.clear();
}

Value TFilasDetalle::Fila(std::size_t i, std::size_t columnas) const {
    if (i < aDensas.size()) return Value(Rellenada(aDensas[i], columnas));
    i -= aDensas.size();
    if (i < aDispersas.size()) return Value(Densa(aDispersas[i], columnas));
    return Value();
}

Array TFilasDetalle::Filas(std::size_t columnas) const {
    Array filas;
    filas.reserve(size());
    for (const Value& f : aDensas) filas.Add(Rellenada(f, columnas));
    for (const std::vector<Campo>& campos : aDispersas) filas.Add(Densa(campos, columnas));
    return filas;
}

const Array& TFilasDetalle::Densas(std::size_t columnas) {
    // Kept records gain the columns registered since, in place: the list handed out
    // earlier sees them too.
    for (Value& f : aDensas) {
        if (Array* a = f.ArrayPtr(); a && a->size() < columnas) a->resize(columnas);
    }
    aDensas.reserve(size());
    for (const std::vector<Campo>& campos : aDispersas) aDensas.Add(Densa(campos, columnas));
    aDispersas.clear();
    return aDensas;
}

}  // namespace qv
