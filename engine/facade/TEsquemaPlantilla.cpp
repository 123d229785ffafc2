/*
 * Builds the JSON Schema of a report template by making real objects, saving them and reading the
 * keys and default values they write. Each saved key becomes a property schema, and each object
 * type, table section, line and cell becomes a named definition that other parts reach through a
 * $ref. Tables need sample content, because their nested keys show only once a section holds a
 * line with a cell. The Markdown reference is rendered from that same schema, so a change to what
 * the objects save reaches both outputs. Descriptions come from a table of texts or, failing that,
 * from the spelling of the key.
 */
#include "engine/facade/TEsquemaPlantilla.h"

#include <cctype>
#include <map>
#include <memory>
#include <string_view>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/facade/TVerificadorPlantilla.h"
#include "engine/objects/TTable.h"
#include "engine/template/TClavesPlantilla.h"
#include "engine/template/TDocument.h"

namespace qv {
namespace {

// Lives as long as the program, so HashDe can return a reference to it when a value holds no hash.
const Hash kVacio;

// Gives an empty hash for a value of another kind, so callers can look up keys or loop without
// testing first. The result is a reference, not a copy: code that needs the hash after its value
// is gone stores it in a Hash of its own.
const Hash& HashDe(const Value& v) {
    const Hash* h = v.HashPtr();
    return h ? *h : kVacio;
}

// What the keys mean; a key not listed is described from its name.
const std::map<std::string, std::string, std::less<>>& Descripciones() {
    // Built on the first call and kept. The transparent std::less<> lets find take a string_view
    // without building a std::string for each lookup.
    static const std::map<std::string, std::string, std::less<>> d = {
        {"cId", "Identifier of the object, unique in the template; records and warnings name it."},
        {"cName", "Name shown by a designer."},
        {"cType", "Object type."},
        {"nLeft", "Distance from the page's left edge, in mm."},
        {"nTop", "Distance from the page's top edge, in mm."},
        {"nWidth", "Width, in mm."},
        {"nHeight", "Height, in mm."},
        {"lVisible", "Printed at all."},
        {"nLayerId", "Layer the object belongs to (hLayers); a hidden layer hides it."},
        {"nZIndex", "Stacking order: higher is drawn later, on top."},
        {"cBorderColor", "Border colour, #rrggbb."},
        {"nBorderWidth", "Border width, in mm."},
        {"cBackgroundColor", "Background colour, #rrggbb."},
        {"nRounded", "Corner radius, in mm."},
        {"nRotation", "Rotation, in degrees."},
        {"nOpacity", "Opacity from 0 (invisible) to 1."},
        {"cCondition", "Condition: the object prints only where it is true."},
        {"cText", "The text printed, a formula: literal words go in quotes ('Total'), GROUP.FIELD reads data."},
        {"cFormula", "Older spelling of cText."},
        {"nFontSize", "Font size, in points."},
        {"cFontFamily", "Font family, as fontconfig names it (Arial, DejaVu Sans)."},
        {"cTextAlign", "Horizontal alignment of the text."},
        {"cTextVerticalAlign", "Vertical alignment of the text in its box."},
        {"cTextFitMode", "What a text too long for its box does: wraps, is cut, shrinks or is condensed."},
        {"cContent", "Content formula: the barcode's text, or a rich text's markup."},
        {"cBarcodeType", "Symbology."},
        {"lShowText", "Print the human-readable text under a linear barcode."},
        {"cSource", "Picture source, a formula: a file path (relative to the working directory; ProjectPath() + 'logo.png' is beside the template), a data: URI, the bytes or their Base64."},
        {"cSourceType", "\"datos\": the source is data (a URI or bytes), never a file path."},
        {"lKeepRatio", "Keep the picture's aspect ratio."},
        {"cFit", "How the picture fills its box."},
        {"cChartKind", "Chart kind: bar, line, area, pie, donut (points) or crosstab (a cross table)."},
        {"hChartSpec", "Chart formulas (cCategoryFormula, cValueFormula; for crosstab aDefinitions with cRowFormula, "
                       "cColumnFormula, cCellFormula, nRowLevel, nColumnLevel) and drawing settings (cTitle, aColors)."},
        {"hSections", "The table's sections: header, detail, groupHeader, groupFooter, footer."},
        {"hGroup", "Grouping of the detail records: cBreakExpression starts a group where its value changes."},
        {"cHeightMode", "fixed: the table keeps its height; content: it grows with its lines."},
        {"lFooterOnBottom", "Print the table footer at the bottom of the table's box."},
        {"aLines", "The section's lines, printed in order."},
        {"aCells", "The line's cells, left to right."},
        {"hContent", "What the cell prints: {\"cType\": TText, richText, TBarcode or TImage, \"hObject\": its keys}."},
        {"cConditionFormula", "Condition: the line prints only where it is true."},
        {"aResetAcumuladores", "Accumulators set back to zero after this line (a group's subtotal)."},
        {"nPaperWidth", "Paper width, in mm."},
        {"nPaperHeight", "Paper height, in mm."},
        {"cPaperFormat", "A named paper size (a4, letter, ...)."},
        {"cPaperHeightMode", "fixed pages, or one page as tall as its content."},
        {"cDocumentKind", "report, or label for label sheets (hLabelLayout)."},
        {"hLabelLayout", "The label sheet's grid: nRows, nColumns, nLabelWidth, nLabelHeight, margins and gaps in mm."},
        {"hUserVars", "User variables: name -> {\"tipo\", \"formula\"}."},
        {"hAcumVars", "Accumulators: name -> {\"tipo\", \"formula\"}, summed per detail record, read as SUM.name."},
        {"hLayers", "Layers objects belong to, with their visibility."},
        {"aObjects", "The design objects, each with its cType."},
        {"aRichTextRuns", "The styled runs: cExpression (a formula) with lBold, lItalic, cColor, nFontSize..."},
    };
    return d;
}

// A listed text wins over one derived from the name. The formula note at the end can be added to
// either kind.
std::string Descripcion(std::string_view tipo, std::string_view k) {
    const auto& d = Descripciones();
    std::string out;
    if (auto it = d.find(k); it != d.end()) {
        out = it->second;
    } else {
        // "nPaddingTop": "Padding top", with what its prefix says of the value.
        std::string palabras;
        // Starts at 1 to drop the one-letter type prefix. The first letter kept stays as it is,
        // and each later capital becomes a space and a small letter: "cPageBreakCondition" gives
        // "Page break condition".
        for (std::size_t i = 1; i < k.size(); ++i) {
            const char c = k[i];
            if (std::isupper(static_cast<unsigned char>(c)) && i > 1) palabras += ' ';
            palabras += static_cast<char>(i == 1 ? c : std::tolower(static_cast<unsigned char>(c)));
        }
        out = palabras + ".";
        // Needs the n prefix as well as the word, so a key with another prefix that contains
        // "Margin" gets no unit.
        if (k.starts_with("n") && (k.find("Padding") != std::string_view::npos || k.find("Margin") != std::string_view::npos ||
                                   k.find("Gap") != std::string_view::npos || k.find("Offset") != std::string_view::npos))
            out = palabras + ", in mm.";
        // Comes after the unit test and replaces its result, so a key that meets both is described
        // as a formula. "Formula" has 7 letters, so the size test asks for at least one letter
        // between the prefix and that ending; "cFormula", with 8, does not pass.
        if (k.ends_with("Formula") && k.size() > 8) out = palabras + ": a formula whose value replaces the fixed setting.";
    }
    // The keys left out here get no extra note: three by name, and those whose own name already
    // ends in "Formula".
    if (TVerificadorPlantilla::EsClaveFormula(tipo, k) && k != "cText" && k != "cSource" && !k.ends_with("Formula") &&
        k != "cCondition")
        out += " A formula.";
    return out;
}

// The JSON Schema of one key, from the value it has by default.
Hash Propiedad(std::string_view tipo, std::string_view k, const Value& defecto) {
    // The kind of the default decides the type. A nil default sets none, which leaves the key open
    // to a value of any type unless a list of allowed values below narrows it.
    Hash p;
    switch (defecto.kind()) {
        case Kind::String: p.Set("type", "string"); break;
        case Kind::Number: p.Set("type", "number"); break;
        case Kind::Logical: p.Set("type", "boolean"); break;
        case Kind::Hash: p.Set("type", "object"); break;
        case Kind::Array: p.Set("type", "array"); break;
        default: break;
    }
    // A number written as text ("12") is read as one.
    if (defecto.IsNumber()) p.Set("type", Array{"number", "string"});
    // A timestamp's default is the moment the template is made: none is given.
    const bool sello = k.size() > 1 && k[0] == 't' && std::isupper(static_cast<unsigned char>(k[1]));
    // Hashes and arrays get no default here, as their content is described by nested schemas where
    // there is one. The timestamp test wants a capital after the t, so a key such as "title" keeps
    // its default.
    if (!defecto.IsNil() && !defecto.IsHash() && !defecto.IsArray() && !sello) p.Set("default", defecto);
    // A list of allowed values belongs to a pair of object type and key, so the same key can be
    // restricted in one type and free in another.
    for (const TVerificadorPlantilla::ValoresClave& v : TVerificadorPlantilla::ValoresPermitidos()) {
        if (v.cTipo != tipo || v.cClave != k) continue;
        Array valores;
        for (const std::string& a : v.aAceptados) {
            valores.Add(a);
            if (v.lSoloAlfanumericos) continue;
            // Enum values in JSON Schema are compared with regard to case, so the usual spellings
            // are listed one by one: "fixed" also gives "FIXED" and "Fixed". The comparisons below
            // prevent repeats: for "a4" both variants are "A4", which is added once.
            std::string mayus = UpperCase(a), capital = a;
            capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
            if (mayus != a) valores.Add(mayus);
            if (capital != a && capital != mayus) valores.Add(capital);
        }
        if (v.lSoloAlfanumericos) {
            // Entries with this flag skipped the case variants above and get this fixed set of
            // spellings in addition to their accepted values.
            for (const char* extra : {"GS1-128", "Code128", "Ean13", "Ean8", "QrCode", "DataMatrix", "qr"}) valores.Add(extra);
        }
        p.Set("enum", valores);
        // Replaces the type taken from the default, and supplies one where a nil default had set
        // none.
        p.Set("type", "string");
        // Schema validators ignore a keyword they do not know. Referencia reads this one in
        // preference to the enum.
        p.Set("x-allowed", v.cMostrados);  // what the reference lists: the spellings, not every case
    }
    p.Set("description", Descripcion(tipo, k));
    return p;
}

// Makes a closed object schema: with additionalProperties false, a key found neither in guardado
// nor in otras is rejected. A new key must therefore be saved by its object or listed in otras to
// be accepted.
Hash Objeto(std::string_view tipo, const Hash& guardado, bool conTipo, const std::vector<std::string_view>& otras) {
    Hash propiedades;
    for (const Hash::Entry& e : guardado) propiedades.Set(e.key, Propiedad(tipo, e.key.view(), e.value));
    for (std::string_view k : otras) {
        // A key that is also saved keeps the schema made from its default. The others have no
        // default to learn from, so they pass a nil value and usually end up without a type.
        if (!propiedades.Has(k)) {
            Hash p = Propiedad(tipo, k, Value());
            p.Set("description", "Older spelling the loader still reads. " + HashDe(Value(p)).Get("description").AsStr().str());
            propiedades.Set(Str(k), p);
        }
    }
    // Replaces the property made from a saved cType. Fixing the value and requiring the key makes
    // an object match only the aObjects alternative of its own type.
    if (conTipo) propiedades.Set("cType", Hash{{"const", tipo}, {"description", "Object type."}});
    Hash o{{"type", "object"}, {"properties", propiedades}, {"additionalProperties", false}};
    if (conTipo) o.Set("required", Array{"cType"});
    return o;
}

// The name must be stored in $defs with exactly this spelling. It goes into the pointer as it is,
// so it must not contain "/" or "~", which have a meaning of their own in a JSON Pointer.
Hash Ref(const std::string& nombre) {
    return Hash{{"$ref", "#/$defs/" + nombre}};
}

}  // namespace

Hash TEsquemaPlantilla::Esquema() {
    TDocument documento;
    Hash defs;
    Array tipos;
    const std::vector<std::string> nombres = TDocument::TypeNames();
    for (const std::string& t : nombres) {
        // Nothing is loaded into the object before Save, so the values written are the ones a new
        // object starts with.
        const std::shared_ptr<TObjectBase> o = documento.CreateObjectByType(t);
        Hash s = Objeto(t, o->Save(), true, TClavesPlantilla::OtrasClaves(t));
        // The variant for table cells, without a fixed or required cType: in a cell the type
        // stands beside hObject, not inside it.
        Hash contenido = Objeto(t, o->Save(), false, TClavesPlantilla::OtrasClaves(t));
        if (auto* tabla = dynamic_cast<TTable*>(o.get())) {
            // Points into s, so the sets below change the schema in place. Objeto always writes
            // "properties", which is why the result of Find is used without a test.
            Hash& p = *s.Find("properties")->HashPtr();
            Hash secciones;
            // Each section named here needs a "tableSection-" definition, which the loop over
            // nombresSeccion makes further down.
            for (const Hash::Entry& e : tabla->SeccionesNormalizadas())
                secciones.Set(e.key, Ref("tableSection-" + e.key.str()));
            // Takes the place of the plain object property derived from the saved value, so that
            // each section's content is checked too.
            p.Set("hSections", Hash{{"type", "object"},
                                    {"properties", secciones},
                                    {"additionalProperties", false},
                                    {"description", Descripcion(t, "hSections")}});
            p.Set("hHeader", Hash{{"$ref", "#/$defs/tableSection-header"}, {"description", "Older place of the header section."}});
            p.Set("hGroup", Objeto("TTableGroup", tabla->hGroup, false, {}));
        }
        // Comes after the last use of tabla, which points to this same object.
        o->End();
        defs.Set(Str(t), s);
        if (t == "TText" || t == "richText" || t == "TBarcode" || t == "TImage") defs.Set(Str("cell-" + t), contenido);
        tipos.Add(Ref(t));
    }

    // A table's parts, as a table with one line of one cell in each section normalises them
    // (each kind of section has keys of its own).
    TTable tabla;
    // This table serves only to list the section names; the keys of each section are read from a
    // separate table in the loop below.
    tabla.Load(JsonRead(R"({"hSections": {"detail": {"aLines": [{"aCells": [{"hContent": {"cType": "TText",
                           "hObject": {}}}]}]}}})").value);
    const Array nombresSeccion = [&] {
        Array n;
        for (const Hash::Entry& e : tabla.SeccionesNormalizadas()) n.Add(e.key.str());
        return n;
    }();
    // Filled from the first section that yields a cell and then used for the single "tableCell"
    // definition that the lines of all sections refer to.
    Hash celda;
    for (const Value& nombre : nombresSeccion) {
        const std::string n(nombre.AsStringView());
        TTable una;
        // Puts one line with one text cell in section n alone. The name is joined to the JSON text
        // unescaped, so section names must be plain words.
        una.Load(JsonRead(R"({"hSections": {")" + n + R"(": {"aLines": [{"aCells": [{"hContent": {"cType": "TText",
                             "hObject": {}}}]}]}}})").value);
        const Hash seccion = HashDe(una.SeccionesNormalizadas().Get(n));
        // If the section comes back without lines or cells, empty values stand in, and the
        // definitions are still made with the keys added by hand, so no $ref is left without a
        // target.
        const Array lineas = seccion.Get("aLines").IsArray() ? seccion.Get("aLines").AsArray() : Array();
        const Hash linea = lineas.empty() ? Hash() : HashDe(lineas[0]);
        const Array celdas = linea.Get("aCells").IsArray() ? linea.Get("aCells").AsArray() : Array();
        if (celda.empty() && !celdas.empty()) celda = HashDe(celdas[0]);
        // These extra keys are accepted although they are not saved; cSectionKey is accepted in
        // the header only.
        Hash s = Objeto("tableSection", seccion, false,
                        n == "header" ? std::vector<std::string_view>{"lShowGrid", "cSectionKey"}
                                      : std::vector<std::string_view>{"lShowGrid"});
        // Replaces the untyped array with one whose items follow the line definition of this same
        // section.
        s.Find("properties")->HashPtr()->Set("aLines", Hash{{"type", "array"}, {"items", Ref("tableLine-" + n)},
                                                            {"description", Descripcion("", "aLines")}});
        defs.Set(Str("tableSection-" + n), s);
        Hash l = Objeto("tableLine", linea, false, {"cPageBreakCondition"});
        Hash& pl = *l.Find("properties")->HashPtr();
        for (const char* sub : {"hBackground", "hBorder", "hPadding", "hReservedSpace", "hZebraPattern"}) {
            // A nested hash is described key by key only when the sample line has it; otherwise
            // the line's schema stays as Objeto made it.
            if (linea.Has(sub)) pl.Set(sub, Objeto(sub, HashDe(linea.Get(sub)), false, {}));
        }
        pl.Set("aCells", Hash{{"type", "array"}, {"items", Ref("tableCell")}, {"description", Descripcion("", "aCells")}});
        defs.Set(Str("tableLine-" + n), l);
        una.End();
    }
    // Must follow the loop, since celda is still empty before it.
    Hash c = Objeto("tableCell", celda, false, {});
    Hash& pc = *c.Find("properties")->HashPtr();
    for (const char* sub : {"hBackground", "hBorder"}) {
        if (celda.Has(sub)) pc.Set(sub, Objeto(sub, HashDe(celda.Get(sub)), false, {}));
    }
    Array contenidos;
    for (const char* t : {"TText", "richText", "TBarcode", "TImage"}) contenidos.Add(Ref(std::string("cell-") + t));
    // hObject is accepted when it fits at least one of the four cell definitions, which were
    // stored while going through the object types.
    pc.Set("hContent",
           Hash{{"type", "object"},
                {"properties", Hash{{"cType", Hash{{"enum", Array{"TText", "richText", "TBarcode", "TImage"}}}},
                                    {"hObject", Hash{{"anyOf", contenidos}}}}},
                {"additionalProperties", false},
                {"description", Descripcion("", "hContent")}});
    defs.Set("tableCell", c);
    tabla.End();

    // The document: the keys it saves; others (metadata of a designer) are kept, not read.
    documento.Load(Value(Hash()));
    Hash propiedades;
    for (const Hash::Entry& e : documento.Save()) {
        // Left out because its schema is not taken from a default but set below, as a list whose
        // items each match one of the object types.
        if (e.key.view() == "aObjects") continue;
        propiedades.Set(e.key, Propiedad("document", e.key.view(), e.value));
    }
    propiedades.Set("aObjects", Hash{{"type", "array"}, {"items", Hash{{"anyOf", tipos}}},
                                     {"description", Descripcion("", "aObjects")}});
    documento.End();
    // Unlike the nested objects, the top level does not set additionalProperties, so keys it does
    // not list still pass.
    return Hash{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                {"$id", "https://qvengine.invalid/template.schema.json"},
                {"title", "qvengine report template"},
                {"type", "object"},
                {"properties", propiedades},
                {"$defs", defs}};
}

