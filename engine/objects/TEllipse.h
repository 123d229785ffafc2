#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// An ellipse.
class TEllipse : public TObjectBase {
  public:
    explicit TEllipse(TObject* parent = nullptr) : TObjectBase(parent) { TEllipse::Init(parent); }

    TEllipse& Init(TObject* parent) override;
    TEllipse& Create() override { return *this; }
};

}  // namespace qv
