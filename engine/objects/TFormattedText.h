#pragma once

#include "engine/objects/TText.h"

namespace qv {

// Text with styled runs, each with its own expression.
class TFormattedText : public TText {
  public:
    explicit TFormattedText(TObject* parent = nullptr) : TText(parent) {
        TFormattedText::Init(parent);
    }

    TFormattedText& Init(TObject* parent) override;
    TFormattedText& Create() override { return *this; }

    // The type name is fixed whatever the record says.
    TFormattedText& Load(const Value& record) override;
    Hash Save() override;
};

}  // namespace qv
