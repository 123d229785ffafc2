#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TDiagnosticoRender.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// "imagen" records: the picture of the record's data URI (PNG or JPEG) placed in its box
// by "ajuste" (contain, cover, fill/stretch, none, scale-down) and "mantenerProporcion".
// A record with an error or a picture that cannot be read gets a crossed placeholder and
// is counted. Decoded pictures are kept, so a logo on every page is read once (and a PDF
// embeds it once).
class TDibujoImagen {
  public:
    explicit TDibujoImagen(TDiagnosticoRender& diag) : diag_(diag) {}

    void Dibujar(const TLienzo& l, const TRegistro& r);

    // The picture of a data URI ("data:image/png;base64,..."), or null with a reason.
    static SurfacePtr Decodificar(std::string_view dataUri, std::string& error);

  private:
    cairo_surface_t* Superficie(std::string_view dataUri, std::string& error);

    TDiagnosticoRender& diag_;
    std::unordered_map<std::string, SurfacePtr> cache_;
};

}  // namespace qv::render
