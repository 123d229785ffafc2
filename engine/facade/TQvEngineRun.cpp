// Building blocks of a run: execution-mode tests, runtime records, the run's connector.
#include <algorithm>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/facade/TAnalizadorPlantilla.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

// Lower-cased with every blank removed, as page-count functions are looked for.
std::string Compacto(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (!IsBlank(c)) out.push_back(c);
    }
    return LowerCase(out);
}

bool Contiene(const std::string& s, std::initializer_list<std::string_view> palabras) {
    for (std::string_view p : palabras) {
        if (s.find(p) != std::string::npos) return true;
    }
    return false;
}

bool TextoConFuncionTotal(std::string_view s) {
    return Contiene(Compacto(s), {"pages(", "totalpages(", "lastpage(", "pageby(", "totalpagesby(", "lastpageby("});
}

}  // namespace

bool TQvEngine::ContieneFuncionPaginacionPrevia(const Value& v) {
    if (const Hash* h = v.HashPtr()) {
        return std::any_of(h->begin(), h->end(), [](const Hash::Entry& e) { return ContieneFuncionPaginacionPrevia(e.value); });
    }
    if (const Array* a = v.ArrayPtr()) {
        return std::any_of(a->begin(), a->end(), [](const Value& e) { return ContieneFuncionPaginacionPrevia(e); });
    }
    return v.IsString() && TextoConFuncionTotal(v.AsStringView());
}

bool TQvEngine::PermiteFinalizacionSelectiva(const Value& v, std::string_view cClave) {
    if (const Hash* h = v.HashPtr()) {
        return std::all_of(h->begin(), h->end(),
                           [](const Hash::Entry& e) { return PermiteFinalizacionSelectiva(e.value, e.key.view()); });
    }
    if (const Array* a = v.ArrayPtr()) {
        return std::all_of(a->begin(), a->end(), [cClave](const Value& e) { return PermiteFinalizacionSelectiva(e, cClave); });
    }
    if (!v.IsString() || !TextoConFuncionTotal(v.AsStringView())) return true;
    const std::string clave = LowerCase(TrimView(cClave));
    if (clave == "ctext") return true;  // texts are rewritten once all pages exist
    if (clave == "cpagebreakcondition" || clave == "formula" || clave == "cconditionformula") {
        // Only the last-page test is answered by re-running the last page.
        const std::string s = Compacto(v.AsStringView());
        return s.find("lastpage(") != std::string::npos &&
               !Contiene(s, {"pages(", "totalpages(", "pageby(", "totalpagesby(", "lastpageby("});
    }
    // Other formula fields are evaluated while pages are made, except page-break conditions.
    return TAnalizadorPlantilla::EsClaveExpresion(clave) && !StartsWith(clave, "cpagebreakcondition");
}

Array TQvEngine::RegistrosDetalleRuntime() const {
    // Keys once: "GROUP.name" of every column, the name as it was sent.
    std::vector<Str> claves;
    claves.reserve(aStructLine.size());
    for (const Value& campo : aStructLine) {
        claves.emplace_back(UpperCase(ValueString(HGet(campo, "grupo", Value("")))) + "." +
                            ValueString(HGet(campo, "nombre", Value(""))));
    }
    Array out;
    out.reserve(aRegLine.size());
    for (const Value& fila : aRegLine) {
        const Array* valores = fila.ArrayPtr();
        Hash registro;
        registro.reserve(claves.size());
        for (std::size_t i = 0; i < claves.size(); ++i) {
            registro.Set(claves[i], valores && i < valores->size() ? (*valores)[i] : Value());
        }
        out.Add(registro);
    }
    return out;
}

std::shared_ptr<TConectorDatosReg> TQvEngine::CrearConector(const Value& registros) const {
    auto conector = std::make_shared<TConectorDatosReg>();
    conector->Create();
    if (!aStructVar.empty()) conector->SendDataVar(Value(aStructVar), Value(aRegVar));
    if (!aStructLine.empty()) conector->SendDataLine(Value(aStructLine), registros.IsArray() ? registros : Value(aRegLine));
    return conector;
}

}  // namespace qv
