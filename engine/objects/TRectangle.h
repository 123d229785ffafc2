#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// A rectangle; also draws the frame of a table.
class TRectangle : public TObjectBase {
  public:
    explicit TRectangle(TObject* parent = nullptr) : TObjectBase(parent) {
        TRectangle::Init(parent);
    }

    TRectangle& Init(TObject* parent) override;
    TRectangle& Create() override { return *this; }
};

}  // namespace qv
