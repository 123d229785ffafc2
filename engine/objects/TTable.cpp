/*
 * Keeps a table's members in normalised form and supplies the steps that drawing it is built from:
 * choosing the detail records, handing them with their neighbours to the context, evaluating group
 * values, and measuring which lines fit. LeerOpciones copies the run's options into the table, and
 * the record methods read that copy, so it has to run before them. Positions come in two kinds,
 * local to the list being drawn and global over the run, with IndiceGlobal turning the first into
 * the second. Normalised sections, cell objects, line plans and group signatures are cached, and
 * Load and End drop the first three.
 */
#include "engine/objects/TTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Clock.h"
#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"
#include "engine/data/IContextoTabla.h"
#include "engine/objects/TTablaClaves.h"
#include "engine/objects/TTablaModelo.h"

namespace qv {

namespace {

constexpr auto HashDe = &TTablaModelo::HashDe;
constexpr auto ArrayDe = &TTablaModelo::ArrayDe;
constexpr auto Num = &TTablaModelo::Num;
constexpr auto Entero = &TTablaModelo::Entero;

// An entry is the index and line pair that Entrada builds. A malformed one gives an empty line,
// whose reads then take their defaults.
const Hash& LineaDe(const Value& entrada) {
    return HashDe(HashDe(entrada).Get(kClaveLine));
}

// reserved top + max(0, height) + reserved bottom of one line.
double AlturaCompleta(const Hash& linea, bool alMenosCero) {
    const Hash& reservado = HashDe(linea.Get(kClaveHReservedSpace));
    const double h = Num(linea.Get(kClaveNHeight), 8);
    return Num(reservado.Get(kClaveNTop), 0) + (alMenosCero ? std::max(0.0, h) : h) + Num(reservado.Get(kClaveNBottom), 0);
}

}  // namespace

TTable::~TTable() {
    LimpiarCacheObjetos();
}

// The base goes first because the values set after it replace the base's own, such as the name and
// type. The cached sections are dropped since the members they were made from are now empty.
TTable& TTable::Init(TObject* parent) {
    TRectangle::Init(parent);
    cName = "Tabla";
    cType = "TTable";
    nWidth = 80;
    nHeight = 45;
    cBackgroundColor = "#f8fafc";
    hHeader = Hash();
    hSections = Hash();
    hGroup = Hash();
    cPageBreakCondition.clear();
    lFixedSeparators = false;
    lFooterOnBottom = true;
    cHeightMode = "fixed";
    hPerformanceDiagnostics = Hash();
    hNormalizedSectionsCache_.reset();
    return *this;
}

TTable& TTable::Create() {
    TRectangle::Create();
    // Called for its effect: it fills the members with complete sections.
    SeccionesNormalizadas();
    return *this;
}

void TTable::End() {
    LimpiarCacheObjetos();
    hCellRenderCache_.clear();
    hPerformanceDiagnostics = Hash();
    hNormalizedSectionsCache_.reset();
    TRectangle::End();
}

// The cells of a plan share ownership of the cell objects, so the plans go first and none is left
// holding an object that has ended. The signature goes with them, so it cannot vouch for plans
// that are no longer there.
void TTable::LimpiarCacheObjetos() {
    aPlanesLinea_.clear();
    cFirmaPlanes_.clear();
    for (auto& [clave, objeto] : hCellObjectCache_) {
        if (objeto) objeto->End();
    }
    hCellObjectCache_.clear();
}

// The base loads before the sections are normalised, because their cell widths are fitted to
// nWidth. A record that is not a hash leaves the table's own members as they were, and they are
// normalised all the same.
TTable& TTable::Load(const Value& record) {
    LimpiarCacheObjetos();
    hNormalizedSectionsCache_.reset();
    TRectangle::Load(record);
    if (const Hash* h = record.HashPtr()) {
        const Value& salto = h->Get(kClaveCPageBreakCondition);
        cPageBreakCondition = salto.IsString() ? salto.AsStr().str() : "";
        lFixedSeparators = TTablaModelo::FlagNo(h->Get(kClaveLFixedSeparators));
        lFooterOnBottom = TTablaModelo::FlagSi(h->Get(kClaveLFooterOnBottom));
        // Case and surrounding spaces do not matter, so " Content " counts as "content"; anything
        // else means "fixed".
        cHeightMode = LowerCase(TrimView(ValorAString(h->Get(kClaveCHeightMode)))) == "content" ? "content" : "fixed";
        // Cloned because a header kept outside the sections may be set into it below, and that
        // must not reach the record handed in.
        hSections = h->Get(kClaveHSections).IsHash() ? h->Get(kClaveHSections).HashPtr()->Clone() : Hash();
        // The header inside the sections wins over a separate hHeader. The separate one is used
        // only when the first is missing, and is then put into the sections so that both places
        // agree.
        if (hSections.Get(kClaveHeader).IsHash()) {
            hHeader = hSections.Get(kClaveHeader).AsHash();
        } else if (h->Get(kClaveHHeader).IsHash()) {
            hHeader = h->Get(kClaveHHeader).AsHash();
            hSections.Set("header", hHeader);
        } else {
            hHeader = Hash();
        }
        hGroup = TTablaModelo::NormalizeGroupSettings(h->Get(kClaveHGroup));
    }
    SeccionesNormalizadas();
    return *this;
}

// The first call normalises and writes the results back into the members; later calls return the
// cached record. A change to the sections, header, group or nWidth therefore shows here only after
// the cache is reset, which also ends the life of the returned reference.
const Hash& TTable::SeccionesNormalizadas() {
    if (!hNormalizedSectionsCache_) {
        TTablaModelo::Tabla t{hSections, hHeader, hGroup, cPageBreakCondition, ValorANumero(nWidth)};
        Hash secciones = TTablaModelo::NormalizeSections(t);
        hSections = t.hSections;
        hHeader = t.hHeader;
        hGroup = t.hGroup;
        cPageBreakCondition = t.cPageBreakCondition;
        hNormalizedSectionsCache_ = std::move(secciones);
    }
    return *hNormalizedSectionsCache_;
}

Hash TTable::Save() {
    Hash h = TRectangle::Save();
    // Starts from the members and not from the cache, so changes made since the last normalisation
    // are saved. The results stay in t and the table is left as it was.
    TTablaModelo::Tabla t{hSections, hHeader, hGroup, cPageBreakCondition, ValorANumero(nWidth)};
    const Hash secciones = TTablaModelo::NormalizeSections(t);
    h.Set("hSections", secciones);
    h.Set("cPageBreakCondition", t.cPageBreakCondition);
    h.Set("lFixedSeparators", lFixedSeparators);
    h.Set("lFooterOnBottom", lFooterOnBottom);
    h.Set("cHeightMode", cHeightMode == "content" ? "content" : "fixed");
    h.Set("hHeader", secciones.Get(kClaveHeader));
    h.Set("hGroup", t.hGroup);
    return h;
}

// ---- pieces with no state ----

Value TTable::Entrada(std::int64_t index, const Value& linea) {
    // One per line of every record: the keys come hashed.
    Hash h;
    h.reserve(2);
    h.Append(Hash::Entry{Str(kClaveIndex.view()), Value::Int(index), kClaveIndex.hash()});
    h.Append(Hash::Entry{Str(kClaveLine.view()), linea, kClaveLine.hash()});
    return h;
}

// Heights count as stored here, while LineasQueCaben takes a negative one as zero. Normalised
// lines are at least 1 high, so for them the two agree.
double TTable::AlturaLineas(const Array& entradas) {
    double total = 0;
    for (const Value& e : entradas) total += AlturaCompleta(LineaDe(e), false);
    return total;
}

// Takes lines from the front and stops at the first that does not fit, so a shorter one further on
// cannot jump ahead. With 20 available and lines of 8, two are taken, as the third would need 24.
Array TTable::LineasQueCaben(const Array& entradas, double disponible, bool alInicio) {
    Array tomadas;
    double usado = 0;
    for (const Value& e : entradas) {
        const double h = AlturaCompleta(LineaDe(e), true);
        const bool primera = tomadas.empty();
        // At the start of a body the first line is taken whatever its height; otherwise a line
        // taller than the page would fit nowhere and could not be placed.
        if (usado + h > disponible + kTolerancia && !(primera && alInicio)) break;
        tomadas.Add(e);
        usado += h;
    }
    return tomadas;
}

// A single line that refuses lets the whole set be split. An empty set counts as kept together.
bool TTable::MantienenJuntas(const Array& entradas) {
    for (const Value& e : entradas) {
        if (!TTablaModelo::FlagSi(LineaDe(e).Get(kClaveLKeepTogether))) return false;
    }
    return true;
}

bool TTable::ConLaAnterior(const Array& entradas, std::string_view k) {
    if (AlgunaCon(entradas, kClaveLKeepWithPrevious)) return true;
    // A group footer with lines stays with what precedes it even when none of its lines has the
    // flag.
    return k == "groupFooter" && !entradas.empty();
}

bool TTable::AlgunaCon(const Array& entradas, const Clave& flag) {
    for (const Value& e : entradas) {
        if (TTablaModelo::FlagNo(LineaDe(e).Get(flag))) return true;
    }
    return false;
}

// Zero and false are real group values; only nil and blank text count as empty.
bool TTable::ValorGrupoVacio(const Value& v) {
    return v.IsNil() || (v.IsString() && IsBlankText(v.AsStringView()));
}

// The text "1" and the number 1 differ in kind and so belong to different groups. Lists and hashes
// are not compared and count as different even from themselves, which makes every record start a
// new group.
bool TTable::ValoresGrupoIguales(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.IsNil()) return true;
    if (a.IsString() || a.IsNumber() || a.IsDate() || a.IsTimestamp() || a.IsLogical()) return DeepEquals(a, b);
    return false;
}

