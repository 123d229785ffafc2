#pragma once

#include "engine/objects/TRectangle.h"

namespace qv {

// Table of detail records drawn inside its rectangle frame.
class TTable : public TRectangle {
  public:
    explicit TTable(TObject* parent = nullptr) : TRectangle(parent) { TTable::Init(parent); }

    TTable& Init(TObject* parent) override;
    TTable& Create() override { return *this; }
    bool SeDibuja() const override { return false; }
    bool ConsumeRegistrosDetalle() const override { return true; }
};

}  // namespace qv
