/*
 * Delegates defaults, loading and saving to TText, then sets the type name again so that the
 * record's own type cannot replace it.
 */
#include "engine/objects/TFormattedText.h"

namespace qv {

TFormattedText& TFormattedText::Init(TObject* parent) {
    TText::Init(parent);
    cName = "Texto formateado";
    cType = "TFormattedText";
    return *this;
}

TFormattedText& TFormattedText::Load(const Value& record) {
    TText::Load(record);
    cType = "TFormattedText";
    return *this;
}

Hash TFormattedText::Save() {
    Hash h = TText::Save();
    h.Set("cType", "TFormattedText");
    return h;
}

}  // namespace qv
