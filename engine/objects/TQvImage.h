#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

// A picture in a box; its template type name is "TImage". The source formula names a
// file, holds a data URI or the picture's bytes; the record carries the picture as a
// self-contained data URI (TImageUtil), or the error text the renderer shows instead.
class TQvImage : public TObjectBase {
  public:
    explicit TQvImage(TObject* parent = nullptr) : TObjectBase(parent) { TQvImage::Init(parent); }

    TQvImage& Init(TObject* parent) override;
    TQvImage& Create() override { return *this; }
    // Forgets the parent, the compiled source formula and the pictures kept.
    void End() override;

    Hash Save() override;
    TQvImage& Load(const Value& record) override;

    // The image record, or nil when the object is not visible. A source that gives no
    // picture still gives a record, with its error text, and a warning says why.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    Value cSource = "RUTA_LOGO";
    Value cSourceType = "auto";
    Value lKeepRatio = true;
    Value cFit = "contain";

    // Pictures kept at most, and their data URIs' bytes at most.
    static constexpr std::size_t kMaxGuardadas = 8;
    static constexpr std::size_t kMaxBytesGuardados = std::size_t(96) << 20;

  private:
    static Value HashValueOrDefault(const Hash& h, std::string_view key, const Value& def);

    struct Firma {
        std::uint64_t dispositivo = 0, nodo = 0, bytes = 0;
        std::int64_t modificado = 0;  // ns
        bool operator==(const Firma&) const = default;
    };
    static bool FirmaDe(const std::string& ruta, Firma& firma);

    // A source resolved before. A logo on every page resolves to the same picture page
    // after page: its record shares the one data URI instead of holding a copy per page.
    struct Resuelta {
        Value fuente;
        std::string tipo;
        Hash resultado;
        std::string motivo;
        std::uint64_t generacion = 0;
        // The picture file read, as it was then: the same file unchanged is not read again.
        std::string ruta;
        Firma firma;
    };
    Resuelta Resolver(IContextoObjeto& oContexto, const Value& fuente, const std::string& tipo);
    void Guardar(const Resuelta& r);

    PlanPtr uSourcePlan_;
    std::string cSourcePlanSource_;
    std::vector<Resuelta> aResueltas_;  // most recent last
};

}  // namespace qv
