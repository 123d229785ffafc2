// The setting that splits one data stream into several logical documents.
#include "engine/core/TextUtil.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// Expects a name already normalised, since lower case is refused: FECHA_1 passes, while a name
// with a space, a hyphen or an accented letter does not.
bool EsNombreCampoValido(std::string_view nombre) {
    if (nombre.empty()) return false;
    for (char c : nombre) {
        const bool valido = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!valido) return false;
    }
    return true;
}

}  // namespace

// Lifts an earlier disabling as well. Fields that cannot be used leave an empty break instead of
// the previous one.
TQvEngine& TQvEngine::SetLogicalDocumentBreak(const Value& cGrupo, const Value& uCampos) {
    hLogicalDocumentBreak = NormalizeLogicalDocumentBreak(cGrupo, uCampos);
    lLogicalDocumentBreakDisabled = false;
    return *this;
}

TQvEngine& TQvEngine::DisableLogicalDocumentBreak() {
    lLogicalDocumentBreakDisabled = true;
    return *this;
}

// An empty hash means no break: the whole stream is one document.
Hash TQvEngine::NormalizeLogicalDocumentBreak(const Value& cGrupo, const Value& uCampos) {
    const std::string g = NormalizarNombre(cGrupo);
    // A blank group, or the word DOCUMENTO in place of the fields, asks for no break.
    if (g.empty() || NormalizarNombre(uCampos) == "DOCUMENTO") return Hash();
    Array lista;
    if (const Array* a = uCampos.ArrayPtr()) {
        lista = *a;
    } else if (uCampos.IsString()) {
        const std::string_view texto = uCampos.AsStringView();
        std::size_t inicio = 0;
        // Cuts the text at each "+": "A+B" gives A and B, and a text without "+" gives one piece.
        // A trailing "+" adds an empty last piece.
        while (true) {
            const std::size_t mas = texto.find('+', inicio);
            lista.Add(
                Value(texto.substr(inicio, mas == std::string_view::npos ? mas : mas - inicio)));
            if (mas == std::string_view::npos) break;
            inicio = mas + 1;
        }
    } else {
        return Hash();
    }
    Array campos;
    for (const Value& elemento : lista) {
        // Elements that are not strings are skipped, but a string that is not a valid name cancels
        // the whole break below, so the data is not split by only some of the fields asked for.
        if (!elemento.IsString()) continue;
        std::string_view nombre = TrimView(elemento.AsStringView());
        // A qualified reference GROUP.FIELD names the field after the last dot.
        const std::size_t punto = nombre.rfind('.');
        if (punto != std::string_view::npos) nombre = nombre.substr(punto + 1);
        const std::string campo = NormalizarNombre(Value(nombre));
        if (!EsNombreCampoValido(campo)) return Hash();
        // A repeated field counts once and the first order is kept: "A+G.A+B" gives A, B.
        bool repetido = false;
        for (const Value& c : campos) repetido = repetido || c.AsStringView() == campo;
        if (!repetido) campos.Add(Value(campo));
    }
    if (campos.empty()) return Hash();
    return Hash{{"cDetailGroup", g}, {"aFields", campos}};
}

// Takes the break stored in the template. When the break is disabled, or the template holds no
// such hash, the current setting is left untouched.
void TQvEngine::LoadLogicalDocumentBreak(const TPlantilla* oPlantilla) {
    if (lLogicalDocumentBreakDisabled || !oPlantilla) return;
    const Value entrada = oPlantilla->GetData().Get("hLogicalDocumentBreak");
    if (!entrada.IsHash()) return;
    const Value aFields = HGet(entrada, "aFields", Value());
    // A list with elements wins over the source expression; an absent or empty list falls back to
    // that text, which is cut at its "+" signs.
    const bool conLista = aFields.IsArray() && !aFields.ArrayPtr()->empty();
    const Value campos = conLista ? aFields : HGet(entrada, "cSourceExpression", Value(""));
    hLogicalDocumentBreak =
        NormalizeLogicalDocumentBreak(HGet(entrada, "cDetailGroup", Value("ZAFOQUERY")), campos);
}

}  // namespace qv
