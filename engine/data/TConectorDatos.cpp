/*
 * Reads a JSON data file into hDatos and flattens it into named variables and detail records. Init
 * or SetRuta stores the path and Create does the reading, so the getters find nothing new until
 * Create has run. On loading, numeric masks in one group of the data are rewritten as pictures.
 * GetVariables and GetRegistrosDetalle work out their answer from hDatos at each call, through
 * helpers that take the data as a parameter. Absent or unusable input gives empty results, not
 * errors.
 */
#include "engine/data/TConectorDatos.h"

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {
namespace {

const Value kNil;

// Data files of other producers carry their detail list under one of these keys.
constexpr std::string_view kClavesDetalleAlternativas[] = {
    "lineasTabla", "LINEAS_TABLA", "detalleTabla", "DETALLE_TABLA",
    "detalle",     "DETALLE",      "registros",    "REGISTROS"};

std::string NombreCalificado(std::string_view grupo, std::string_view campo) {
    std::string nombre;
    nombre.reserve(grupo.size() + 1 + campo.size());
    nombre.append(grupo).append(1, '.').append(campo);
    return nombre;
}

}  // namespace

// Leaves the data empty even for a good path; loading waits for Create.
TConectorDatos& TConectorDatos::Init(const Value& ruta) {
    SetRuta(ruta);
    hDatos = Hash();
    return *this;
}

TConectorDatos& TConectorDatos::Create() {
    hDatos = cRuta.empty() ? Hash() : CargarJson(Value(cRuta));
    return *this;
}

void TConectorDatos::End() {
    hDatos = Hash();
    cRuta.clear();
}

TConectorDatos& TConectorDatos::SetRuta(const Value& ruta) {
    // Anything but a string clears the path, and Create then answers with empty data.
    cRuta = ruta.IsString() ? ruta.AsStr().str() : std::string();
    return *this;
}

Hash TConectorDatos::GetVariables() {
    Hash variables;
    // All four sources write into the same hash, so on an equal name the later one wins: a user
    // variable "VAR.X" replaces a data field X of a group called VAR.
    VariablesDataVar(hDatos, variables);
    for (const Hash::Entry& campo : PrimerRegistroDetalleVar(hDatos)) {
        variables.Set(campo.key, campo.value);
    }
    VariablesUserVar(hDatos, variables);
    VariablesAcumVar(hDatos, variables);
    return variables;
}

Array TConectorDatos::GetRegistrosDetalle() {
    return RegistrosDetalle(hDatos);
}

Hash TConectorDatos::NormalizarDatosRuntime(const Value& datos) {
    const Hash* hash = datos.HashPtr();
    if (!hash) return Hash();
    if (const Hash* dataVar = hash->Get("DataVar").HashPtr()) {
        if (const Hash* mascaras = dataVar->Get("ZAFO_PICTURES").HashPtr()) {
            // The group is shared with the data hash: its values are replaced in place.
            Hash grupo = *mascaras;
            // Running this again over the same data changes nothing, because a converted mask
            // starts with '@' and is no longer taken for a numeric one.
            for (std::size_t i = 0; i < grupo.size(); ++i) NormalizarValorDato(grupo.ValueAt(i));
        }
    }
    return *hash;
}

Value TConectorDatos::HGet(const Value& hash, std::string_view key, const Value& def) {
    return qv::HGet(hash, key, def);
}

std::string TConectorDatos::ValueString(const Value& value) {
    return ValueToText(value);
}

// Unwraps {"valor": 5} to 5 and hands back anything else unchanged, a hash without "valor"
// included. The result refers into the argument, which must outlive its use.
const Value& TConectorDatos::ValorVariableTipada(const Value& value) {
    if (const Hash* tipado = value.HashPtr()) {
        if (const Value* valor = tipado->Find("valor")) return *valor;
    }
    return value;
}

Hash TConectorDatos::CargarJson(const Value& ruta) {
    const std::string path = ResolverRuta(ruta);
    std::string contenido;
    if (path.empty() || !ReadWholeFile(path, contenido) || contenido.empty()) return Hash();
    const JsonReadResult leido = JsonRead(contenido);
    // A missing file, an empty one, bad JSON and a root that is not a hash all end as the same
    // empty hash, so callers cannot tell them apart.
    if (!leido.ok || !leido.value.IsHash()) return Hash();
    return NormalizarDatosRuntime(leido.value);
}

// The host names the data file: the path is used as given, without any search.
std::string TConectorDatos::ResolverRuta(const Value& ruta) {
    std::string path = ruta.IsString() ? ruta.AsStr().str() : std::string();
    if (path.empty() || !FileExists(path)) return std::string();
    return path;
}

void TConectorDatos::VariablesDataVar(const Hash& datos, Hash& variables) {
    const Hash* dataVar = datos.Get("DataVar").HashPtr();
    if (!dataVar) return;
    for (const Hash::Entry& grupo : *dataVar) {
        const Hash* campos = grupo.value.HashPtr();
        if (grupo.key.empty() || !campos) continue;
        for (const Hash::Entry& campo : *campos) {
            if (campo.key.empty()) continue;
            // A field NAME holding {"valor": "Ana"} in group CLI becomes the variable "CLI.NAME"
            // with the value "Ana".
            variables.Set(NombreCalificado(grupo.key, campo.key), ValorVariableTipada(campo.value));
        }
    }
}

namespace {

// One detail record of a "DetalleVar" table: TABLE.FIELD to plain values, fields with
// empty names left out. An element that is not a hash gives an empty record.
Hash RegistroDeTabla(std::string_view tabla, const Value& elemento,
                     const Value& (*plano)(const Value&)) {
    Hash registro;
    const Hash* campos = elemento.HashPtr();
    if (!campos) return registro;
    registro.reserve(campos->size());
    for (const Hash::Entry& campo : *campos) {
        if (campo.key.empty()) continue;
        registro.Set(NombreCalificado(tabla, campo.key), plano(campo.value));
    }
    return registro;
}

// The first key in the order of the array above that holds a list wins, even if that list is
// empty; a key holding something else is passed over.
const Array* ListaAlternativa(const Hash& datos) {
    for (std::string_view clave : kClavesDetalleAlternativas) {
        if (const Array* lista = datos.Get(clave).ArrayPtr()) return lista;
    }
    return nullptr;
}

}  // namespace

Hash TConectorDatos::RegistroDetalleVar(std::string_view tabla, const Value& elemento) {
    return RegistroDeTabla(tabla, elemento, ValorVariableTipada);
}

Hash TConectorDatos::PrimerRegistroDetalleVar(const Hash& datos) {
    const Array registros = RegistrosDetalle(datos, 1);
    // AsHash fits here because RegistrosDetalle adds nothing but hashes on either of its paths.
    return registros.empty() ? Hash() : registros[0].AsHash();
}

// Stops once `limite` records are found (0: no limit).
Array TConectorDatos::RegistrosDetalle(const Hash& datos, std::size_t limite) {
    Array registros;
    const auto completo = [&] { return limite != 0 && registros.size() >= limite; };
    if (const Hash* detalleVar = datos.Get("DetalleVar").HashPtr()) {
        for (const Hash::Entry& tabla : *detalleVar) {
            const Array* filas = tabla.value.ArrayPtr();
            if (tabla.key.empty() || !filas) continue;
            for (const Value& fila : *filas) {
                Hash registro = RegistroDetalleVar(tabla.key.view(), fila);
                if (!registro.empty()) registros.Add(registro);
                if (completo()) return registros;
            }
            // Records come from one table only, the first that gives a non-empty one: with A =
            // [{}] and B = [{"X": 1}, {"X": 2}], the result is two records with "B.X", and tables
            // after B are not read.
            if (!registros.empty()) return registros;
        }
    }
    if (const Array* lista = ListaAlternativa(datos)) {
        for (const Value& fila : *lista) {
            // Reached only when "DetalleVar" gave no record. These rows go in as they stand, with
            // no table prefix on their fields and typed values still wrapped.
            if (fila.IsHash()) registros.Add(fila);
            if (completo()) return registros;
        }
    }
    return registros;
}

namespace {

void VariablesDeFormulas(const Value& definiciones, std::string_view prefijo, Hash& variables,
                         std::string (*texto)(const Value&)) {
    const Hash* hash = definiciones.HashPtr();
    if (!hash) return;
    for (const Hash::Entry& definicion : *hash) {
        if (definicion.key.empty()) continue;
        std::string nombre(prefijo);
        nombre.append(definicion.key.view());
        // The variable holds the text of the formula, not its result: definition TOTAL under
        // prefix "SUM." gives "SUM.TOTAL".
        variables.Set(nombre, Value(texto(HGet(definicion.value, "formula", kNil))));
    }
}

}  // namespace

void TConectorDatos::VariablesUserVar(const Hash& datos, Hash& variables) {
    VariablesDeFormulas(datos.Get("UserVar"), "VAR.", variables, ValueString);
}

void TConectorDatos::VariablesAcumVar(const Hash& datos, Hash& variables) {
    VariablesDeFormulas(datos.Get("AcumVar"), "SUM.", variables, ValueString);
}

void TConectorDatos::NormalizarValorDato(Value& value) {
    if (Hash* tipado = value.HashPtr()) {
        // Only the inner value changes, so the other fields of a typed variable stay as they were.
        if (Value* valor = tipado->Find("valor")) *valor = NormalizarMascaraQv12(*valor);
        return;
    }
    value = NormalizarMascaraQv12(value);
}

// Numeric masks of the foreign label format ("###,##&.&&") become "@E" pictures.
Value TConectorDatos::NormalizarMascaraQv12(const Value& value) {
    if (!value.IsString()) return value;
    const std::string_view mascara = value.AsStringView();
    if (!EsMascaraNumericaQv12(mascara)) return value;
    // Decided before the loop because it settles what happens to every comma: "###,##&.&&" gives
    // "@E 999,999.99", but "###,##&" gives "@E 999999".
    const bool conDecimales = mascara.find('.') != std::string_view::npos;
    std::string picture = "@E ";
    picture.reserve(3 + mascara.size());
    for (char c : mascara) {
        if (c == '.') {
            picture += '.';
        } else if (c == ',') {
            if (conDecimales) picture += ',';
        } else {
            // A minus sign takes a 9 as well, so "-##&" becomes "@E 9999".
            picture += '9';
        }
    }
    return Value(picture);
}

bool TConectorDatos::EsMascaraNumericaQv12(std::string_view mask) {
    const std::string_view recortada = TrimView(mask);
    // A leading '@' marks a text that is a picture already.
    if (recortada.empty() || recortada.front() == '@') return false;
    bool digito = false;
    for (char c : recortada) {
        if (c == '&' || c == '#' || c == '9') {
            digito = true;
        } else if (c != '-' && c != ',' && c != '.') {
            return false;
        }
    }
    // Signs and separators alone, such as "-,.", do not make a mask; at least one of '&', '#' or
    // '9' is needed.
    return digito;
}

}  // namespace qv
