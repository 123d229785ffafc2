#pragma once

#include "engine/render/TDiagnosticoRender.h"
#include "engine/render/TDibujoTexto.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// "barcode" records: a row of modules ("bits" with "margenIzquierdoModulos" and
// "margenDerechoModulos" of quiet zone) or a matrix ("matriz" with "margenModulos" on
// every side), centred in the box with the quiet zone inside it. Dark modules are filled
// as runs of one path; on a raster page their edges fall on whole pixels and every module
// is the same number of pixels wide, so readers see no seams or uneven bars. The text
// ("texto") goes below when "mostrarTexto". An "error" record draws no modules.
class TDibujoCodigoBarras {
  public:
    TDibujoCodigoBarras(TDibujoTexto& textos, TDiagnosticoRender& diag)
        : textos_(textos), diag_(diag) {}

    void Dibujar(const TLienzo& l, const TRegistro& r);

  private:
    TDibujoTexto& textos_;
    TDiagnosticoRender& diag_;
};

}  // namespace qv::render
