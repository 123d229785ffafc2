#pragma once

#include <cairo.h>
#include <hb.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::render {

// One font embedded in a PDF: its program is read once from the FreeType face behind a
// cairo font, the glyphs drawn are recorded with the text they show, and at the end the
// font is written as a subset (glyph numbers kept) with its widths and a map back to
// Unicode, so that viewers find and copy the text.
class TFuentePdf {
  public:
    struct TPartes {
        std::string programa;  // TrueType or OpenType-CFF font file
        bool cff = false;
        std::string nombre;    // BaseFont, with its subset tag
        std::string anchos;    // the W array
        std::string toUnicode; // CMap program
        std::string bbox;      // FontBBox array, thousandths of an em
        double ascenso = 0, descenso = 0, capHeight = 0, angulo = 0;
        int flags = 32;
    };

    TFuentePdf(cairo_scaled_font_t* fuente, std::string recurso, int indice);
    ~TFuentePdf();
    TFuentePdf(const TFuentePdf&) = delete;
    TFuentePdf& operator=(const TFuentePdf&) = delete;

    // False when the face's program could not be read: its glyphs cannot be drawn.
    bool Valida() const { return face_ != nullptr; }
    const std::string& Recurso() const { return recurso_; }
    // Records that `glifo` is drawn showing `texto` (may be empty); its advance in
    // thousandths of an em.
    double Usar(unsigned glifo, std::u32string_view texto) {
        if (glifo < porGlifo_.size()) {
            const TUso* uso = porGlifo_[glifo];
            if (uso && (texto.empty() || !uso->texto.empty())) return uso->ancho;
        }
        return UsarNuevo(glifo, texto);
    }
    TPartes Partes() const;

  private:
    // Usar for a glyph not drawn before, or whose text is not known yet.
    double UsarNuevo(unsigned glifo, std::u32string_view texto);
    std::string recurso_;
    int indice_;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    unsigned upem_ = 1000;
    std::string psNombre_;
    bool cursiva_ = false;
    struct TUso {
        double ancho = 0;
        std::u32string texto;
    };
    std::map<unsigned, TUso> usados_;
    // The entries of usados_ by glyph number, below kPorGlifo: a text asks for each glyph
    // it draws, and a lookup in the map cost more than drawing it.
    static constexpr unsigned kPorGlifo = 65536;
    std::vector<TUso*> porGlifo_;
};

}  // namespace qv::render
