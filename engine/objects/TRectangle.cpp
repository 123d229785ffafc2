#include "engine/objects/TRectangle.h"

namespace qv {

TRectangle& TRectangle::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Rectángulo";
    cType = "TRectangle";
    return *this;
}

}  // namespace qv
