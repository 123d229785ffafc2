#pragma once

#include <string>

#include "engine/core/Value.h"

namespace qv {

// The layer questions a design object asks of the template document it lies in.
// Objects find it through their parent chain (a cell object through its table).
class IDocumentoObjeto {
  public:
    virtual ~IDocumentoObjeto() = default;

    // Condition text of the layer with that id ("" when it has none).
    virtual std::string GetLayerCondition(const Value& nLayerId) const = 0;
    virtual bool IsLayerVisibleInDesign(const Value& nLayerId) const = 0;

  protected:
    IDocumentoObjeto() = default;
    IDocumentoObjeto(const IDocumentoObjeto&) = default;
    IDocumentoObjeto& operator=(const IDocumentoObjeto&) = default;
};

}  // namespace qv
