/*
 * Puts the engine in its starting state, ends what it holds, and turns the host's names, encodings
 * and text into the forms the engine works with. The constructor and End both go through Init, so
 * the defaults are set in one place. The encoding setters accept names through NormalizarEncoding
 * and store its canonical spelling, which ConvertirEntradaUtf8 later compares to decide how
 * incoming text becomes UTF-8. The diagnostics start from hashes that already hold their keys.
 * Print and Export only answer that they are not implemented.
 */
#include "engine/facade/TQvEngine.h"

#include <algorithm>

#include "engine/core/BuildInfo.h"
#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TAnalizadorPlantilla.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

Value Milliseconds0() {
    return Value::Num(0.0, 1);
}

}  // namespace

TQvEngine::TQvEngine(const Value& cPlantilla) {
    Init(cPlantilla);
}

// Defined here because the header only forward-declares TPlantilla, and deleting it through
// unique_ptr needs the complete type. Unlike End, it does not end a document the host still holds.
TQvEngine::~TQvEngine() = default;

TQvEngine& TQvEngine::Init(const Value& cPlantilla) {
    SetEncodingWIN();
    SetPlantillaName(cPlantilla);
    lJobAbierto = false;
    cLastError.clear();
    // Hashes are replaced by new ones instead of being emptied, so one already handed to the host
    // keeps its content.
    hOpcionesRuntime = Hash();
    hVariablesUsadas = Hash();
    hAskStrings = Hash();
    lAskStringsAnalizados = false;
    lInputDiagnostics = false;
    hInputDiagnostics = InputDiagnosticsIniciales();
    oMedidasEntrada = MedidasEntrada();
    hPaginationDiagnostics = PaginationDiagnosticsIniciales();
    hPerformanceDiagnostics = PerformanceDiagnosticsIniciales("not-started");
    // A template or document held here was ended by End or handed to the host.
    oPlantillaRuntime.reset();
    oDocumento.reset();
    bProgressCallback = Value();
    hLogicalDocumentBreak = Hash();
    lLogicalDocumentBreakDisabled = false;
    ResetProgress();
    ResetBuffersDatos();
    return *this;
}

// Init only drops the pointers, so the document and the template have to be ended before it runs.
// Afterwards both are null, which makes a second call harmless to them.
void TQvEngine::End() {
    EndDocumento();
    if (oPlantillaRuntime) oPlantillaRuntime->End();
    Init(Value(""));
}

// Ending the engine empties the document it returned, pages and spool files alike,
// so the host reads it first.
void TQvEngine::EndDocumento() {
    if (oDocumento) oDocumento->End();
    oDocumento.reset();
}

// The total is the records held plus those a source announces: 40 held and 100 announced give 140.
// An unknown count of -1 adds 0, and without a source function the announced number is ignored.
void TQvEngine::ResetProgress() {
    lCanceled = false;
    lProgressDefinitive = true;
    lProgressNotified = false;
    nProgressLine = 0;
    // Records still to come from a source count as the run's own.
    nProgressTotal = static_cast<std::int64_t>(aRegLine.size()) +
                     (fFuenteDetalle ? std::max<std::int64_t>(0, nRegistrosFuente) : 0);
    nProgressPages = 0;
    nProgressLastTime = 0.0;
}

// Builds a new hash on each call, because the counters are added to in place and must not be
// shared between engines.
Hash TQvEngine::InputDiagnosticsIniciales() {
    return Hash{{"nNormalizeMs", Milliseconds0()},
                {"nAccumulateMs", Milliseconds0()},
                {"nRecords", 0},
                {"nValues", 0},
                {"nInvalidUtf8", 0}};
}

Hash TQvEngine::PaginationDiagnosticsIniciales() {
    return Hash{{"nTotalDataLines", 0},
                {"nLastDataLine", 0},
                {"nPages", 0},
                {"cTerminationReason", "not-started"},
                {"lLastPageSplit", false},
                {"nLastPageSplitPages", 0}};
}

// The time and count keys exist from the start, so a host that asks before a run finds zeros under
// them; cMode tells that state apart from a run that measured nothing.
Hash TQvEngine::PerformanceDiagnosticsIniciales(std::string_view cMode) {
    Hash h{{"cMode", cMode}};
    for (const char* key : {"nValidateMs", "nTemplateMs", "nMeasurementMs", "nDefinitiveMs",
                            "nPageEngineMs", "nPageCompositionMs", "nPageReflowMs",
                            "nPagePaginationMs", "nPageOverheadMs", "nSelectiveFinalizeMs"}) {
        h.Set(key, Milliseconds0());
    }
    h.Set("nPageExecutions", 0);
    for (const char* key :
         {"nTableSetupMs", "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs",
          "nTableRenderLinesMs", "nTableCellContentMs", "nTableAccumulateMs"}) {
        h.Set(key, Milliseconds0());
    }
    h.Set("nTableRecordsExamined", 0);
    h.Set("nTotalMs", Milliseconds0());
    return h;
}

// ---- value conversions ----

Value TQvEngine::HGet(const Value& h, std::string_view key, const Value& def) {
    // The qualification is needed: a plain HGet would find this member first and call itself
    // without end.
    return qv::HGet(h, key, def);
}

std::string TQvEngine::ValueString(const Value& v) {
    return ValueToText(v, DateForm::Serial);
}

