#pragma once

#include <string_view>
#include <vector>

namespace qv {

// One formula function as its reference shows it.
struct TFuncionDocumentada {
    std::string_view nombre;       // as users write it, e.g. "AllTrim"
    std::string_view argumentos;   // e.g. "text" or "number, decimals = 0"; "" for none
    std::string_view resultado;    // "text", "number", "date", "logical", "any", ...
    std::string_view categoria;    // "text", "number", "date", "record", "page", "logic", "file",
                                   // "barcode", "other"
    std::string_view descripcion;  // one line; an alias says "Same as X."
};

// Every function a formula can call: the library's, the engine's own (pages, records,
// questions), the conditional forms and the spellings the syntax maps onto another
// function. Sorted by name ignoring case.
const std::vector<TFuncionDocumentada>& CatalogoFunciones();

}  // namespace qv
