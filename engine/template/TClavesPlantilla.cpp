/*
 * Finds the keys of a template that the engine does not recognise and lists each with its path,
 * its spelling and the nearest known name. The known keys come from the engine itself: a record is
 * loaded or normalised, and the keys of the result are compared with those of the raw record, plus
 * a few names accepted on the side. Desconocidas covers the document's own records, then hands
 * each entry of aObjects to RevisarObjeto. Tables go down through sections, lines and cells, and a
 * cell's object returns to RevisarObjeto, so nested tables are covered too. Findings gather in one
 * list passed by reference.
 */
#include "engine/template/TClavesPlantilla.h"

#include <cctype>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "engine/core/Sugerencia.h"
#include "engine/core/ValueConvert.h"
#include "engine/objects/TTable.h"
#include "engine/template/TDocument.h"

namespace qv {
namespace {

using Lista = std::vector<TClavesPlantilla::ClaveDesconocida>;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 0x7F give where char is signed.
std::string Minusculas(std::string_view texto) {
    std::string out(texto);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lets lookups be chained through records that may be missing or of another type. The result
// refers into `v` or to the shared empty hash, so `v` must outlive it.
const Hash& HashDe(const Value& v) {
    static const Hash vacio;
    const Hash* h = v.HashPtr();
    return h ? *h : vacio;
}

// Adds each key of `registro` that neither the normalised record `normal` holds nor
// `otras` names.
void Revisar(const Value& registro, const Hash& normal, const std::vector<std::string_view>& otras,
             const std::string& ruta, Lista& out) {
    const Hash* h = registro.HashPtr();
    if (!h) return;
    std::unordered_set<std::string> conocidas;
    std::vector<std::string> nombres;  // as the engine spells them, for the suggestion
    for (const Hash::Entry& e : normal) {
        conocidas.insert(Minusculas(e.key.view()));
        nombres.push_back(e.key.str());
    }
    // These names are accepted but stay out of `nombres`, so they are never offered as a
    // suggestion.
    for (std::string_view k : otras) conocidas.insert(Minusculas(k));
    for (const Hash::Entry& e : *h) {
        // Case is ignored, so "CFONTNAME" passes where "cFontName" is known; an unknown key is
        // reported as the template spells it.
        if (!conocidas.contains(Minusculas(e.key.view())))
            out.push_back({ruta, e.key.str(), Nearest(e.key.view(), nombres)});
    }
}

}  // namespace

// Keys accepted for a type in addition to those its Save writes. The views point at string
// literals, so they remain valid after the return.
std::vector<std::string_view> TClavesPlantilla::OtrasClaves(std::string_view tipo) {
    if (tipo == "TText" || tipo == "TFormattedText") return {"cFormula", "cFontName", "cVerticalAlign"};
    if (tipo == "TBarcode") return {"cFontName"};
    // Older rich texts: where the content stood and how it was given.
    if (tipo == "richText")
        return {"content", "cContentMode", "contentOrigin", "origin", "contentSource", "cContentFormula",
                "contentFormula", "cHtml", "htmlContent"};
    return {};
}

namespace {

// `tipo`: the record's own "cType", or the type a table cell gives its content.
void RevisarObjeto(TDocument& doc, const Value& registro, const std::string& tipo, const std::string& ruta, Lista& out);

// A "cType" that is not a string counts as an empty type name.
std::string TipoDe(const Value& registro) {
    const Value tipo = HGet(registro, "cType", Value());
    return tipo.IsString() ? std::string(tipo.AsStringView()) : std::string();
}

// A line's own records (background, borders, padding, reserved space, zebra) and its cells.
void RevisarLinea(TDocument& doc, const Value& linea, const Hash& normal, const std::string& ruta, Lista& out) {
    Revisar(linea, normal, {"cPageBreakCondition"}, ruta, out);
    const Hash& h = HashDe(linea);
    for (const char* sub : {"hBackground", "hBorder", "hPadding", "hReservedSpace", "hZebraPattern"}) {
        // Without this test, a sub-record absent from the normalised line would be compared with
        // an empty hash and have every key reported.
        if (normal.Has(sub)) Revisar(h.Get(sub), HashDe(normal.Get(sub)), {}, ruta + "." + sub, out);
    }
    const Array* celdas = h.Get("aCells").ArrayPtr();
    const Array* normales = normal.Get("aCells").ArrayPtr();
    if (!celdas || !normales) return;
    // Raw and normalised cells are paired by position, stopping at the shorter list: with 5 raw
    // and 4 normalised, the fifth is not checked.
    for (std::size_t c = 0; c < celdas->size() && c < normales->size(); ++c) {
        const std::string rc = ruta + ".aCells[" + std::to_string(c) + "]";
        const Hash& celda = HashDe((*normales)[c]);
        Revisar((*celdas)[c], celda, {}, rc, out);
        const Hash& cruda = HashDe((*celdas)[c]);
        for (const char* sub : {"hBackground", "hBorder"}) Revisar(cruda.Get(sub), HashDe(celda.Get(sub)), {}, rc + "." + sub, out);
        const Value& contenido = cruda.Get("hContent");
        // Only the keys of this hash count; the nil values are placeholders.
        Revisar(contenido, Hash{{"cType", Value()}, {"hObject", Value()}}, {}, rc + ".hContent", out);
        // Descends only where normalising kept the content. The object's type is taken from the
        // "cType" of hContent, not from the object's own record.
        if (!celda.Get("hContent").IsNil())
            RevisarObjeto(doc, HashDe(contenido).Get("hObject"), TipoDe(contenido), rc + ".hContent.hObject", out);
    }
}

void RevisarSeccion(TDocument& doc, const Value& seccion, const Hash& normal, bool cabecera, const std::string& ruta,
                    Lista& out) {
    // "cSectionKey" is accepted in the header alone; in other sections it is reported unless the
    // normalised section holds it.
    Revisar(seccion, normal,
            cabecera ? std::vector<std::string_view>{"lShowGrid", "cSectionKey"} : std::vector<std::string_view>{"lShowGrid"},
            ruta, out);
    const Array* lineas = HashDe(seccion).Get("aLines").ArrayPtr();
    const Array* normales = normal.Get("aLines").ArrayPtr();
    if (!lineas || !normales) return;
    for (std::size_t i = 0; i < lineas->size() && i < normales->size(); ++i)
        RevisarLinea(doc, (*lineas)[i], HashDe((*normales)[i]), ruta + ".aLines[" + std::to_string(i) + "]", out);
}

void RevisarTabla(TDocument& doc, const Value& registro, TTable& tabla, const std::string& ruta, Lista& out) {
    // `tabla` must already have loaded `registro`, since its normalised sections are the reference
    // for the raw ones.
    const Hash& secciones = tabla.SeccionesNormalizadas();
    const Hash& h = HashDe(registro);
    if (const Hash* crudas = h.Get("hSections").HashPtr()) {
        for (const Hash::Entry& e : *crudas) {
            if (!secciones.Has(e.key.view())) {
                std::vector<std::string> nombres;
                for (const Hash::Entry& s : secciones) nombres.push_back(s.key.str());
                // An unknown section is reported once, by its name; its contents are skipped
                // because there is nothing to compare them with.
                out.push_back({ruta + ".hSections", e.key.str(), Nearest(e.key.view(), nombres)});
                continue;
            }
            RevisarSeccion(doc, e.value, HashDe(secciones.Get(e.key.view())), e.key.view() == "header",
                           ruta + ".hSections." + e.key.str(), out);
        }
    }
    // hHeader is checked only when hSections brings no header of its own; both are compared with
    // the same normalised header.
    if (!h.Get("hSections").HashPtr() || !HashDe(h.Get("hSections")).Has("header"))
        RevisarSeccion(doc, h.Get("hHeader"), HashDe(secciones.Get("header")), true, ruta + ".hHeader", out);
    Revisar(h.Get("hGroup"), tabla.hGroup, {}, ruta + ".hGroup", out);
}

void RevisarObjeto(TDocument& doc, const Value& registro, const std::string& tipo, const std::string& ruta,
                   Lista& out) {
    if (!registro.IsHash()) return;
    // An unknown type is reported by the loader itself.
    const std::shared_ptr<TObjectBase> objeto = doc.CreateObjectByType(tipo);
    if (!objeto) return;
    // Load has to come before Save, whose result supplies the known keys, and before the table
    // check, which reads the loaded sections and group.
    objeto->Load(registro);
    Revisar(registro, objeto->Save(), TClavesPlantilla::OtrasClaves(tipo), ruta, out);
    if (auto* tabla = dynamic_cast<TTable*>(objeto.get())) RevisarTabla(doc, registro, *tabla, ruta, out);
    // Comes last because RevisarTabla still uses the object's state.
    objeto->End();
}

}  // namespace

std::vector<TClavesPlantilla::ClaveDesconocida> TClavesPlantilla::Desconocidas(const Value& plantilla) {
    Lista out;
    const Hash* h = plantilla.HashPtr();
    if (!h) return out;
    // Serves to create the objects checked further down; the top-level keys are taken from a
    // separate blank document.
    TDocument doc;
    // The run reads the logical document break from the template itself.
    Revisar(plantilla, TDocument().Save(), {"UserVar", "AcumVar", "hLogicalDocumentBreak"}, "", out);
    Revisar(h->Get("hLabelLayout"), TDocument::DefaultLabelLayout(), {}, "hLabelLayout", out);
    const auto revisarCapa = [&out](const Value& capa, const std::string& ruta) {
        // Normalising an empty layer yields the keys a layer can have, whatever this one contains.
        Revisar(capa, TDocument::NormalizeLayer(0, Hash()), {}, ruta, out);
    };
    // Layers may come as a hash or as an array, and the path follows the form used: "hLayers.x"
    // for key x, "hLayers[0]" for the first element.
    if (const Hash* capas = h->Get("hLayers").HashPtr()) {
        for (const Hash::Entry& e : *capas) revisarCapa(e.value, "hLayers." + e.key.str());
    } else if (const Array* lista = h->Get("hLayers").ArrayPtr()) {
        for (std::size_t i = 0; i < lista->size(); ++i) revisarCapa((*lista)[i], "hLayers[" + std::to_string(i) + "]");
    }
    // Variables are checked under both pairs of group names, and the path keeps the one the
    // template used.
    for (const char* grupo : {"hUserVars", "hAcumVars", "UserVar", "AcumVar"}) {
        if (const Hash* vars = h->Get(grupo).HashPtr()) {
            for (const Hash::Entry& e : *vars)
                Revisar(e.value, Hash{{"tipo", Value()}, {"formula", Value()}}, {}, std::string(grupo) + "." + e.key.str(), out);
        }
    }
    Revisar(h->Get("hLogicalDocumentBreak"), Hash{{"cDetailGroup", Value()}, {"aFields", Value()}}, {"cSourceExpression"},
            "hLogicalDocumentBreak", out);
    // Paths grow from here, as in
    // "aObjects[0].hSections.header.aLines[1].aCells[2].hContent.hObject".
    if (const Array* objetos = h->Get("aObjects").ArrayPtr()) {
        for (std::size_t i = 0; i < objetos->size(); ++i)
            RevisarObjeto(doc, (*objetos)[i], TipoDe((*objetos)[i]), "aObjects[" + std::to_string(i) + "]", out);
    }
    return out;
}

}  // namespace qv
