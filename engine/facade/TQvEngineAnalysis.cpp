// What the template asks of the data: used variables and ask-strings.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/facade/TAnalizadorPlantilla.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// (spelling, normalised name) of every used variable, by spelling.
std::vector<std::pair<std::string, std::string>> UsadasOrdenadas(const Hash& usadas) {
    std::vector<std::pair<std::string, std::string>> lista;
    lista.reserve(usadas.size());
    for (const Hash::Entry& e : usadas) lista.emplace_back(e.value.AsStr().str(), e.key.str());
    std::sort(lista.begin(), lista.end());
    return lista;
}

}  // namespace

Array TQvEngine::GetVariablesUsadas() const {
    Array out;
    for (const auto& [escritura, nombre] : UsadasOrdenadas(hVariablesUsadas)) out.Add(escritura);
    return out;
}

Array TQvEngine::GetVariablesFaltantes() const {
    Array out;
    for (const auto& [escritura, nombre] : UsadasOrdenadas(hVariablesUsadas)) {
        const std::string clave = NormalizarVariable(Value(escritura));
        if (!hStructVarIndex.Has(clave) && !hStructLineIndex.Has(clave)) out.Add(escritura);
    }
    return out;
}

Hash TQvEngine::GetAskStrings() {
    if (!lAskStringsAnalizados) {
        hAskStrings = Hash();
        if (oPlantillaRuntime) {
            AnalizarAskStringsPlantilla(oPlantillaRuntime->GetData());
        } else {
            const std::unique_ptr<TPlantilla> temporal = CrearPlantilla();
            AnalizarAskStringsPlantilla(temporal->GetData());
        }
        lAskStringsAnalizados = true;
    }
    return hAskStrings.Clone();
}

void TQvEngine::AnalizarVariablesPlantilla(const Hash& hPlantilla) {
    TAnalizadorPlantilla::AnalizarPlantilla(hPlantilla, hVariablesUsadas);
}

void TQvEngine::AnalizarAskStringsPlantilla(const Hash& hPlantilla) {
    TAnalizadorPlantilla::AnalizarAskStringsNodo(hPlantilla, hAskStrings);
}

}  // namespace qv
