/*
 * Adds a chart's default name and type to the base object's defaults.
 */
#include "engine/objects/TChart.h"

namespace qv {

TChart& TChart::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Grafico";
    cType = "TChart";
    return *this;
}

}  // namespace qv
