// Building blocks of a run: execution-mode tests, runtime records, the run's connector.
#include <algorithm>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TGeneradorPaginas.h"
#include "engine/facade/TAnalizadorPlantilla.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

bool Contiene(const std::string& s, std::initializer_list<std::string_view> palabras) {
    for (std::string_view p : palabras) {
        if (s.find(p) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool TQvEngine::ContieneFuncionPaginacionPrevia(const Value& v) {
    return TGeneradorPaginas::ContieneFuncionPaginacion(v);
}

bool TQvEngine::PermiteFinalizacionSelectiva(const Value& v, std::string_view cClave) {
    if (const Hash* h = v.HashPtr()) {
        return std::all_of(h->begin(), h->end(),
                           [](const Hash::Entry& e) { return PermiteFinalizacionSelectiva(e.value, e.key.view()); });
    }
    if (const Array* a = v.ArrayPtr()) {
        return std::all_of(a->begin(), a->end(), [cClave](const Value& e) { return PermiteFinalizacionSelectiva(e, cClave); });
    }
    if (!v.IsString() || !TGeneradorPaginas::TextoUsaTotalPaginas(v.AsStringView())) return true;
    const std::string clave = LowerCase(TrimView(cClave));
    if (clave == "ctext") return true;  // texts are rewritten once all pages exist
    if (clave == "cpagebreakcondition" || clave == "formula" || clave == "cconditionformula") {
        // Only the last-page test is answered by re-running the last page.
        const std::string s = TGeneradorPaginas::Compacto(v.AsStringView());
        return s.find("lastpage(") != std::string::npos &&
               !Contiene(s, {"pages(", "totalpages(", "pageby(", "totalpagesby(", "lastpageby("});
    }
    // Other formula fields are evaluated while pages are made, except page-break conditions.
    return TAnalizadorPlantilla::EsClaveExpresion(clave) && !StartsWith(clave, "cpagebreakcondition");
}

Array TQvEngine::RegistrosDetalleRuntime(std::size_t nMaximo) const {
    return TGeneradorPaginas::RegistrosDetalle(TDatosRun{aStructVar, aRegVar, aStructLine, &aRegLine}, nMaximo);
}

std::int64_t TQvEngine::IndiceRegistroRender(std::string_view id) {
    return TGeneradorPaginas::IndiceRegistroRender(id);
}

}  // namespace qv