std::int64_t TTable::IndiceRegistroEnId(std::string_view id) {
    // The id is the table's id, "_", a section key, "_r" and the index: the last such
    // marker belongs to the record, whatever the table's id holds.
    std::int64_t mejor = -1;
    std::size_t posMejor = 0;
    for (const char* k : {"detail", "groupHeader", "groupHeaderRepeat", "groupFooter"}) {
        const std::string marca = "_" + std::string(k) + "_r";
        const std::size_t pos = id.rfind(marca);
        // rfind gives the last marker of one section key, and this keeps the candidate furthest to
        // the right among the keys.
        if (pos == std::string_view::npos || (mejor >= 0 && pos < posMejor)) continue;
        std::size_t p = pos + marca.size();
        const std::size_t inicio = p;
        std::int64_t n = 0;
        bool desborde = false;
        while (p < id.size() && id[p] >= '0' && id[p] <= '9') {
            // The limit leaves room for one more digit up to 9 without overflow. The remaining
            // digits are still passed over so that the end of the number is found, and the
            // candidate is then dropped.
            if (n > (INT64_MAX - 9) / 10) desborde = true;
            if (!desborde) n = n * 10 + (id[p] - '0');
            ++p;
        }
        const std::size_t digitos = p - inicio;
        // The index must look as it is written: at least one digit, no leading zero and a "_"
        // after it. "_detail_r12_" gives 12 and "_detail_r0_" gives 0, but "_detail_r07_" and a
        // number at the very end are refused.
        if (digitos == 0 || desborde || p >= id.size() || id[p] != '_' || (digitos > 1 && id[inicio] == '0')) continue;
        mejor = n;
        posMejor = pos;
    }
    return mejor;
}

