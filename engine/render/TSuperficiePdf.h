#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/TSuperficie.h"

namespace qv::render {

class TDocumentoPdf;

// The drawing steps written as one PDF page's content stream. It keeps cairo's model (user
// space, save/restore, a current path) and writes each path in page points as it is painted,
// with only the colour, opacity, line and clip changes since the last paint: saving and
// restoring cost nothing in the stream. Groups become transparency groups of the document.
class TSuperficiePdf final : public TSuperficie {
  public:
    // `inicial`: user space to page points (y down).
    TSuperficiePdf(TDocumentoPdf& doc, const cairo_matrix_t& inicial);
    ~TSuperficiePdf() override;

    // The page's content stream; the surface is done with.
    std::string Terminar();
    // Glyphs not drawn because their font's program could not be read.
    long GlifosSinFuente() const { return sinFuente_; }

    void Guardar() override;
    void Restaurar() override;
    void Trasladar(double x, double y) override;
    void Escalar(double sx, double sy) override;
    void Rotar(double radianes) override;
    cairo_matrix_t Matriz() const override { return estado_.back().ctm; }
    void PonerMatriz(const cairo_matrix_t& m) override;

    void MoverA(double x, double y) override;
    void LineaA(double x, double y) override;
    void Rectangulo(double x, double y, double w, double h) override;
    void Arco(double xc, double yc, double radio, double desde, double hasta) override;
    void NuevoSubtrazo() override { hayPunto_ = false; }
    void CerrarTrazo() override;

    void Rellenar(bool conservar) override;
    void Trazar() override;
    void Recortar() override;
    void ReglaPar(bool parImpar) override { estado_.back().parImpar = parImpar; }

    void Color(double r, double g, double b, double a) override;
    void Degradado(double x0, double y0, double x1, double y1,
                   const std::vector<TParada>& paradas) override;
    void Grosor(double mm) override { estado_.back().grosor = mm; }
    void Extremo(cairo_line_cap_t c) override { estado_.back().extremo = c; }
    void Union(cairo_line_join_t u) override { estado_.back().union_ = u; }
    void Discontinuo(const double* trazos, int n) override;
    void SinSuavizado() override {}

    void EmpezarGrupo() override;
    void TerminarGrupo(double alfa) override;

    void Imagen(cairo_surface_t* imagen) override;
    void Glifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                const char32_t* caracteres) override;
    void LineaPango(PangoLayoutLine* linea, double x, double y) override;
    void LayoutPango(PangoLayout* layout, double x, double y) override;

    // Glyphs with the text each shows (`textos` may be null, or hold one entry per glyph),
    // in the colour given, or the source's when `color` is null.
    void GlifosConTexto(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                        const std::u32string* textos, const double* color);

  private:
    struct TRecorte {
        std::shared_ptr<const TRecorte> padre;
        std::string ruta;  // the path and its clip operator
    };
    struct TEstado {
        cairo_matrix_t ctm;
        double r = 0, g = 0, b = 0, a = 1;
        std::string patron;   // a gradient's name, or empty for the colour
        std::string mascara;  // the gradient's opacity as a soft mask, when it varies
        double grosor = 2;
        cairo_line_cap_t extremo = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t union_ = CAIRO_LINE_JOIN_MITER;
        std::vector<double> trazos;
        bool parImpar = false;
        std::shared_ptr<const TRecorte> recorte;
    };
    // What the stream has set last; NaN or -1 where nothing is known.
    struct TEmitido {
        double fr, fg, fb, sr, sg, sb;
        std::string patronRelleno, patronTrazo;
        double alfa, grosor;
        int extremo, union_;
        std::string trazos;
    };
    struct TFlujo {
        std::string c;
        TEmitido e;
        TEmitido inicial;  // what a reset returns to
        // Held, not only pointed at: a clip freed while the stream still names it could
        // come back at the same address as another clip, which would then pass for it.
        std::shared_ptr<const TRecorte> base;
        std::shared_ptr<const TRecorte> recorte;
    };
    struct TPunto {
        char op;  // m l c h r
        double v[6];
    };

    void Dispositivo(double& x, double& y) const;
    void Agregar(char op, std::initializer_list<double> v);
    void EscribirRuta(std::string& c, const cairo_matrix_t* inversa) const;
    void SincronizarRecorte();
    void SincronizarRelleno(double r, double g, double b, double a, const std::string& patron);
    void SincronizarAlfa(double a);
    // Painting through the source gradient's soft mask, inside a save and restore of the
    // stream's state: AbrirMascara answers what the stream had set before (nothing without
    // a mask), for CerrarMascara to restore.
    std::optional<TEmitido> AbrirMascara();
    void CerrarMascara(std::optional<TEmitido>& antes);
    void Num(double v);
    // GlifosConTexto with the text of each glyph in `textos`, or one character each in
    // `caracteres`, or none.
    void PintarGlifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                      const std::u32string* textos, const char32_t* caracteres,
                      const double* color);

    TDocumentoPdf& doc_;
    std::vector<TEstado> estado_;
    std::vector<TFlujo> flujos_;
    std::vector<TPunto> ruta_;
    bool hayPunto_ = false;
    double px_ = 0, py_ = 0;    // current point, page points
    double sx_ = 0, sy_ = 0;    // start of the current sub-path
    long sinFuente_ = 0;
    PangoRenderer* pango_ = nullptr;
};

}  // namespace qv::render
