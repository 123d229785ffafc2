#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// Finds the keys of a template that nothing reads: a misspelt or invented key changes
// nothing in the report and would otherwise go unnoticed. A key is read when the record
// it stands in keeps it once normalised (what Save writes), or when it is one of the
// older spellings a loader also accepts. Keys compare without regard to letter case, as
// the text object's loader reads them; only what the engine defines is checked (a layer,
// a variable definition, an object and, inside a table, its sections, lines, cells and
// their contents), never data such as hImportMetadata.
class TClavesPlantilla {
  public:
    struct ClaveDesconocida {
        std::string cRuta;   // where it stands: "aObjects[4].hSections.detail.aLines[0]"
        std::string cClave;  // the key as written
        std::string cSugerencia = "";  // the known key it is nearest to, as a slip of the keyboard; or ""
        bool operator==(const ClaveDesconocida&) const = default;
    };

    // In the order they appear.
    static std::vector<ClaveDesconocida> Desconocidas(const Value& plantilla);
    // Spellings the loader of an object type accepts besides the keys it saves.
    static std::vector<std::string_view> OtrasClaves(std::string_view tipo);
};

}  // namespace qv
