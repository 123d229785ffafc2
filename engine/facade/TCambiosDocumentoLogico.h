#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// The variable changes of a job (SendDataVarAt entries {"nIndiceDetalle", "hVariables"})
// as each logical document sees them: changes that apply at or before its first record
// merged into base values (a later change winning), changes inside it moved to its own
// record numbering, changes after it dropped.
//
// Documents are asked for in record order, so the changes are sorted once and walked
// with a cursor: a document costs what its own changes and the variables cost, never a
// pass over every change of the stream.
class TCambiosDocumentoLogico : public TObject {
  public:
    explicit TCambiosDocumentoLogico(const Array& aCambios);

    // The change list of records nStart..nEnd (1-based, inclusive): {"nIndiceDetalle" 0,
    // "hVariables" base} first when there are base values, then the changes inside the
    // slice in the order they were sent. nStart must not go back between calls.
    Array Tramo(std::int64_t nStart, std::int64_t nEnd);

  private:
    struct Cambio {
        std::int64_t nIndice = 0;
        std::size_t nOrden = 0;  // position in the list as sent
        Hash hVariables;
    };
    std::vector<Cambio> aOrdenados_;  // by index, then as sent
    std::size_t nSiguiente_ = 0;      // first change not merged into the base yet
    Hash hBase_;
    // The change each base value came from: a change sent later wins whatever its index.
    std::unordered_map<std::string, std::size_t> hOrigenBase_;
};

}  // namespace qv
