#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// A barcode symbol; its template type name is "TBarcode".
class TQvBarcode : public TObjectBase {
  public:
    explicit TQvBarcode(TObject* parent = nullptr) : TObjectBase(parent) {
        TQvBarcode::Init(parent);
    }

    TQvBarcode& Init(TObject* parent) override;
    TQvBarcode& Create() override { return *this; }
    bool SeDibuja() const override { return false; }
};

}  // namespace qv
