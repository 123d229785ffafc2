/*
 * Feeds small HTML strings to THtmlPango::Convertir and checks both halves of its result, the
 * plain text and the Pango attributes that style it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/THtmlPango.h"

namespace qv {
namespace {

using render::THtmlPango;

// What a reader sees of some HTML: text without tags, entities decoded, blocks on lines.
TEST(THtmlPango, TextOfTheMarkup) {
    struct Caso {
        const char* html;
        const char* texto;
    };
    // Runs of blanks and newlines collapse to one space, and a break falls between blocks but not
    // after the last. An unknown tag keeps its content while a script or a comment loses it, an
    // unknown entity stays as written, and a tag left open is dropped with what follows it.
    for (const Caso& c :
         {Caso{"<p>Uno</p><p>Dos</p>", "Uno\nDos"}, Caso{"a<br>b<br/>c", "a\nb\nc"},
          Caso{"<span style=\"color:#ff0000\">Rojo</span>   y\n  azul", "Rojo y azul"},
          Caso{"Smith &amp; Sons &lt;b&gt; &#233;&#xe9; &euro; &bogus;",
               "Smith & Sons <b> éé € &bogus;"},
          Caso{"<ol><li>uno</li><li>dos</li></ol>", "1. uno\n2. dos"},
          Caso{"<ul><li>a<ul><li>b</li></ul></li></ul>", "\xE2\x80\xA2 a\n  \xE2\x80\xA2 b"},
          Caso{"<marquee>sigue</marquee><script>x()</script><!-- nota -->fin", "siguefin"},
          Caso{"texto <sin cerrar", "texto"}}) {
        EXPECT_EQ(THtmlPango::Convertir(c.html, 10).texto, c.texto) << c.html;
    }
}

// Styles become attributes over exactly their text.
TEST(THtmlPango, StylesCoverTheirText) {
    const THtmlPango::TResultado r =
        THtmlPango::Convertir("ab<b>cd</b><span style='font-size:20pt'>ef</span>", 10);
    ASSERT_EQ(r.texto, "abcdef");
    PangoAttrIterator* it = pango_attr_list_get_iterator(r.atributos.get());
    std::string negrita, grande;
    do {
        int ini = 0, fin = 0;
        pango_attr_iterator_range(it, &ini, &fin);
        // Pango's last range ends at G_MAXINT, so it is cut to the text's length. Ranges count
        // bytes, as substr does.
        if (fin > static_cast<int>(r.texto.size())) fin = static_cast<int>(r.texto.size());
        if (auto* w = pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT);
            w && reinterpret_cast<PangoAttrInt*>(w)->value == PANGO_WEIGHT_BOLD)
            negrita += r.texto.substr(ini, fin - ini);
        // Pango stores sizes in units of 1/PANGO_SCALE point, hence the multiplied 20.
        if (auto* s = pango_attr_iterator_get(it, PANGO_ATTR_SIZE);
            s && reinterpret_cast<PangoAttrSize*>(s)->size == 20 * PANGO_SCALE)
            grande += r.texto.substr(ini, fin - ini);
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    EXPECT_EQ(negrita, "cd");
    EXPECT_EQ(grande, "ef");
}

}  // namespace
}  // namespace qv