// ---- records ----

bool TTable::LeeRegistrosPerezosos() const {
    // True in just those cases where RegistrosTabla would return the runtime records whole, so
    // that they can be read one at a time by the same positions. The tests in both methods must
    // change together.
    const Hash& o = hOpciones_;
    const std::shared_ptr<TRegistrosDetalle>& perezosos = oOpcionesRegistros_.perezosos;
    if (!perezosos) return false;
    if (TTablaModelo::FlagNo(o.Get(kClaveLSemanticDataRuntime))) return true;
    const std::int64_t base = std::max<std::int64_t>(0, Entero(o.Get(kClaveNRegistroBase), 0));
    return static_cast<std::int64_t>(perezosos->size()) > base &&
           TTablaModelo::FlagNo(o.Get(kClaveLRegistrosDetalleGlobalRuntime));
}

// Tries the sources in turn and returns the first that has records: the runtime list, the detail
// groups in the data, the lists under known names, and last the sample rows.
Array TTable::RegistrosTabla(IContextoTabla& ctx) const {
    const Hash& o = hOpciones_;
    const Value& runtime = o.Get(kClaveARegistrosDetalleRuntime);
    // Records built as read, asked for as a list: what the list would have held.
    const std::shared_ptr<TRegistrosDetalle> perezosos = runtime.AsObjectOf<TRegistrosDetalle>();
    const Array lista = perezosos ? perezosos->Todos() : Array();
    const Array& todos = perezosos ? lista : ArrayDe(runtime);
    // With this flag the list is final even when empty, so none of the later sources is tried.
    if (TTablaModelo::FlagNo(o.Get(kClaveLSemanticDataRuntime))) return todos;
    const std::int64_t base = std::max<std::int64_t>(0, Entero(o.Get(kClaveNRegistroBase), 0));
    // Records before the base are left out: with a base of 2 and five records, those at 2, 3 and 4
    // remain. A global list is returned whole instead, because IndiceGlobal then uses the position
    // as it is.
    if (static_cast<std::int64_t>(todos.size()) > base) {
        if (TTablaModelo::FlagNo(o.Get(kClaveLRegistrosDetalleGlobalRuntime))) return todos;
        Array resto;
        for (std::size_t i = static_cast<std::size_t>(base); i < todos.size(); ++i) {
            if (todos[i].IsHash()) resto.Add(todos[i]);
        }
        if (!resto.empty()) return resto;
    }
    const Hash datos = ctx.GetData();
    // One group supplies the table: the first with a usable row. Its fields are renamed to
    // "group.field", and a field given as a hash with "valor" is replaced by that value.
    if (const Hash* grupos = datos.Get(kClaveDetalleVar).HashPtr()) {
        for (const Hash::Entry& g : *grupos) {
            Array registros;
            for (const Value& fila : ArrayDe(g.value)) {
                const Hash* f = fila.HashPtr();
                if (!f) continue;
                Hash registro;
                for (const Hash::Entry& campo : *f) {
                    const Hash* tipado = campo.value.HashPtr();
                    registro.Set(g.key.str() + "." + campo.key.str(),
                                 tipado && tipado->Has("valor") ? tipado->Get(kClaveValor) : campo.value);
                }
                if (!registro.empty()) registros.Add(std::move(registro));
            }
            if (!registros.empty()) return registros;
        }
    }
    // A list counts only if it holds at least one hash; otherwise the next name is tried.
    for (const char* clave : {"lineasTabla", "LINEAS_TABLA", "detalleTabla", "DETALLE_TABLA", "detalle", "DETALLE",
                              "registros", "REGISTROS"}) {
        Array hashes;
        for (const Value& v : ArrayDe(datos.Get(clave))) {
            if (v.IsHash()) hashes.Add(v);
        }
        if (!hashes.empty()) return hashes;
    }
    // Invented rows would put made-up amounts on a real document: only a designer's
    // preview, or a run that asks for them, gets them.
    if (!lDisenador_ && !TTablaModelo::FlagNo(o.Get(kClaveLDatosMuestraRuntime))) return Array();
    Array muestra;
    const struct {
        const char* codigo;
        const char* descripcion;
        int cantidad;
        double precio, total;
    } kMuestra[] = {{"1001", "Articulo prueba 1", 1, 10.50, 10.50},
                    {"1002", "Articulo prueba 2", 2, 5.25, 10.50},
                    {"1003", "Articulo prueba 3", 3, 7.00, 21.00},
                    {"1004", "Articulo prueba 4", 4, 3.50, 14.00}};
    for (const auto& m : kMuestra) {
        muestra.Add(Hash{{"LINEAS_FACTURA.CODIGO_ARTICULO", m.codigo},
                         {"LINEAS_FACTURA.DESCRIPCION", m.descripcion},
                         {"LINEAS_FACTURA.CANTIDAD", m.cantidad},
                         {"LINEAS_FACTURA.PRECIO", Value::Num(m.precio, 2)},
                         {"LINEAS_FACTURA.TOTAL_LINEA", Value::Num(m.total, 2)}});
    }
    return muestra;
}

