// Data intake: variables and detail records normalised into the column-aligned buffers.
#include <algorithm>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/CodePage.h"
#include "engine/core/Number.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/facade/TQvEngine.h"

namespace qv {

namespace {

// Field names arrive with or without accents depending on the host's editor; the
// accented vowels (UTF-8, lead byte 0xC3) become plain letters so both spell alike.
std::string PlegarAcentos(std::string_view s) {
    // Only the pairs listed are folded. Any other 0xC3 sequence, such as C3 B1, leaves plano at 0
    // and both its bytes are copied as they are. "Período" holds C3 AD, so it comes out as
    // "Periodo", one byte shorter. The result can't be longer than the input, so the reserve is
    // enough.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xC3 && i + 1 < s.size()) {
            char plano = 0;
            switch (static_cast<unsigned char>(s[i + 1])) {
                case 0xA1:
                    plano = 'a';
                    break;
                case 0xA9:
                    plano = 'e';
                    break;
                case 0xAD:
                    plano = 'i';
                    break;
                case 0xB3:
                    plano = 'o';
                    break;
                case 0xBA:
                    plano = 'u';
                    break;
                case 0x81:
                    plano = 'A';
                    break;
                case 0x89:
                    plano = 'E';
                    break;
                case 0x8D:
                    plano = 'I';
                    break;
                case 0x93:
                    plano = 'O';
                    break;
                case 0x9A:
                    plano = 'U';
                    break;
                case 0xBC:
                    plano = 'u';
                    break;
                case 0x9C:
                    plano = 'U';
                    break;
                default:
                    break;
            }
            if (plano) {
                out.push_back(plano);
                // Steps over the second byte of the pair; the loop's own increment steps over the
                // lead byte.
                ++i;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// 1-based position stored in an index hash, as a 0-based slot.
std::size_t Slot(const Value& posicion) {
    // Position 3 gives slot 2. Zero or less gives slot 0, since subtracting from it and casting to
    // an unsigned type would give a huge index.
    const std::int64_t p = posicion.AsNumber().Trunc();
    return p > 0 ? static_cast<std::size_t>(p - 1) : 0;
}

void PonerEnSlot(Array& registro, std::size_t slot, const Value& v) {
    // Writing slot 4 of a register with two cells first grows it to five, so the assignment below
    // stays in range.
    if (registro.size() <= slot) registro.resize(slot + 1);
    registro[slot] = v;
}

}  // namespace

Hash TQvEngine::NormalizarCamposEntrada(const Value& h) {
    Hash out;
    // Anything that is not a hash gives an empty result rather than an error, so callers can loop
    // over it without a test.
    const Hash* campos = h.HashPtr();
    if (!campos) return out;
    out.reserve(campos->size());
    for (const Hash::Entry& e : *campos) {
        // The conversion to UTF-8 has to come before the folding, because PlegarAcentos recognises
        // the vowels by their UTF-8 bytes. Values pass through as received; the callers convert
        // those with NormalizarValorEntrada.
        const Value nombre = ConvertirEntradaUtf8(Value(e.key));
        out.Set(PlegarAcentos(nombre.AsStringView()), e.value);
    }
    return out;
}

Value TQvEngine::NormalizarValorEntrada(const Value& v) {
    return ConvertirEntradaUtf8(v);
}

// ---- variables ----

TQvEngine& TQvEngine::SendDataVar(const Value& cGrupo, const Value& hCampos) {
    // Variables sent while no job is open are dropped silently, and so is an argument that is not
    // a hash. The same guard opens the other Send methods.
    if (!lJobAbierto || !hCampos.IsHash()) return *this;
    const std::string g = NormalizarNombre(cGrupo);
    if (g.empty()) return *this;
    for (const Hash::Entry& e : NormalizarCamposEntrada(hCampos)) {
        if (e.key.empty()) continue;
        AcumularDataVar(g, e.key.str(), NormalizarValorEntrada(e.value));
    }
    return *this;
}

void TQvEngine::AcumularDataVar(const std::string& g, const std::string& f, const Value& v) {
    // A blank name would share the key "" with every other group's blank name.
    const std::string key = ClaveGrupoCampo(g, f);
    if (key.empty()) return;
    // aRegVar holds a single register, at index 0, with one cell per column of aStructVar. It is
    // rebuilt here if that shape is missing.
    if (aRegVar.empty() || !aRegVar[0].IsArray()) aRegVar = Array{Value(Array())};
    Array* registro = aRegVar[0].ArrayPtr();
    const Value* posicion = hStructVarIndex.Find(key);
    if (!posicion) {
        // The size is read before the column is added, so size plus one is the position the column
        // is about to take: with two columns present, the new one is stored as 3 and Slot turns
        // that into 2.
        hStructVarIndex.Set(key, Value::Int(static_cast<std::int64_t>(aStructVar.size()) + 1));
        aStructVar.Add(EstructuraCampo(g, f, v));
        registro->Add(Value());
        posicion = hStructVarIndex.Find(key);
    }
    // A variable sent again overwrites its cell, so the last value wins, while its structure entry
    // keeps the type and length inferred from the first value.
    PonerEnSlot(*registro, Slot(*posicion), v);
}

TQvEngine& TQvEngine::SendDataVarAt(const Value& nIndiceDetalle, const Value& cGrupo,
                                    const Value& hCampos) {
    if (!lJobAbierto || !hCampos.IsHash()) return *this;
    const std::string g = NormalizarNombre(cGrupo);
    if (g.empty()) return *this;
    Hash cambio;
    for (const Hash::Entry& e : NormalizarCamposEntrada(hCampos)) {
        if (e.key.empty()) continue;
        const std::string nombre = e.key.str();
        const std::string key = ClaveGrupoCampo(g, nombre);
        if (key.empty()) continue;
        const Value v = NormalizarValorEntrada(e.value);
        // A variable not seen before also gets this value as its base value, which creates its
        // column. For a known variable the base stays as it was and the value goes into the change
        // list alone.
        if (!hStructVarIndex.Has(key)) AcumularDataVar(g, nombre, v);
        // Changes are keyed by group and name joined with a dot, not by the key used in
        // hStructVarIndex.
        cambio.Set(g + "." + nombre, v);
    }
    if (cambio.empty()) return *this;
    // The index is truncated and held at zero or above: 3.7 gives 3, -2 gives 0, and a value that
    // is not a number gives 0.
    const std::int64_t indice = nIndiceDetalle.IsNumber()
                                    ? std::max<std::int64_t>(0, nIndiceDetalle.AsNumber().Trunc())
                                    : 0;
    aDataVarChanges.Add(Hash{{"nIndiceDetalle", Value::Int(indice)}, {"hVariables", cambio}});
    // Stored again after each append, so that the run options hold the list with this change in
    // it.
    hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
    return *this;
}

// ---- detail records ----

TQvEngine& TQvEngine::SendDetalleSchema(const Value& cGrupo, const Value& hCampos) {
    // Declares detail columns without adding a record. The values sent serve as samples from which
    // type, length and decimals are inferred.
    if (!lJobAbierto || !hCampos.IsHash()) return *this;
    const std::string g = NormalizarNombre(cGrupo);
    if (g.empty()) return *this;
    Hash campos = NormalizarCamposEntrada(hCampos);
    for (std::size_t i = 0; i < campos.size(); ++i) {
        // Converted before the structure is inferred, because the length is measured on the text
        // as it will be kept.
        campos.ValueAt(i) = NormalizarValorEntrada(campos.ValueAt(i));
    }
    AcumularEstructuraDetalle(g, campos);
    return *this;
}

TQvEngine& TQvEngine::SendDetalle(const Value& cGrupo, const Value& hCampos) {
    if (!lJobAbierto || !hCampos.IsHash()) return *this;
    const std::string g = NormalizarNombre(cGrupo);
    if (g.empty()) return *this;
    const bool medir = lInputDiagnostics;
    // Detail records take microseconds each: whole milliseconds would sum to nothing.
    std::int64_t inicio = 0;
    // The clock is read only when measuring is on, so an ordinary run doesn't pay for it on each
    // record.
    if (medir) inicio = MicrosecondCounter();
    Hash campos = NormalizarCamposEntrada(hCampos);
    for (std::size_t i = 0; i < campos.size(); ++i) {
        campos.ValueAt(i) = NormalizarValorEntrada(campos.ValueAt(i));
    }
    if (medir) {
        const std::int64_t ahora = MicrosecondCounter();
        // A counter that steps back would give a negative lapse; it counts as zero instead of
        // reducing the sum.
        oMedidasEntrada.usNormalizar += std::max<std::int64_t>(0, ahora - inicio);
        // The second stretch starts at the reading that closed the first, so no time falls between
        // the two.
        inicio = ahora;
    }
    AcumularDetalle(g, campos);
    if (medir) {
        oMedidasEntrada.usAcumular += std::max<std::int64_t>(0, MicrosecondCounter() - inicio);
        ++oMedidasEntrada.registros;
        // Counts the fields as sent, including those AcumularDetalle leaves out because their key
        // is blank.
        oMedidasEntrada.valores += static_cast<std::int64_t>(campos.size());
    }
    return *this;
}

Hash TQvEngine::GetInputDiagnostics() const {
    // Works on a clone, so the figures added below don't enter the stored hash and a second call
    // starts from the same base.
    Hash h = hInputDiagnostics.Clone();
    const MedidasEntrada& m = oMedidasEntrada;
    if (m.registros == 0) return h;
    // The sums stay in microseconds until this point; converting record by record would lose the
    // fractions.
    HashAddNumber(h, "nNormalizeMs", MillisecondsOf(m.usNormalizar));
    HashAddNumber(h, "nAccumulateMs", MillisecondsOf(m.usAcumular));
    HashAddNumber(h, "nRecords", Number::Int(m.registros));
    HashAddNumber(h, "nValues", Number::Int(m.valores));
    return h;
}

void TQvEngine::AcumularEstructuraDetalle(const std::string& g, const Hash& campos) {
    for (const Hash::Entry& e : campos) {
        if (e.key.empty()) continue;
        const std::string key = ClaveGrupoCampo(g, e.key.view());
        // The first value seen for a column settles its structure. If "Ana" comes first the length
        // is 3, and a later "Mariana" doesn't widen it.
        if (key.empty() || hStructLineIndex.Has(key)) continue;
        hStructLineIndex.Set(key, Value::Int(static_cast<std::int64_t>(aStructLine.size()) + 1));
        // Records already kept read nil in the new column without being touched.
        aStructLine.Add(EstructuraCampo(g, e.key.str(), e.value));
    }
}

void TQvEngine::AcumularDetalle(const std::string& g, const Hash& campos) {
    // Has to run first: it gives new fields their column, so the lookups below find them.
    AcumularEstructuraDetalle(g, campos);
    // Only the columns the record sent: its cost follows its own fields.
    std::vector<TFilasDetalle::Campo> registro;
    registro.reserve(campos.size());
    for (const Hash::Entry& e : campos) {
        const std::string key = ClaveGrupoCampo(g, e.key.view());
        if (key.empty()) continue;
        if (const Value* posicion = hStructLineIndex.Find(key)) {
            // Cells are pairs of column slot and value, in the order the record sent its fields,
            // which need not be column order.
            registro.emplace_back(static_cast<std::uint32_t>(Slot(*posicion)), e.value);
        }
    }
    // A record with no usable field is still added, as an empty row, so that record numbers keep
    // matching the SendDetalle calls.
    aRegLine.Agregar(std::move(registro));
}

// ---- structure inference ----

Hash TQvEngine::EstructuraCampo(const std::string& g, const std::string& f, const Value& v) {
    // Length and decimals are left out when there is nothing to infer. A nil value gives the type
    // "texto" and neither of the two.
    Hash h{{"grupo", g}, {"nombre", f}, {"tipo", InferirTipoDato(v)}};
    Value longitud = InferirLongitudDato(v);
    if (!longitud.IsNil()) h.Set("longitud", longitud);
    Value decimales = InferirDecimalesDato(v);
    if (!decimales.IsNil()) h.Set("decimales", decimales);
    return h;
}

std::string TQvEngine::InferirTipoDato(const Value& v) {
    switch (v.kind()) {
        case Kind::Number:
            return "numerico";
        case Kind::Logical:
            return "logico";
        case Kind::Date:
            return "fecha";
        default:
            // Nil, timestamps and other kinds without a case above are treated as text.
            return "texto";
    }
}

Value TQvEngine::InferirLongitudDato(const Value& v) {
    if (v.IsNil()) return Value();
    if (v.IsLogical()) return Value::Int(1);
    // This is the size in bytes of the value's text, so an accented letter in UTF-8 counts as two.
    return Value::Int(static_cast<std::int64_t>(ValueString(v).size()));
}

// The decimals a value shows when written with ten decimals and its trailing zeros
// dropped; a number too wide for a 30-character field counts none.
Value TQvEngine::InferirDecimalesDato(const Value& v) {
    if (!v.IsNumber()) return Value();
    // 12.5 is written "12.5000000000", trimmed to "12.5", and gives 1. A 7 is trimmed to "7." and
    // gives 0. The dot and ten decimals take 11 of the 30 characters, which leaves 19 for the sign
    // and whole part.
    std::string texto = NumberTextFixed(v.AsNumber(), 10);
    if (texto.size() > 30) return Value::Int(0);
    while (!texto.empty() && texto.back() == '0') texto.pop_back();
    if (!texto.empty() && texto.back() == '.') return Value::Int(0);
    const std::size_t punto = texto.find('.');
    if (punto == std::string::npos) return Value::Int(0);
    return Value::Int(static_cast<std::int64_t>(texto.size() - punto - 1));
}

// ---- input diagnostics ----

TQvEngine& TQvEngine::SetInputDiagnostics(const Value& lActivo) {
    // Nothing but a logical true switches measuring on; a number or a text switches it off. Either
    // way the figures start again from zero.
    lInputDiagnostics = lActivo.IsLogical() && lActivo.AsBool();
    hInputDiagnostics = InputDiagnosticsIniciales();
    oMedidasEntrada = MedidasEntrada();
    return *this;
}

}  // namespace qv
