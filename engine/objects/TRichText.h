#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// Rich content given as HTML, RTF or plain text.
class TRichText : public TObjectBase {
  public:
    explicit TRichText(TObject* parent = nullptr) : TObjectBase(parent) { TRichText::Init(parent); }

    TRichText& Init(TObject* parent) override;
    TRichText& Create() override { return *this; }
    bool SeDibuja() const override { return false; }

    // The type name is fixed whatever the record says.
    TRichText& Load(const Value& record) override;
    Hash Save() override;
};

}  // namespace qv