// The runtime entry is either a plain list or an object that builds records as they are read, so
// at most one of runtime and perezosos gets filled from it.
void TTable::LeerOpciones(IContextoTabla& ctx) {
    hOpciones_ = ctx.GetOpciones();
    OpcionesRegistros& o = oOpcionesRegistros_;
    o.global = TTablaModelo::FlagNo(hOpciones_.Get(kClaveLRegistrosDetalleGlobalRuntime));
    o.base = std::max<std::int64_t>(0, Entero(hOpciones_.Get(kClaveNRegistroBase), 0));
    o.total = Entero(hOpciones_.Get(kClaveNTotalRegistrosRuntime), 0);
    const Value& runtime = hOpciones_.Get(kClaveARegistrosDetalleRuntime);
    o.runtime = ArrayDe(runtime);
    o.perezosos = runtime.AsObjectOf<TRegistrosDetalle>();
}

// g is a position in the whole run, not in the list being drawn. Nil means the run has no such
// record, and callers then look in their own list.
Value TTable::RegistroRun(std::int64_t g) const {
    if (g < 0) return Value();
    const OpcionesRegistros& o = oOpcionesRegistros_;
    if (o.perezosos) return o.perezosos->At(static_cast<std::size_t>(g));
    if (g < static_cast<std::int64_t>(o.runtime.size()) && o.runtime[g].IsHash()) return o.runtime[g];
    return Value();
}

