#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// A straight line.
class TLine : public TObjectBase {
  public:
    explicit TLine(TObject* parent = nullptr) : TObjectBase(parent) { TLine::Init(parent); }

    TLine& Init(TObject* parent) override;
    TLine& Create() override { return *this; }
};

}  // namespace qv
