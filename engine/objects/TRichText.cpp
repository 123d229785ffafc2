/*
 * Holds cType at "richText": Load and Save both write it again after the base has handled the
 * record, whatever cType held.
 */
#include "engine/objects/TRichText.h"

namespace qv {

TRichText& TRichText::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Texto enriquecido";
    cType = "richText";
    return *this;
}

TRichText& TRichText::Load(const Value& record) {
    TObjectBase::Load(record);
    cType = "richText";
    return *this;
}

Hash TRichText::Save() {
    Hash h = TObjectBase::Save();
    h.Set("cType", "richText");
    return h;
}

}  // namespace qv