std::string TEsquemaPlantilla::Referencia() {
    const Hash esquema = Esquema();
    std::string out =
        "# Template reference\n\nGenerated by `qvreport schema --markdown` from the engine's own objects; "
        "`qvreport schema` gives the same as a JSON Schema. Sizes and positions are in mm, font sizes in points. "
        "Keys that hold formulas take expressions: literal text goes in quotes ('Total'), GROUP.FIELD reads data.\n";
    // Writes one Markdown table, with a row for each direct property of s. Nested objects are not
    // opened; a reader finds those that have a definition in a table of their own.
    const auto tabla = [&out](const std::string& titulo, const Hash& s) {
        out += "\n## " + titulo + "\n\n| Key | Type | Default | Allowed | Description |\n|---|---|---|---|---|\n";
        for (const Hash::Entry& e : HashDe(s.Get("properties"))) {
            const Hash& p = HashDe(e.value);
            // The only list of types the schema uses is number or string, so an array is shown as
            // "number". A property that is just a $ref points to an object definition.
            std::string tipo = p.Get("type").IsString() ? p.Get("type").AsStr().str()
                               : p.Get("type").IsArray() ? "number"
                               : p.Has("$ref")           ? "object"
                                                         : "";
            // Written as JSON, so an empty text shows as a pair of quotes and can be told from a
            // key without a default, whose column stays blank.
            std::string defecto = p.Has("default") ? JsonWrite(p.Get("default")) : "";
            std::string permitidos;
            if (p.Get("x-allowed").IsString()) {
                // The short list comes first, because the enum repeats the values in several
                // cases. A const, such as an object's cType, is shown as its single allowed value.
                permitidos = p.Get("x-allowed").AsStr().str();
            } else if (const Array* v = p.Get("enum").ArrayPtr()) {
                for (const Value& x : *v) permitidos += (permitidos.empty() ? "" : ", ") + std::string(x.AsStringView());
            } else if (p.Has("const")) {
                permitidos = JsonWrite(p.Get("const"));
            }
            std::string descripcion = p.Get("description").IsString() ? p.Get("description").AsStr().str() : "";
            for (std::string* t : {&defecto, &permitidos, &descripcion}) {
                for (std::size_t i; (i = t->find('|')) != std::string::npos;) t->replace(i, 1, "\\u007c");
            }
            out += "| `" + e.key.str() + "` | " + tipo + " | " + (defecto.empty() ? "" : "`" + defecto + "`") + " | " +
                   permitidos + " | " + descripcion + " |\n";
        }
    };
    tabla("Template (the document)", esquema);
    for (const Hash::Entry& e : HashDe(esquema.Get("$defs"))) {
        // The cell variants have the same keys as the object types they come from, so their tables
        // would only repeat rows.
        if (e.key.view().starts_with("cell-")) continue;
        tabla(e.key.str(), HashDe(e.value));
    }
    return out;
}

}  // namespace qv
