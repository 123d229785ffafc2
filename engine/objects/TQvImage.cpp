/*
 * Gives a picture object its name and type and clears its borders.
 */
#include "engine/objects/TQvImage.h"

namespace qv {

TQvImage& TQvImage::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Imagen";
    cType = "TImage";
    EstablecerBordes(false);
    return *this;
}

}  // namespace qv
