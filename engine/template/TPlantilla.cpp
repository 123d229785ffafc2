/*
 * Brings a template from a file or from a given hash to a loaded TDocument, and hands out its
 * page, objects, variables and label layout. The path or the data must be set before Create; the
 * getters read the document it built and answer with defaults or empty values while there is none.
 * A file that cannot be read or parsed leaves its reason in cError and still yields a document,
 * made from an empty template.
 */
#include "engine/template/TPlantilla.h"

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {

TPlantilla& TPlantilla::Init(const Value& ruta) {
    cRuta = ruta.IsString() ? ruta.AsStr().str() : "";
    hPlantilla = Hash();
    oDocumento.reset();
    cError.clear();
    return *this;
}

TPlantilla& TPlantilla::SetRuta(const Value& ruta) {
    cRuta = ruta.IsString() ? ruta.AsStr().str() : "";
    return *this;
}

// Counts only while cRuta is empty: with a path set, Create reads the file over this hash.
TPlantilla& TPlantilla::SetData(const Value& plantilla) {
    hPlantilla = plantilla.IsHash() ? plantilla.AsHash() : Hash();
    return *this;
}

TPlantilla& TPlantilla::Create() {
    if (!cRuta.empty()) {
        cError.clear();
        hPlantilla = CargarJson(Value(cRuta), &cError);
    }
    // The old document stays in place until the new one is loaded, so an exception on the way does
    // not leave the template without one.
    auto documento = std::make_unique<TDocument>();
    documento->Create().Load(NormalizarDocumento(hPlantilla));
    oDocumento = std::move(documento);
    return *this;
}

void TPlantilla::End() {
    if (oDocumento) oDocumento->End();
    hPlantilla = Hash();
    oDocumento.reset();
    cRuta.clear();
    cError.clear();
}

const std::vector<std::string>& TPlantilla::GetAvisos() const {
    // Static because the getter returns a reference, which must outlive the call when there is no
    // document. A reference into a document lasts only until the next Create, Init or End.
    static const std::vector<std::string> kNinguno;
    return oDocumento ? oDocumento->aAvisos : kNinguno;
}

Hash TPlantilla::GetPagina() const {
    if (!oDocumento) {
        return Hash{{"ancho", Value::Num(210.0, 1)},
                    {"alto", Value::Num(297.0, 1)},
                    {"modoAlto", "fixed"},
                    {"altoDiseno", Value::Num(250.0, 1)},
                    {"margenInferiorContinuo", Value::Num(5.0, 1)},
                    {"unidad", "mm"}};
    }
    return Hash{{"ancho", oDocumento->nPaperWidth},
                {"alto", oDocumento->nPaperHeight},
                {"modoAlto", oDocumento->cPaperHeightMode},
                {"altoDiseno", oDocumento->nDesignHeight},
                {"margenInferiorContinuo", oDocumento->nContinuousBottomMargin},
                {"unidad", "mm"}};
}

const TDocument::ObjectList& TPlantilla::GetObjetos() const {
    static const TDocument::ObjectList kNinguno;
    return oDocumento ? oDocumento->aObjects : kNinguno;
}

Hash TPlantilla::GetUserVars() const {
    return oDocumento ? oDocumento->hUserVars : Hash();
}

Hash TPlantilla::GetAcumVars() const {
    return oDocumento ? oDocumento->hAcumVars : Hash();
}

bool TPlantilla::IsLabelDocument() const {
    return oDocumento && oDocumento->IsLabelDocument();
}

Hash TPlantilla::GetLabelLayout() const {
    // Normalised again because hLabelLayout is a public field that can change after Load.
    return oDocumento ? TDocument::NormalizeLabelLayout(oDocumento->hLabelLayout)
                      : TDocument::DefaultLabelLayout();
}

Hash TPlantilla::CargarJson(const Value& ruta, std::string* error) {
    const std::string path = ValueString(ruta);
    std::string content, motivo;
    // An empty path is no error: it gives an empty template and leaves `error` as it was.
    if (path.empty()) return Hash();
    if (!ReadWholeFile(path, content, &motivo)) {
        if (error) *error = "No se puede leer la plantilla: " + motivo;
        return Hash();
    }
    return LeerJson(content, path, error);
}

Hash TPlantilla::LeerJson(std::string_view texto, std::string_view nombre, std::string* error) {
    const auto fallo = [&](const std::string& motivo) {
        if (error) *error = "La plantilla " + std::string(nombre) + motivo;
        return Hash();
    };
    if (TrimView(texto).empty()) return fallo(" esta vacia");
    JsonReadResult leido = JsonRead(texto);
    if (!leido.ok) return fallo(" no es JSON valido: " + leido.error.Describe());
    if (!leido.value.IsHash()) return fallo(" no es un objeto JSON");
    return leido.value.AsHash();
}

Hash TPlantilla::NormalizarDocumento(const Value& plantilla) {
    const Hash empty;
    const Hash& h = plantilla.HashPtr() ? *plantilla.HashPtr() : empty;
    // An "aObjects" list marks the form TDocument loads, which passes unchanged. Any other hash is
    // rebuilt from "nombre", "pagina" and "objetos", and its remaining keys are not carried over.
    if (h.Get("aObjects").IsArray()) return h;

    const Value& pagina = h.Get("pagina");
    Array objetos;
    if (const Array* elementos = h.Get("objetos").ArrayPtr()) {
        for (const Value& e : *elementos) {
            if (!e.IsHash()) continue;
            const Value id = HGet(e, "id", "");
            // The name falls back to the id, and a type other than "TRectangle" becomes "TText":
            // an element with id "a", type "TLine" and no name gives a text object named "a".
            objetos.Add(Hash{
                {"cId", ValueString(id)},
                {"cName", ValueString(HGet(e, "nombre", id))},
                {"cType",
                 ValueString(HGet(e, "tipo", "")) == "TRectangle" ? "TRectangle" : "TText"},
                {"nLeft", ValueNumber(HGet(e, "x", 0))},
                {"nTop", ValueNumber(HGet(e, "y", 0))},
                {"nWidth", ValueNumber(HGet(e, "ancho", 0))},
                {"nHeight", ValueNumber(HGet(e, "alto", 0))},
                {"cText", ValueString(HGet(e, "valor", ""))},
                {"cCondition", ValueString(HGet(e, "condicion", ""))},
            });
        }
    }
    // No format or orientation is set, so Load infers both from the size: 80 by 200 becomes
    // "ticket-80", portrait.
    return Hash{
        {"cType", "TDocument"},
        {"cFormatVersion", "1.0"},
        {"cTemplateName", ValueString(HGet(plantilla, "nombre", "Documento"))},
        {"nPaperWidth", ValueNumber(HGet(pagina, "ancho", 210))},
        {"nPaperHeight", ValueNumber(HGet(pagina, "alto", 297))},
        {"aObjects", objetos},
    };
}

std::string TPlantilla::ValueString(const Value& value) {
    return ValueToText(value);
}

Number TPlantilla::ValueNumber(const Value& value) {
    return ValueToNumber(value);
}

}  // namespace qv
