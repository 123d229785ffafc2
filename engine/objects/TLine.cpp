#include "engine/objects/TLine.h"

namespace qv {

TLine& TLine::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Línea";
    cType = "TLine";
    nLeft = 20;
    nTop = 20;
    nWidth = 50;
    nHeight = 1;
    cBackgroundColor = "transparent";
    EstablecerBordes(false);
    return *this;
}

}  // namespace qv