// With a base of 10, the fourth record of the list (i = 3) has global index 13; in a global list
// it stays 3.
std::int64_t TTable::IndiceGlobal(std::int64_t i) const {
    return oOpcionesRegistros_.global ? i : oOpcionesRegistros_.base + i;
}

// Each push needs its PopRegistro once the record has been drawn, or the context would go on
// reading this record.
bool TTable::PushRegistro(IContextoTabla& ctx, const Value& registro, std::int64_t i, std::int64_t total,
                          const Array& registros) const {
    const std::int64_t g = IndiceGlobal(i);
    // The run may hold more records than this list: 20 here out of 100 in the run gives 100.
    const std::int64_t t = std::max(total, oOpcionesRegistros_.total);
    // The run is asked first, so the first record of a list can still see the one before it.
    // Beyond both ends the neighbour is an empty hash.
    const auto vecino = [&](std::int64_t global, std::int64_t local) -> Value {
        if (Value v = RegistroRun(global); v.IsHash()) return v;
        if (local >= 0 && local < static_cast<std::int64_t>(registros.size())) return registros[local];
        return Hash();
    };
    ctx.PushRegistroDetalle(registro, Value::Int(g), Value::Int(t), vecino(g - 1, i - 1), vecino(g + 1, i + 1));
    return true;
}

void TTable::PopRegistro(IContextoTabla& ctx) {
    ctx.PopRegistroDetalle();
}

// Looks in the same places as PushRegistro does, but gives nil when there is no neighbour;
// LineasFrontera takes that as a group boundary.
Value TTable::RegistroAdyacente(IContextoTabla&, const Array& registros, std::int64_t i, std::int64_t d) const {
    if (Value v = RegistroRun(IndiceGlobal(i) + d); v.IsHash()) return v;
    const std::int64_t p = i + d;
    if (p >= 0 && p < static_cast<std::int64_t>(registros.size()) && registros[p].IsHash()) return registros[p];
    return Value();
}

// ---- accumulators ----

void TTable::Acumular(IContextoTabla& ctx) {
    const std::int64_t t = MicrosecondCounter();
    ctx.AcumularDetalle();
    SumarTiempo(kTiempoAcumular, t);
}

