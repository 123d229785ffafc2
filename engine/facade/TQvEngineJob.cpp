// The job: opening builds the runtime template, closing hands back the job record.
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"

namespace qv {

TQvEngine& TQvEngine::OpenJob(const Value& cNombre) {
    // An empty or missing name keeps the template chosen earlier. ComponerDocumentoLogico counts
    // on this: it sets the template first and then calls OpenJob with no name.
    if (cNombre.IsString() && !cNombre.AsStr().empty()) SetPlantillaName(cNombre);
    if (cPlantillaMode == "PlantillaName") cPlantilla = RutaPlantilla(Value(cPlantilla));
    hVariablesUsadas = Hash();
    hAskStrings = Hash();
    lAskStringsAnalizados = false;
    // A job opened over an earlier one ends that one's template before replacing it.
    if (oPlantillaRuntime) oPlantillaRuntime->End();
    oPlantillaRuntime = CrearPlantilla();
    hLogicalDocumentBreak = Hash();
    // Opening switches the break back on, so DisableLogicalDocumentBreak has an effect only when
    // called after OpenJob.
    lLogicalDocumentBreakDisabled = false;
    LoadLogicalDocumentBreak(oPlantillaRuntime.get());
    AnalizarVariablesPlantilla(oPlantillaRuntime->GetData());
    AnalizarAskStringsPlantilla(oPlantillaRuntime->GetData());
    lAskStringsAnalizados = true;
    ResetBuffersDatos();
    fFuenteDetalle = nullptr;  // a source belongs to the job it fed
    nRegistrosFuente = -1;
    lJobAbierto = true;
    return *this;
}

Hash TQvEngine::CloseJob() {
    // From here the Send methods ignore what they get. The buffers are not emptied; OpenJob or
    // ReleaseInputData does that.
    lJobAbierto = false;
    return Hash{{"cPlantilla", cPlantilla},
                {"aStructVar", aStructVar},
                {"aRegVar", aStructVar.empty() ? Array() : aRegVar},
                {"aDataVarChanges", aDataVarChanges},
                {"aStructLine", aStructLine},
                {"aRegLine", GetRegLine()},
                {"aUsedVar", GetVariablesUsadas()},
                {"aMissingVar", GetVariablesFaltantes()},
                {"hAskStrings", GetAskStrings()},
                {"hOpcionesRuntime", hOpcionesRuntime}};
}

TQvEngine& TQvEngine::ReleaseInputData() {
    return ResetBuffersDatos();
}

TQvEngine& TQvEngine::ResetBuffersDatos() {
    aStructVar = Array();
    // One empty register, the shape AcumularDataVar expects.
    aRegVar = Array{Value(Array())};
    aDataVarChanges = Array();
    // The index hashes hold positions in aStructVar and aStructLine, so they have to be emptied
    // together with them.
    hStructVarIndex = Hash();
    hStructLineIndex = Hash();
    aStructLine = Array();
    aRegLine.Clear();
    // The execution context reads the changes through the run options.
    hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
    return *this;
}

}  // namespace qv
