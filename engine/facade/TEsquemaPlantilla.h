#pragma once

#include <string>

#include "engine/core/Value.h"

namespace qv {

// The template format as a JSON Schema (draft 2020-12), built from the objects themselves:
// every object type with the keys it saves (their types and defaults), the older spellings
// its loader accepts, the values some keys allow, and a description of each key. Editors
// use it for completion and validation; it cannot drift from what the engine reads.
class TEsquemaPlantilla {
  public:
    static Hash Esquema();
    // The same as a Markdown reference: one table per object type.
    static std::string Referencia();
};

}  // namespace qv
