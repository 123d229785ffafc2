#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// Text printed from a formula in a box.
class TText : public TObjectBase {
  public:
    explicit TText(TObject* parent = nullptr) : TObjectBase(parent) { TText::Init(parent); }

    TText& Init(TObject* parent) override;
    TText& Create() override { return *this; }
};

}  // namespace qv
