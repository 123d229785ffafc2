// What the template asks of the data: used variables and ask-strings.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/facade/TAnalizadorPlantilla.h"
#include "engine/core/FileSystem.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// (spelling, normalised name) of every used variable, by spelling.
std::vector<std::pair<std::string, std::string>> UsadasOrdenadas(const Hash& usadas) {
    std::vector<std::pair<std::string, std::string>> lista;
    lista.reserve(usadas.size());
    for (const Hash::Entry& e : usadas) lista.emplace_back(e.value.AsStr().str(), e.key.str());
    // Pairs compare by spelling first, byte by byte, so capitals come before small letters ("Zona"
    // before "alta"); the normalised name only breaks ties.
    std::sort(lista.begin(), lista.end());
    return lista;
}

}  // namespace

Array TQvEngine::GetVariablesUsadas() const {
    Array out;
    for (const auto& [escritura, nombre] : UsadasOrdenadas(hVariablesUsadas)) out.Add(escritura);
    return out;
}

// A used variable counts as received when its key is in either index, that of the plain variables
// or that of the detail columns. The answer carries the template's spelling, not the upper-case
// key, so the host can show it as written.
Array TQvEngine::GetVariablesFaltantes() const {
    Array out;
    // The sample rows of a design preview bring their own fields.
    const bool muestra = UsaDatosMuestra();
    for (const auto& [escritura, nombre] : UsadasOrdenadas(hVariablesUsadas)) {
        const std::string clave = NormalizarVariable(Value(escritura));
        if (muestra && clave.starts_with("LINEAS_FACTURA.")) continue;
        if (!hStructVarIndex.Has(clave) && !hStructLineIndex.Has(clave)) out.Add(escritura);
    }
    return out;
}

// Analyses once and keeps the result until Init clears the flag. Before a job is open there is no
// runtime template, so a temporary one is built from the current source just to be read.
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
    // A copy, so changes the host makes to it do not reach the kept analysis.
    return hAskStrings.Clone();
}

bool TQvEngine::IsUsedVar(const Value& cNombre) const {
    const std::string nombre = NormalizarVariable(cNombre);
    // The empty name is ruled out first, so a text that normalises to nothing is never reported as
    // used.
    return !nombre.empty() && hVariablesUsadas.Has(nombre);
}

bool TQvEngine::HasAskStrings() { return !GetAskStrings().empty(); }

// Answers are filed by prompt, not by key: for a key "K1" whose cPrompt is "Desde", the value goes
// under "Desde", and two keys with the same prompt share the last answer given. A key the template
// does not have is used as its own prompt. An empty key is ignored.
TQvEngine& TQvEngine::SetAskStringValue(const Value& cClave, const Value& uValor) {
    const std::string clave = Trim(ValueString(cClave));
    if (clave.empty()) return *this;
    const Value actuales = hOpcionesRuntime.Get("hAskStringValues");
    Hash respuestas = actuales.IsHash() ? actuales.AsHash() : Hash();
    // Held in a local because `registro` points inside it until the prompt has been read.
    const Hash preguntas = GetAskStrings();
    const Value* registro = preguntas.Find(clave);
    const std::string prompt = registro && registro->IsHash() ? ValueString(registro->HashPtr()->Get("cPrompt")) : clave;
    respuestas.Set(prompt, uValor);
    hOpcionesRuntime.Set("hAskStringValues", respuestas);
    return *this;
}

TQvEngine& TQvEngine::SetAskStringValues(const Value& hValores) {
    // Anything that is not a hash is ignored, with no error.
    if (const Hash* valores = hValores.HashPtr()) {
        for (const Hash::Entry& e : *valores) SetAskStringValue(Value(e.key), e.value);
    }
    return *this;
}

Hash TQvEngine::ValidarDatos() const {
    const Array faltantes = GetVariablesFaltantes();
    std::string mensaje;
    if (!faltantes.empty()) {
        mensaje = "Faltan variables requeridas por la plantilla:";
        for (const Value& v : faltantes) mensaje += kLineEnding + std::string("- ") + ValueString(v);
    }
    return Hash{{"lOk", faltantes.empty()}, {"aVariablesFaltantes", faltantes}, {"cMensaje", mensaje}};
}

Hash TQvEngine::GetLabelPrintLayout() {
    // Declared outside the branch so that the temporary template outlives it: `plantilla` points
    // at it until the end of the method.
    std::unique_ptr<TPlantilla> temporal;
    const TPlantilla* plantilla = oPlantillaRuntime.get();
    if (!plantilla) {
        temporal = CrearPlantilla();
        plantilla = temporal.get();
    }
    if (!plantilla->IsLabelDocument()) {
        return Hash{{"lLabelDocument", false}, {"nPaperWidth", Value::Num(0, 1)}, {"nPaperHeight", Value::Num(0, 1)},
                    {"nCapacity", 0}};
    }
    // The layout as the template stores it, not normalised.
    const Value almacenado = plantilla->GetData().Get("hLabelLayout");
    // Cloned because the keys set below would otherwise be written into the template's own layout.
    // A template that stores none starts from an empty hash.
    Hash out = almacenado.IsHash() ? almacenado.HashPtr()->Clone() : Hash();
    const Hash pagina = plantilla->GetPagina();
    // The capacity of the grid the label loop prints, not of the stored values read with
    // defaults of their own: a template without a layout prints 24 labels a sheet.
    out.Set("lLabelDocument", true)
        .Set("nPaperWidth", pagina.Get("ancho"))
        .Set("nPaperHeight", pagina.Get("alto"))
        .Set("nCapacity", Value::Int(TMotorEjecucion::CapacidadEtiquetas(plantilla->GetLabelLayout())));
    // Only the temporary template is ended; the runtime one still belongs to the open job.
    if (temporal) temporal->End();
    return out;
}

void TQvEngine::AnalizarVariablesPlantilla(const Hash& hPlantilla) {
    TAnalizadorPlantilla::AnalizarPlantilla(hPlantilla, hVariablesUsadas);
}

void TQvEngine::AnalizarAskStringsPlantilla(const Hash& hPlantilla) {
    TAnalizadorPlantilla::AnalizarAskStringsNodo(hPlantilla, hAskStrings, "", oAccesoFicheros);
}

}  // namespace qv
