#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// Chart data (points or a cross table) for a renderer.
class TChart : public TObjectBase {
  public:
    explicit TChart(TObject* parent = nullptr) : TObjectBase(parent) { TChart::Init(parent); }

    TChart& Init(TObject* parent) override;
    TChart& Create() override { return *this; }
    bool SeDibuja() const override { return false; }
};

}  // namespace qv
