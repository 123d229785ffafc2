#include "engine/objects/TText.h"

namespace qv {

TText& TText::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Texto";
    cType = "TText";
    EstablecerBordes(false);
    return *this;
}

}  // namespace qv
