/*
 * Cuts one list of variable changes into lists for consecutive record ranges. The constructor
 * sorts the usable changes by index; each Tramo call then moves a cursor forward, folding passed
 * changes into base values that persist for later calls.
 */
#include "engine/facade/TCambiosDocumentoLogico.h"

#include <algorithm>

#include "engine/core/ValueConvert.h"

namespace qv {

TCambiosDocumentoLogico::TCambiosDocumentoLogico(const Array& aCambios) {
    for (std::size_t i = 0; i < aCambios.size(); ++i) {
        const Hash* cambio = aCambios[i].HashPtr();
        if (!cambio) continue;
        const Hash* variables = cambio->Get("hVariables").HashPtr();
        // A change without variables changes nothing.
        if (!variables) continue;
        aOrdenados_.push_back(Cambio{ValueToInt(cambio->Get("nIndiceDetalle")), i, *variables});
    }
    std::stable_sort(aOrdenados_.begin(), aOrdenados_.end(),
                     [](const Cambio& a, const Cambio& b) { return a.nIndice < b.nIndice; });
}

Array TCambiosDocumentoLogico::Tramo(std::int64_t nStart, std::int64_t nEnd) {
    const std::int64_t primero = nStart - 1;  // 0-based index of the slice's first record
    for (; nSiguiente_ < aOrdenados_.size() && aOrdenados_[nSiguiente_].nIndice <= primero; ++nSiguiente_) {
        const Cambio& c = aOrdenados_[nSiguiente_];
        for (const Hash::Entry& e : c.hVariables) {
            const auto [it, nuevo] = hOrigenBase_.try_emplace(e.key.str(), c.nOrden);
            // Changes arrive here by index, not as sent. If X was sent first for index 5 and then
            // for index 2, the second one keeps its value when index 5 is merged.
            if (!nuevo && it->second > c.nOrden) continue;
            it->second = c.nOrden;
            hBase_.Set(e.key, e.value);
        }
    }
    std::vector<const Cambio*> dentro;
    // The cursor stays put, because a later slice still has to merge these changes into its base.
    for (std::size_t i = nSiguiente_; i < aOrdenados_.size() && aOrdenados_[i].nIndice <= nEnd - 1; ++i) {
        dentro.push_back(&aOrdenados_[i]);
    }
    std::sort(dentro.begin(), dentro.end(), [](const Cambio* a, const Cambio* b) { return a->nOrden < b->nOrden; });

    Array tramo;
    tramo.reserve(dentro.size() + 1);
    // Later calls go on modifying the base, so the slice gets its own copy.
    if (!hBase_.empty()) tramo.Add(Hash{{"nIndiceDetalle", Value::Int(0)}, {"hVariables", hBase_.Clone()}});
    for (const Cambio* c : dentro) {
        tramo.Add(Hash{{"nIndiceDetalle", Value::Int(c->nIndice - primero)}, {"hVariables", c->hVariables}});
    }
    return tramo;
}

}  // namespace qv