void TTable::ReiniciarAcumuladoresLineas(const Array& entradas, IContextoTabla& ctx) {
    for (const Value& e : entradas) {
        const Array& nombres = ArrayDe(LineaDe(e).Get(kClaveAResetAcumuladores));
        Array textos;
        for (const Value& n : nombres) {
            if (n.IsString()) textos.Add(n);
        }
        // One call per line that names accumulators; a line without names makes none.
        if (!textos.empty()) ctx.ResetAcumuladoresSeleccionados(Value(textos));
    }
}

// ---- groups ----

std::vector<std::string> TTable::ExpresionesGrupo(const Hash& secciones, const std::string& ruptura) const {
    std::vector<std::string> lista;
    const auto anadir = [&lista](const std::string& e) {
        if (!e.empty() && std::find(lista.begin(), lista.end(), e) == lista.end()) lista.push_back(e);
    };
    for (const Value& e : ArrayDe(HashDe(Value(hGroup)).Get(kClaveABreakExpressions))) {
        if (e.IsString() && !IsBlankText(e.AsStringView())) anadir(e.AsStr().str());
    }
    for (const char* k : {"groupHeader", "groupFooter"}) {
        for (const Value& linea : ArrayDe(HashDe(secciones.Get(k)).Get(kClaveALines))) {
            anadir(Trim(ValorAString(HashDe(linea).Get(kClaveCGroupExpression))));
        }
    }
    if (!ruptura.empty() && std::find(lista.begin(), lista.end(), ruptura) == lista.end()) {
        lista.insert(lista.begin(), ruptura);
    }
    return lista;
}

// An expression that is exactly a field name is answered from the record without evaluating a
// formula. Otherwise the record's fields serve as local variables during the evaluation.
Value TTable::ValorGrupo(const std::string& expresion, const Value& registro, IContextoTabla& ctx) {
    if (expresion.empty()) return Value();
    const Hash* h = registro.HashPtr();
    if (h) {
        if (const Value* v = h->Find(expresion)) return *v;
    }
    // Remembered because the pop must match the push: a nil or empty record pushes nothing. The
    // pop also comes before the error check, whose early return would otherwise skip it.
    const bool empuja = h && !h->empty();
    if (empuja) ctx.PushVariablesLocales(registro);
    Value v = ctx.EvaluarFormula(expresion);
    if (empuja) ctx.PopVariablesLocales();
    // An expression that fails gives no value (error values are texts in brackets).
    if (v.IsString() && StartsWith(v.AsStringView(), "[")) return Value();
    return v;
}

Array TTable::ValoresGrupo(const std::vector<std::string>& expresiones, const Value& registro,
                          IContextoTabla& ctx) {
    Array valores;
    // A failed expression still adds its nil, so a value's position matches that of its
    // expression.
    for (const std::string& e : expresiones) valores.Add(ValorGrupo(e, registro, ctx));
    return valores;
}

std::string TTable::FirmaGrupo(const Array& valores) {
    return JsonWrite(Value(valores));
}