std::string TQvEngine::NormalizarNombre(const Value& v) {
    return UpperCase(TrimView(ValueString(v)));
}

std::string TQvEngine::NormalizarVariableGrupoCampo(const Value& g, const Value& f) {
    return ClaveGrupoCampo(NormalizarNombre(g), ValueString(f));
}

// Trims and uppercases the field only; the group is used as it comes. With group CLIENTE and field
// " nombre " the key is CLIENTE.NOMBRE, while a group passed as "cliente" would keep its lowercase
// and give a different key. An empty group or a blank field gives an empty key, never a lone dot.
std::string TQvEngine::ClaveGrupoCampo(const std::string& g, std::string_view f) {
    std::string campo = UpperCase(TrimView(f));
    if (g.empty() || campo.empty()) return "";
    return g + "." + campo;
}

std::string TQvEngine::NormalizarVariable(const Value& v) {
    return TAnalizadorPlantilla::NormalizarVariable(v);
}

// Underscores become hyphens before the comparison, so " utf_8 " is accepted as UTF-8 and
// "windows_1252" as WINDOWS-1252. An empty result means the name is not supported, and the setters
// rely on that.
std::string TQvEngine::NormalizarEncoding(const Value& v) {
    std::string s = Trim(ValueString(v));
    std::replace(s.begin(), s.end(), '_', '-');
    s = UpperCase(s);
    if (s == "WIN" || s == "WINDOWS-1252" || s == "CP1252") return kEncodingWin;
    if (s == "UTF8" || s == "UTF-8") return kEncodingUtf8;
    return "";
}

// Values that are not text pass through untouched. The encoding in force at the time of the call
// decides, so it has to be set before the data is sent. In Windows-1252 mode text is converted
// without first testing whether it is already UTF-8, so UTF-8 text sent in that mode has its
// multibyte characters converted byte by byte.
Value TQvEngine::ConvertirEntradaUtf8(const Value& v) {
    if (!v.IsString()) return v;
    if (cInputEncoding != kEncodingUtf8) return Value(Win1252ToUtf8(v.AsStringView()));
    if (IsValidUtf8(v.AsStringView())) return v;
    // Bytes that are not UTF-8 would reach the document and every output as they are.
    std::int64_t reemplazos = 0;
    std::string reparado = RepararUtf8(v.AsStringView(), &reemplazos);
    // Adds up over calls: two texts with 2 and 3 replacements leave 5.
    HashAddNumber(hInputDiagnostics, "nInvalidUtf8", Number::Int(reemplazos));
    return Value(std::move(reparado));
}

// ---- encodings ----

TQvEngine& TQvEngine::SetEncodingWIN() {
    cInputEncoding = kEncodingWin;
    cOutputEncoding = kEncodingWin;
    cEncodingError.clear();
    return *this;
}

TQvEngine& TQvEngine::SetEncodingUTF8() {
    cInputEncoding = kEncodingUtf8;
    cOutputEncoding = kEncodingUtf8;
    cEncodingError.clear();
    return *this;
}

TQvEngine* TQvEngine::SetEncoding(const Value& cIn, const Value& cOut) {
    const std::string in = NormalizarEncoding(cIn);
    const std::string out = NormalizarEncoding(cOut);
    // Both names are checked before either is stored, so "UTF8" with an unsupported output name
    // leaves the two encodings as they were.
    if (in.empty() || out.empty()) {
        cEncodingError = "Codificacion no admitida. Use WINDOWS-1252, CP1252, WIN, UTF-8 o UTF8.";
        return nullptr;
    }
    cInputEncoding = in;
    cOutputEncoding = out;
    cEncodingError.clear();
    return this;
}

TQvEngine* TQvEngine::SetInputEncoding(const Value& cEncoding) {
    return SetUnaCodificacion(cInputEncoding, cEncoding, "Codificacion de entrada no admitida: ");
}

TQvEngine* TQvEngine::SetOutputEncoding(const Value& cEncoding) {
    return SetUnaCodificacion(cOutputEncoding, cEncoding, "Codificacion de salida no admitida: ");
}

// `destino` is the engine's input or output encoding member, written only when the name is
// supported. On failure the rejected text follows the prefix in cEncodingError and the result is
// null, so a caller that chains calls must test it first. A later success clears the error.
TQvEngine* TQvEngine::SetUnaCodificacion(std::string& destino, const Value& cEncoding,
                                         std::string_view cPrefijoError) {
    const std::string enc = NormalizarEncoding(cEncoding);
    if (enc.empty()) {
        cEncodingError = std::string(cPrefijoError) + ValueString(cEncoding);
        return nullptr;
    }
    destino = enc;
    cEncodingError.clear();
    return this;
}

// ---- status answers ----

Hash TQvEngine::Print() const {
    return Hash{{"lOk", false},
                {"cEstado", "no_implementado"},
                {"cMensaje", "La impresion del Runtime se implementara en una fase posterior."}};
}

// The format is echoed back only when it is text; any other type becomes an empty text, so
// cFormato in the answer is always a string.
Hash TQvEngine::Export(const Value& cFormato) const {
    return Hash{{"lOk", false},
                {"cEstado", "no_implementado"},
                {"cFormato", cFormato.IsString() ? cFormato : Value("")},
                {"cMensaje", "La exportacion del Runtime se implementara en una fase posterior."}};
}

std::string TQvEngine::GetBuildId() const {
    return kEngineBuildId;
}

}  // namespace qv
