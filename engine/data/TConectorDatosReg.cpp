/*
 * Builds the data hash from column definitions and value rows handed over in memory instead of
 * from a file. Definitions are normalised first; their group, name and column position then steer
 * how the rows become typed values, with a record per group and row. Sending data replaces the
 * earlier data of that kind and drops the caches that depend on it, and the next query fills them
 * again. Types stay in the data hash and are unwrapped on reading. A separate line cursor picks
 * one detail record and returns to 0 when new lines are sent.
 */
#include "engine/data/TConectorDatosReg.h"

#include <initializer_list>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"

namespace qv {
namespace {

const Value kNil;

// The value of the first of the keys that the definition holds, or null.
const Value* PrimeraClave(const Hash& definicion, std::initializer_list<std::string_view> claves) {
    // Presence decides, not content: with "nombre" empty and "name" filled, the empty "nombre" is
    // still the one returned.
    for (std::string_view clave : claves) {
        if (const Value* valor = definicion.Find(clave)) return valor;
    }
    return nullptr;
}

std::string NombreCalificado(std::string_view grupo, std::string_view campo) {
    std::string nombre;
    nombre.reserve(grupo.size() + 1 + campo.size());
    nombre.append(grupo).append(1, '.').append(campo);
    return nombre;
}

Hash& GrupoDe(Hash& grupos, std::string_view grupo) {
    Value* existente = grupos.Find(grupo);
    if (!existente) {
        // Looked up again after Set, because the result must refer to the value stored in
        // `grupos`, not to the temporary passed in.
        grupos.Set(Str(grupo), Hash());
        existente = grupos.Find(grupo);
    }
    return *existente->HashPtr();
}

// One group of detail columns while "DetalleVar" is built: its record layout (field
// names in order of first use, all nil) and, per column, the record slot it fills.
struct GrupoDetalle {
    Str cGrupo;
    Hash hRegistroVacio;
    struct Columna {
        // Position in hRegistroVacio; two columns with the same name share it.
        std::size_t nSlot;
        // Position in the value row, counted over all the definitions sent, dropped ones included.
        std::size_t nColumna;
        Hash hTipado;  // {"tipo": type, "valor": nil}, cloned for every row
    };
    std::vector<Columna> aColumnas;
    Array aRegistros;
};

// Plain records of one "DetalleVar" group. Rows built from the same columns share one
// layout, so the qualified names are made once and the records are cloned from it.
class ConstructorRegistros {
  public:
    // Keeps only a view of the group name, so the name must outlive the object. Both callers pass
    // the key of an entry they are visiting.
    explicit ConstructorRegistros(std::string_view grupo) : cGrupo_(grupo) {}

    // Clones the model and fills it by position, making a new model only when the keys change. An
    // empty row gives an empty record and leaves the model alone.
    Hash Registro(const Hash& fila, const Value& (*plano)(const Value&)) {
        if (fila.empty()) return Hash();
        if (!MismasClaves(fila)) NuevoModelo(fila);
        Hash registro = hModelo_.Clone();
        // Slot i of the record belongs to field i of the row because NuevoModelo adds the names in
        // the row's own order.
        for (std::size_t i = 0; i < fila.size(); ++i) registro.ValueAt(i) = plano(fila.ValueAt(i));
        return registro;
    }

  private:
    // Order counts: the same names in another order need a new model, since Registro copies the
    // values by position.
    bool MismasClaves(const Hash& fila) const {
        if (fila.size() != aClaves_.size()) return false;
        for (std::size_t i = 0; i < aClaves_.size(); ++i) {
            if (!(fila.KeyAt(i) == aClaves_[i])) return false;
        }
        return true;
    }

    void NuevoModelo(const Hash& fila) {
        aClaves_.clear();
        hModelo_ = Hash();
        hModelo_.reserve(fila.size());
        for (const Hash::Entry& campo : fila) {
            aClaves_.push_back(campo.key);
            hModelo_.Set(NombreCalificado(cGrupo_, campo.key), Value());
        }
    }