namespace {

// Lists of plain values that write the same text for certain.
bool MismosValoresPlanos(const Array& a, const Array& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameScalar(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

// Writing JSON for every record is costly, and neighbouring records mostly share their group
// values, so recent signatures are looked up first. The returned reference lasts only until its
// slot is reused.
const std::string& TTable::FirmaGrupoRecordada(const Array& valores) {
    for (FirmaRecordada& f : aFirmas_) {
        // An empty signature marks an unused slot, since even an empty list is written as "[]".
        if (!f.firma.empty() && MismosValoresPlanos(f.valores, valores)) return f.firma;
    }
    FirmaRecordada& f = aFirmas_[nFirmaSiguiente_];
    // Slots are reused in rotation, so the oldest signature is the one replaced.
    nFirmaSiguiente_ = (nFirmaSiguiente_ + 1) % aFirmas_.size();
    f.firma = FirmaGrupo(valores);
    // A copy: the list handed in may be changed after.
    f.valores = valores.Clone();
    return f.firma;
}

// One value that is not empty is enough for false; a list without values counts as empty.
bool TTable::FirmaVacia(const Array& valores) {
    for (const Value& v : valores) {
        if (!ValorGrupoVacio(v)) return false;
    }
    return true;
}

// Picks the lines whose own group changes between the two records. If the region stays the same
// and the customer changes, a line grouped by customer is taken and one grouped by region is not.
Array TTable::LineasFrontera(const Array& entradas, const Value& registro, const Value& otro,
                             const std::string& ruptura, IContextoTabla& ctx) {
    Array out;
    for (const Value& e : entradas) {
        std::string expresion = Trim(ValorAString(LineaDe(e).Get(kClaveCGroupExpression)));
        if (expresion.empty()) expresion = ruptura;
        // A line with no expression, even after falling back on the general one, is taken at every
        // boundary, and so is any line when there is no other record.
        if (expresion.empty() || !otro.IsHash() ||
            !ValoresGrupoIguales(ValorGrupo(expresion, registro, ctx), ValorGrupo(expresion, otro, ctx))) {
            out.Add(e);
        }
    }
    return out;
}

// ---- continuation and breaks ----

std::int64_t TTable::DesplazamientoContinuacion(IContextoTabla& ctx, std::int64_t i) const {
    // The stored offset belongs to one record only: with nRegistro 12 and nLinea 3, the record
    // with global index 12 gets 3 and others get 0. A missing nRegistro reads as -1, which matches
    // no real index.
    const Hash c = ctx.GetContinuacionTabla(cIdTexto_);
    if (Entero(c.Get(kClaveNRegistro), -1) != IndiceGlobal(i)) return 0;
    return std::max<std::int64_t>(0, Entero(c.Get(kClaveNLinea), 0));
}

void TTable::MarcarConsumido(IContextoTabla& ctx, std::int64_t i) const {
    ctx.MarcarRegistroDetalleConsumido(Value::Int(IndiceGlobal(i)));
}

bool TTable::SaltoTablaAntes(IContextoTabla& ctx) {
    const std::string condicion = Trim(cPageBreakCondition);
    // The designer shows the table without its break, so the condition is not even evaluated
    // there.
    if (condicion.empty() || lDisenador_) return false;
    const Hash r = ctx.EvaluarCondicionConEstado(condicion, Value(Hash{{"lLastPageDisponible", false}}));
    // A condition that fails does not break the page. It is reported as a critical composition
    // error that names the table and quotes the condition.
    if (TTablaModelo::FlagNo(r.Get(kClaveLError))) {
        std::string mensaje = "Condicion de salto no valida en tabla " + cIdTexto_ + ": " + condicion;
        const std::string detalle = ValorAString(r.Get(kClaveCError));
        if (!detalle.empty()) mensaje += " -> " + detalle;
        ctx.SetErrorCriticoComposicion(Value(mensaje));
        return false;
    }
    // The outcome of the condition comes back under lVisible, and only the logical true asks for a
    // break.
    return TTablaModelo::FlagNo(r.Get(kClaveLVisible));
}

void TTable::SumarTiempo(Tiempo t, std::int64_t inicioUs) {
    // A clock that steps back counts as zero instead of taking time off the total.
    SumarMicros(t, std::max<std::int64_t>(0, MicrosecondCounter() - inicioUs));
}

void TTable::SumarMicros(Tiempo t, std::int64_t us) {
    aUsTiempos_[t] += us;
    // Uses are counted apart from the time, so a stage that ran in under a microsecond still
    // differs from one that did not run.
    ++aUsosTiempos_[t];
}

void TTable::EscribirTiempos() {
    // The keys follow the order of the Tiempo values, which index them directly.
    static constexpr const char* kClaves[kTiempos] = {"nPartitionMs", "nRenderLinesMs", "nCellContentMs",
                                                      "nAccumulateMs"};
    for (int t = 0; t < kTiempos; ++t) {
        if (aUsosTiempos_[t] > 0) HashAddNumber(hPerformanceDiagnostics, kClaves[t], MillisecondsOf(aUsTiempos_[t]));
    }
    // Without this, the next call would add the same time to the diagnostics again.
    ReiniciarTiempos();
}

void TTable::ReiniciarTiempos() {
    std::fill(std::begin(aUsTiempos_), std::end(aUsTiempos_), 0);
    std::fill(std::begin(aUsosTiempos_), std::end(aUsosTiempos_), 0);
}

}  // namespace qv
