#include "engine/objects/TQvBarcode.h"

namespace qv {

TQvBarcode& TQvBarcode::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Código de barras";
    cType = "TBarcode";
    EstablecerBordes(false);
    return *this;
}

}  // namespace qv
