#include "engine/objects/TTable.h"

namespace qv {

TTable& TTable::Init(TObject* parent) {
    TRectangle::Init(parent);
    cName = "Tabla";
    cType = "TTable";
    nWidth = 80;
    nHeight = 45;
    cBackgroundColor = "#f8fafc";
    return *this;
}

}  // namespace qv