    std::string_view cGrupo_;
    std::vector<Str> aClaves_;
    Hash hModelo_;
};

}  // namespace

// Also restores the default group names, which End leaves as the caller set them.
TConectorDatosReg& TConectorDatosReg::Init() {
    hDatos = EmptyData();
    cGrupoVarDefecto = "DATOS";
    cGrupoLineDefecto = "LINEAS";
    cGrupoLineActual = cGrupoLineDefecto;
    nIndiceLineActual = 0;
    hVariablesCache.reset();
    aRegistrosDetalleCache.reset();
    return *this;
}

void TConectorDatosReg::End() {
    hDatos = EmptyData();
    cGrupoLineActual = cGrupoLineDefecto;
    nIndiceLineActual = 0;
    hVariablesCache.reset();
    aRegistrosDetalleCache.reset();
}

// Only the first row supplies values. With no rows, or a first row that is not an array, the
// variables still exist, each with a nil value.
TConectorDatosReg& TConectorDatosReg::SendDataVar(const Value& aStruct, const Value& aReg) {
    std::vector<Campo> campos;
    const Array definiciones = NormalizarStruct(aStruct, cGrupoVarDefecto, campos);
    const Array* filas = aReg.ArrayPtr();
    const Array* fila = filas && !filas->empty() ? (*filas)[0].ArrayPtr() : nullptr;

    Hash dataVar;
    for (const Campo& campo : campos) {
        const Value& valor = fila ? fila->At(campo.nColumna, kNil) : kNil;
        // A name repeated within one group ends with the type and value of its last column.
        GrupoDe(dataVar, campo.cGrupo)
            .Set(campo.cNombre, Hash{{"tipo", campo.cTipo}, {"valor", valor}});
    }

    hDatos.Set("DataVar", dataVar);
    // Converts masks inside the hash just stored, so "DataVar" must be set before this call; the
    // returned hash is the same one and is not needed.
    NormalizarDatosRuntime(hDatos);
    hDatos.Set("_StructVar", definiciones);
    hDatos.Set("_RegVar", ArrayOrEmpty(aReg));
    // The detail records do not depend on "DataVar", so their cache stays.
    hVariablesCache.reset();
    return *this;
}

TConectorDatosReg& TConectorDatosReg::SendDataLine(const Value& aStruct, const Value& aReg) {
    std::vector<Campo> campos;
    const Array definiciones = NormalizarStruct(aStruct, cGrupoLineDefecto, campos);
    const Str* primerGrupo =
        definiciones.empty() ? nullptr : &definiciones[0].HashPtr()->Get("grupo").AsStr();
    // GetLineValue completes short names with this group. It comes from the first definition kept;
    // a field named ".PRECIO" leaves that group empty, and the default is used instead.
    cGrupoLineActual =
        primerGrupo && !primerGrupo->empty() ? primerGrupo->str() : cGrupoLineDefecto;

    // Groups in order of first use, each with its record layout.
    std::vector<GrupoDetalle> grupos;
    Hash indiceGrupos;
    for (const Campo& campo : campos) {
        const Str& grupo = campo.cGrupo;
        const Str& nombre = campo.cNombre;
        const Value* posicion = indiceGrupos.Find(grupo);
        if (!posicion) {
            indiceGrupos.Set(grupo, Value(grupos.size()));
            grupos.push_back(GrupoDetalle{grupo, Hash(), {}, Array()});
            posicion = indiceGrupos.Find(grupo);
        }
        // Taken after push_back, which may move the elements and would leave an earlier reference
        // dangling.
        GrupoDetalle& destino = grupos[static_cast<std::size_t>(posicion->AsNumber().Trunc())];
        std::ptrdiff_t slot = destino.hRegistroVacio.IndexOf(nombre);
        // Columns A, B, A get slots 0, 1, 0: the record has two fields, and the last column for A
        // overwrites the value of the first.
        if (slot < 0) {
            slot = static_cast<std::ptrdiff_t>(destino.hRegistroVacio.size());
            destino.hRegistroVacio.Set(nombre, Value());
        }
        destino.aColumnas.push_back({static_cast<std::size_t>(slot), campo.nColumna,
                                     Hash{{"tipo", campo.cTipo}, {"valor", Value()}}});
    }

    // Row r fills record r of every group; a row that is not an array leaves an empty
    // record at its position once a later row lands.
    Hash detalleVar;
    const Array* filas = aReg.ArrayPtr();
    if (filas && !grupos.empty()) {
        for (GrupoDetalle& grupo : grupos) grupo.aRegistros.reserve(filas->size());
        bool creados = false;
        for (std::size_t r = 0; r < filas->size(); ++r) {
            const Array* fila = (*filas)[r].ArrayPtr();
            if (!fila) continue;
            // Groups enter "DetalleVar" only once some row is an array; if none is, it stays an
            // empty hash.
            if (!creados) {
                // The arrays are stored while still empty and filled afterwards, so `grupos` and
                // `detalleVar` must go on sharing them.
                for (GrupoDetalle& grupo : grupos) detalleVar.Set(grupo.cGrupo, grupo.aRegistros);
                creados = true;
            }
            // If rows 0 and 2 are arrays and row 1 is not, row 2 finds one record in place, adds
            // one empty record and then lands at position 2.
            for (GrupoDetalle& grupo : grupos) {
                while (grupo.aRegistros.size() < r) grupo.aRegistros.Add(Hash());
                Hash registro = grupo.hRegistroVacio.Clone();
                for (const GrupoDetalle::Columna& columna : grupo.aColumnas) {
                    // Each row needs its own typed value: writing into the column's pattern would
                    // change records already built.
                    Hash tipado = columna.hTipado.Clone();
                    // Index 1 is "valor", the second key of the pattern, so the key order there
                    // must not change. A row too short for the column gives nil.
                    tipado.ValueAt(1) = fila->At(columna.nColumna, kNil);
                    registro.ValueAt(columna.nSlot) = tipado;
                }
                grupo.aRegistros.Add(registro);
            }
        }
    }

    hDatos.Set("DetalleVar", detalleVar);
    hDatos.Set("_StructLine", definiciones);
    hDatos.Set("_RegLine", ArrayOrEmpty(aReg));
    // The variables include the first detail record, so new lines make both caches stale.
    hVariablesCache.reset();
    aRegistrosDetalleCache.reset();
    nIndiceLineActual = 0;
    return *this;
}

Hash TConectorDatosReg::GetVariables() {
    if (hVariablesCache) return *hVariablesCache;
    Hash variables;
    VariablesDataVar(variables);
    // Comes after the data variables, so a detail field with the same GROUP.FIELD name wins.
    for (const Hash::Entry& campo : PrimerRegistroDetalleVar())
        variables.Set(campo.key, campo.value);
    hVariablesCache = variables;
    return variables;
}

Array TConectorDatosReg::GetRegistrosDetalle() {
    if (aRegistrosDetalleCache) return *aRegistrosDetalleCache;
    Array registros;
    if (const Hash* detalleVar = hDatos.Get("DetalleVar").HashPtr()) {
        std::size_t total = 0;
        for (const Hash::Entry& grupo : *detalleVar) {
            if (const Array* filas = grupo.value.ArrayPtr()) total += filas->size();
        }
        registros.reserve(total);
        for (const Hash::Entry& grupo : *detalleVar) {
            const Array* filas = grupo.value.ArrayPtr();
            if (!filas) continue;
            // One builder per group, since the qualified names in its model begin with the group
            // name.
            ConstructorRegistros constructor(grupo.key);
            for (const Value& fila : *filas) {
                if (const Hash* campos = fila.HashPtr()) {
                    // An empty row still adds an empty record, which keeps the later records of
                    // the group at their positions.
                    registros.Add(constructor.Registro(*campos, ValorDefinicion));
                }
            }
        }
    }
    aRegistrosDetalleCache = registros;
    return registros;
}

TConectorDatosReg& TConectorDatosReg::ResetLine() {
    nIndiceLineActual = 0;
    return *this;
}

// The cursor is not stopped at the last line: callers test EofLine, and GetCurrentLine checks the
// range itself.
TConectorDatosReg& TConectorDatosReg::NextLine() {
    ++nIndiceLineActual;
    return *this;
}

bool TConectorDatosReg::EofLine() const {
    return nIndiceLineActual >= GetTotalLine();
}

// Counts the rows as they were sent. Rows at the end that are not arrays count here although they
// produce no record.
std::int64_t TConectorDatosReg::GetTotalLine() const {
    const Array* filas = hDatos.Get("_RegLine").ArrayPtr();
    return filas ? static_cast<std::int64_t>(filas->size()) : 0;
}

Hash TConectorDatosReg::GetCurrentLine() {
    const Array registros = GetRegistrosDetalle();
    // The cursor is a public field, so it may hold a value that ResetLine and NextLine did not
    // give it, a negative one included.
    if (nIndiceLineActual < 0 ||
        static_cast<std::uint64_t>(nIndiceLineActual) >= registros.size()) {
        return Hash();
    }
    const Hash* registro = registros[static_cast<std::size_t>(nIndiceLineActual)].HashPtr();
    return registro ? *registro : Hash();
}

Value TConectorDatosReg::GetLineValue(const Value& cCampo, const Value& uDefault) {
    std::string nombre = ValueString(cCampo);
    // With LINEAS as the current group, "PRECIO" becomes "LINEAS.PRECIO"; a name with a point is
    // taken as complete.
    if (nombre.find('.') == std::string::npos) nombre = NombreCalificado(cGrupoLineActual, nombre);
    const Hash registro = GetCurrentLine();
    const Value* valor = registro.Find(nombre);
    return valor ? *valor : uDefault;
}

// Searches the groups directly, so reading one variable does not build the whole variable hash.
Value TConectorDatosReg::GetVarValue(const Value& cVariable, const Value& uDefault) {
    const Hash* dataVar = hDatos.Get("DataVar").HashPtr();
    if (!dataVar) return uDefault;
    // Searched as the variable hash would name it: GROUP.FIELD, a later group winning.
    const auto buscar = [dataVar](std::string_view nombre) -> const Value* {
        const Value* hallado = nullptr;
        for (const Hash::Entry& grupo : *dataVar) {
            const Hash* campos = grupo.value.HashPtr();
            const std::string_view cGrupo = grupo.key.view();
            // For "DATOS.TOTAL" and group DATOS, character 5 is the point and the field starts at
            // 6. The length test comes first to keep that index inside the name.
            if (!campos || nombre.size() <= cGrupo.size() || nombre[cGrupo.size()] != '.' ||
                !StartsWith(nombre, cGrupo)) {
                continue;
            }
            // The search goes on after a hit. Field B.C of group A and field C of group A.B are
            // both called A.B.C, and the variable hash keeps the later one.
            if (const Value* valor = campos->Find(nombre.substr(cGrupo.size() + 1)))
                hallado = valor;
        }
        return hallado;
    };
    const std::string nombre = ValueString(cVariable);
    const Value* valor = buscar(nombre);
    if (!valor && nombre.find('.') == std::string::npos) {
        valor = buscar(NombreCalificado(cGrupoVarDefecto, nombre));
    }
    return valor ? ValorDefinicion(*valor) : uDefault;
}

Hash TConectorDatosReg::EmptyData() {
    return Hash{{"DataVar", Hash()},  {"DetalleVar", Hash()},   {"_StructVar", Array()},
                {"_RegVar", Array()}, {"_StructLine", Array()}, {"_RegLine", Array()}};
}

Array TConectorDatosReg::NormalizarStruct(const Value& aStruct, std::string_view cGrupoDefecto,
                                          std::vector<Campo>& campos) {
    Array definiciones;
    const Array* origen = aStruct.ArrayPtr();
    if (!origen) return definiciones;
    definiciones.reserve(origen->size());
    campos.reserve(origen->size());
    for (std::size_t i = 0; i < origen->size(); ++i) {
        const Value definicion = DefinicionCampo((*origen)[i], cGrupoDefecto);
        const Hash* campo = definicion.HashPtr();
        // Dropped definitions still count in i: of three definitions with the second unnamed, the
        // others keep columns 0 and 2.
        if (!campo) continue;
        definiciones.Add(definicion);
        const Str& grupo = campo->Get("grupo").AsStr();
        const Str& nombre = campo->Get("nombre").AsStr();
        // The column keeps its position: dropped definitions do not shift the values.
        if (!grupo.empty() && !nombre.empty())
            campos.push_back({grupo, nombre, campo->Get("tipo"), i});
    }
    return definiciones;
}

// Reads a definition under any of several key spellings and answers one hash with fixed keys, or
// nil when it is not a hash or has no name.
Value TConectorDatosReg::DefinicionCampo(const Value& definicion, std::string_view cGrupoDefecto) {
    const Hash* origen = definicion.HashPtr();
    if (!origen) return Value();
    const Value* nombreOrigen = PrimeraClave(*origen, {"nombre", "name", "campo", "cName"});
    std::string nombre = nombreOrigen ? Trim(ValueString(*nombreOrigen)) : std::string();
    if (nombre.empty()) return Value();

    const Value* grupoOrigen = PrimeraClave(*origen, {"grupo", "group", "tabla", "alias"});
    std::string grupo = grupoOrigen ? Trim(ValueString(*grupoOrigen)) : std::string();
    if (grupo.empty()) grupo = std::string(cGrupoDefecto);
    // Runs once the group is settled, so a prefix in the name beats both the group key and the
    // default: "VENTAS.TOTAL" with group "OTROS" ends up in VENTAS.
    SplitCampo(nombre, grupo);

    const Value* tipo = PrimeraClave(*origen, {"tipo", "type", "cType"});
    const Value* longitud = PrimeraClave(*origen, {"longitud", "length", "nLength"});
    const Value* decimales = PrimeraClave(*origen, {"decimales", "decimals", "nDecimals"});
    return Hash{{"nombre", nombre},
                {"grupo", grupo},
                {"tipo", tipo ? NormalizarTipo(*tipo) : std::string("texto")},
                {"longitud", longitud ? *longitud : Value()},
                {"decimales", decimales ? *decimales : Value()}};
}

// Compares the trimmed word in lower case with the synonyms, so " Numeric " gives "numerico". A
// blank type matches the first pair and means "texto".
std::string TConectorDatosReg::NormalizarTipo(const Value& tipo) {
    static constexpr std::pair<std::string_view, std::string_view> kSinonimos[] = {
        {"", "texto"},           {"c", "texto"},           {"char", "texto"},
        {"character", "texto"},  {"string", "texto"},      {"texto", "texto"},
        {"n", "numerico"},       {"num", "numerico"},      {"number", "numerico"},
        {"numeric", "numerico"}, {"numerico", "numerico"}, {"decimal", "numerico"},
        {"d", "fecha"},          {"date", "fecha"},        {"fecha", "fecha"},
        {"l", "logico"},         {"logical", "logico"},    {"bool", "logico"},
        {"boolean", "logico"},   {"logico", "logico"},     {"m", "memo"},
        {"memo", "memo"},        {"i", "imagen"},          {"image", "imagen"},
        {"imagen", "imagen"},
    };
    std::string palabra = LowerCase(TrimView(ValueString(tipo)));
    for (const auto& [sinonimo, normalizado] : kSinonimos) {
        if (palabra == sinonimo) return std::string(normalizado);
    }
    // An unknown word passes through in its trimmed lower-case form instead of becoming "texto".
    return palabra;
}

// "GROUP.FIELD" in the name names the group too: the first "." splits them.
void TConectorDatosReg::SplitCampo(std::string& cNombre, std::string& cGrupo) {
    const std::size_t punto = cNombre.find('.');
    if (punto == std::string::npos) return;
    // "A.B.C" gives group "A" and field "B.C". ".X" gives an empty group, which NormalizarStruct
    // keeps out of the data columns.
    cGrupo = cNombre.substr(0, punto);
    cNombre.erase(0, punto + 1);
}

// Empty names need no test here, because NormalizarStruct passes on only columns whose group and
// field are both named.
void TConectorDatosReg::VariablesDataVar(Hash& variables) const {
    const Hash* dataVar = hDatos.Get("DataVar").HashPtr();
    if (!dataVar) return;
    for (const Hash::Entry& grupo : *dataVar) {
        const Hash* campos = grupo.value.HashPtr();
        if (!campos) continue;
        for (const Hash::Entry& campo : *campos) {
            variables.Set(NombreCalificado(grupo.key, campo.key), ValorDefinicion(campo.value));
        }
    }
}

// Record 1 of GetRegistrosDetalle without building the whole list.
Hash TConectorDatosReg::PrimerRegistroDetalleVar() const {
    // Reads the list when it is already cached; otherwise only the first hash row is converted,
    // the one that would head the list.
    if (aRegistrosDetalleCache) {
        const Hash* primero =
            aRegistrosDetalleCache->empty() ? nullptr : (*aRegistrosDetalleCache)[0].HashPtr();
        return primero ? *primero : Hash();
    }
    const Hash* detalleVar = hDatos.Get("DetalleVar").HashPtr();
    if (!detalleVar) return Hash();
    for (const Hash::Entry& grupo : *detalleVar) {
        const Array* filas = grupo.value.ArrayPtr();
        if (!filas) continue;
        for (const Value& fila : *filas) {
            if (const Hash* campos = fila.HashPtr()) {
                // Returned even when the row is empty, to agree with the first record of the full
                // list.
                return ConstructorRegistros(grupo.key).Registro(*campos, ValorDefinicion);
            }
        }
    }
    return Hash();
}

Array TConectorDatosReg::ArrayOrEmpty(const Value& value) {
    const Array* array = value.ArrayPtr();
    return array ? *array : Array();
}

}  // namespace qv
