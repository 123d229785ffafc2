#pragma once

#include "engine/render/TDiagnosticoRender.h"
#include "engine/render/TDibujoTexto.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// Chart records: "puntos" [{"label", "value"}] as a bar chart (the default; "bar",
// "column", "chart"), a line chart ("line", "area") or a pie ("pie", "donut"); a cross
// table ("filas", "columnas", "celdas") as a grid of labelled sums. The record's settings hash may give
// "cTitle" and "aColors" (hex colours for the series).
class TDibujoGrafico {
  public:
    TDibujoGrafico(TDibujoTexto& textos, TDiagnosticoRender& diag) : textos_(textos), diag_(diag) {}

    void Dibujar(const TLienzo& l, const TRegistro& r);

  private:
    void Barras(const TLienzo& l, const Array& puntos, bool lineas, double x, double y, double w,
                double h);
    void Tarta(const TLienzo& l, const Array& puntos, bool anillo, double x, double y, double w,
               double h);
    void TablaCruzada(const TLienzo& l, const TRegistro& r, double x, double y, double w, double h);
    TColor ColorSerie(std::size_t i) const;

    TDibujoTexto& textos_;
    TDiagnosticoRender& diag_;
    std::vector<TColor> colores_;
};

}  // namespace qv::render
