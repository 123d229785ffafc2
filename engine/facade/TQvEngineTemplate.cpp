// Template source of the facade: file name or JSON text, and type detection.
#include <string_view>

#include "engine/core/CodePage.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// Keeps the template source, either a file name or JSON text, and turns it into a TPlantilla or
// into plain text. The two setters replace each other's source, and cPlantillaMode tells
// GetPlantillaContent and CrearPlantilla which one to use. Type detection stands apart: it looks
// only at the text it is given, plus the input encoding for QV12, and leaves the stored source
// alone.
constexpr std::string_view kUserSection = "[UserSection]";

}  // namespace

// A new template source invalidates the ask-strings found in the previous one.
void TQvEngine::ResetAskStrings() {
    hAskStrings = Hash();
    lAskStringsAnalizados = false;
}

TQvEngine& TQvEngine::SetPlantillaName(const Value& cNombre) {
    // A value that is not a string leaves an empty name.
    cPlantilla = cNombre.IsString() ? cNombre.AsStr().str() : std::string();
    cPlantillaContent.clear();
    cPlantillaMode = "PlantillaName";
    ResetAskStrings();
    return *this;
}

TQvEngine& TQvEngine::SetPlantillaContent(const Value& cContenido) {
    cPlantilla.clear();
    cPlantillaContent = ExtraerJsonPlantilla(cContenido);
    cPlantillaMode = "PlantillaContent";
    ResetAskStrings();
    return *this;
}

// Designers append a "[UserSection]" block after the JSON; only a marker alone on its
// line cuts the text, so the word inside a string or a longer line is left alone.
std::string TQvEngine::ExtraerJsonPlantilla(const Value& x) {
    if (!x.IsString()) return "";
    const std::string_view s = x.AsStringView();
    std::size_t pos = 0;
    while ((pos = s.find(kUserSection, pos)) != std::string_view::npos) {
        const std::size_t after = pos + kUserSection.size();
        // For a text of {"a":1}, a line break, the marker alone and more lines, the result is
        // {"a":1}: the line breaks before the marker go too.
        const bool startsLine = pos == 0 || s[pos - 1] == '\n';
        const bool endsLine = after == s.size() || s[after] == '\r' || s[after] == '\n';
        if (startsLine && endsLine) {
            std::string_view before = s.substr(0, pos);
            while (!before.empty() && (before.back() == '\r' || before.back() == '\n')) {
                before.remove_suffix(1);
            }
            return std::string(before);
        }
        // The search goes on after a marker that did not count, so a later one on its own line is
        // still found.
        pos = after;
    }
    return std::string(s);
}

// Tries the name as given, then inside the "lbl" directory, so "a.json" may become "lbl/a.json".
// If neither exists the name comes back unchanged, so a result that is not empty does not prove
// there is a file.
std::string TQvEngine::RutaPlantilla(const Value& x) {
    const std::string s = ValueString(x);
    if (s.empty()) return s;
    if (FileExists(s)) return s;
    std::string enLbl = std::string("lbl") + kPathSeparator + s;
    if (FileExists(enLbl)) return enLbl;
    return s;
}

std::string TQvEngine::GetPlantillaContent() const {
    if (cPlantillaMode == "PlantillaContent") return cPlantillaContent;
    const std::string ruta = RutaPlantilla(Value(cPlantilla));
    std::string texto;
    // An empty name, an absent file and a failed read all give an empty text, with no error
    // recorded.
    if (ruta.empty() || !FileExists(ruta) || !ReadWholeFile(ruta, texto)) return "";
    return texto;
}

// Builds a new template on each call and never returns null. A JSON error is left in the
// template's cError, so callers must check the template for errors before using it.
std::unique_ptr<TPlantilla> TQvEngine::CrearPlantilla() const {
    if (cPlantillaMode == "PlantillaContent") {
        auto plantilla = std::make_unique<TPlantilla>();
        plantilla->SetData(Value(TPlantilla::LeerJson(cPlantillaContent, "(contenido)", &plantilla->cError)));
        plantilla->Create();
        return plantilla;
    }
    auto plantilla = std::make_unique<TPlantilla>(Value(cPlantilla));
    plantilla->Create();
    return plantilla;
}

// ---- type detection ----

// Plain ASCII counts as UTF-8: a template written only in ASCII is still a valid
// QVVELGAR template.
bool TQvEngine::IsPlantillaQvVelgar(const Value& cTexto) const {
    // Text that is not valid UTF-8 is refused before the JSON is read.
    if (!cTexto.IsString() || cTexto.AsStr().empty() || !IsValidUtf8(cTexto.AsStringView())) {
        return false;
    }
    const JsonReadResult r = JsonRead(cTexto.AsStringView());
    const Hash* h = r.value.HashPtr();
    if (!h) return false;
    const Value* version = h->Find("cFormatVersion");
    const Value* objetos = h->Find("aObjects");
    // Both marks are needed: a format version that is not blank and an object list that is an
    // array, which may be empty.
    return version && !TrimView(ValueString(*version)).empty() && objetos && objetos->IsArray();
}

bool TQvEngine::IsPlantillaQV12(const Value& cTexto) const {
    if (!cTexto.IsString() || cTexto.AsStr().empty()) return false;
    // Only looked at, never kept: no repair of the text is needed here.
    const Value convertido = cInputEncoding == kEncodingUtf8 ? cTexto : Value(Win1252ToUtf8(cTexto.AsStringView()));
    const std::string_view texto = convertido.AsStringView();
    std::string primera;
    bool descripcion = false, layout = false, unidades = false;
    std::size_t inicio = 0;
    // The "<=" lets the piece after the last line break be read too; the loop ends because inicio
    // then becomes size + 1.
    while (inicio <= texto.size()) {
        std::size_t fin = texto.find('\n', inicio);
        if (fin == std::string_view::npos) fin = texto.size();
        std::string linea;
        for (char c : texto.substr(inicio, fin - inicio)) {
            if (c != '\r') linea.push_back(c);
        }
        linea = Trim(linea);
        // Stays empty over blank lines, so the heading may come after some of them.
        if (primera.empty()) primera = linea;
        descripcion = descripcion || linea == "[Description]";
        layout = layout || linea == "[Layout]";
        // Only this line is compared without regard to case; the section names must match exactly.
        unidades = unidades || UpperCase(linea) == "UNITS=SCM-UNITS";
        inicio = fin + 1;
    }
    // The heading must come first, but the other three lines may be anywhere and in any order.
    return (primera == "[List description]" || primera == "[Label description]") && descripcion &&
           layout && unidades;
}

std::string TQvEngine::GetTipoPlantilla(const Value& cTexto) const {
    if (IsPlantillaQvVelgar(cTexto)) return "QVVELGAR";
    if (IsPlantillaQV12(cTexto)) return "QV12";
    return "DESCONOCIDO";
}

}  // namespace qv
