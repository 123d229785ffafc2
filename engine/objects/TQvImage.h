#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// A picture in a box; its template type name is "TImage".
class TQvImage : public TObjectBase {
  public:
    explicit TQvImage(TObject* parent = nullptr) : TObjectBase(parent) { TQvImage::Init(parent); }

    TQvImage& Init(TObject* parent) override;
    TQvImage& Create() override { return *this; }
    bool SeDibuja() const override { return false; }
};

}  // namespace qv
