/*
 * Turns an image object into a renderable record whose picture is a data URI. GenerarRenderizable
 * evaluates the source formula through a plan compiled once per formula text, hands the value to
 * Resolver, and writes the result beside the box's decoration. Resolver works over aResueltas_, a
 * small list ordered by last use, and goes to TImageUtil only when no kept entry still holds. Load
 * and End empty both the plan and the list, so nothing worked out for an earlier definition
 * survives.
 */
#include "engine/objects/TQvImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TAccesoFicheros.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueSerializer.h"
#include "engine/objects/TImageUtil.h"

namespace qv {
namespace {

// A source this long is no path: its result depends on its text alone.
constexpr std::size_t kLargoRuta = 4096;

// The measure for the byte budget: only the data URI text counts, and a result without one weighs
// 0.
std::size_t BytesDe(const Hash& resultado) {
    const Value& uri = resultado.Get("dataUri");
    return uri.IsString() ? uri.AsStringView().size() : 0;
}

// Two values that are not strings never match, so a missing data URI is not taken for the same
// picture as another missing one.
bool MismoTexto(const Value& a, const Value& b) {
    return a.IsString() && b.IsString() && a.AsStringView() == b.AsStringView();
}

}  // namespace

TQvImage& TQvImage::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Imagen";
    cType = "TImage";
    EstablecerBordes(false);
    cSource = "RUTA_LOGO";
    cSourceType = "auto";
    lKeepRatio = true;
    cFit = "contain";
    return *this;
}

void TQvImage::End() {
    TObjectBase::End();
    uSourcePlan_.reset();
    cSourcePlanSource_.clear();
    aResueltas_.clear();
}

Hash TQvImage::Save() {
    Hash h = TObjectBase::Save();
    h.Append("cSource", cSource);
    h.Append("cSourceType", cSourceType);
    h.Append("lKeepRatio", lKeepRatio);
    h.Append("cFit", cFit);
    return h;
}

// Keys absent from the record leave the member as it was. The caches below are cleared even when
// the record is no hash.
TQvImage& TQvImage::Load(const Value& record) {
    TObjectBase::Load(record);
    if (const Hash* h = record.HashPtr()) {
        cSource = HashValueOrDefault(*h, "cSource", cSource);
        cSourceType = HashValueOrDefault(*h, "cSourceType", cSourceType);
        cFit = HashValueOrDefault(*h, "cFit", cFit);
        if (const Value* v = h->Find("lKeepRatio")) lKeepRatio = ValorALogico(*v);
    }
    uSourcePlan_.reset();
    cSourcePlanSource_.clear();
    aResueltas_.clear();
    return *this;
}

Value TQvImage::HashValueOrDefault(const Hash& h, std::string_view key, const Value& def) {
    const Value* v = h.Find(key);
    return v ? *v : def;
}

void TQvImage::Guardar(const Resuelta& r) {
    // A picture larger than the budget is never kept: it would push every other one out.
    if (BytesDe(r.resultado) > kMaxBytesGuardados) return;
    std::size_t bytes = BytesDe(r.resultado);
    for (const Resuelta& g : aResueltas_) bytes += BytesDe(g.resultado);
    // Drops from the front, the least recently used, until both limits leave room for the new
    // entry. With pictures of 50 and 40 MiB kept and one of 20 coming, 110 exceeds 96, so the 50
    // goes and 60 remain. With eight small ones kept, one goes and the count returns to eight.
    while (!aResueltas_.empty() && (aResueltas_.size() >= kMaxGuardadas || bytes > kMaxBytesGuardados)) {
        bytes -= BytesDe(aResueltas_.front().resultado);
        aResueltas_.erase(aResueltas_.begin());
    }
    aResueltas_.push_back(r);
}

// Answers from the kept entry for this source and type when it still holds, otherwise resolves
// afresh and replaces it. Both ways the old entry is removed before the new one is added, so a
// pair of source and type is held at most once.
TQvImage::Resuelta TQvImage::Resolver(IContextoObjeto& oContexto, const Value& fuente, const std::string& tipo) {
    const std::uint64_t generacion = oContexto.Generacion();
    // A text that cannot name a file gives the same picture whenever it comes back; a
    // path is looked up again on every page (its file may change), within one page once.
    const bool porContenido = !fuente.IsString() || fuente.AsStringView().size() > kLargoRuta ||
                              LowerCase(Trim(tipo)) == "datos";
    const auto misma = [&](const Resuelta& g) {
        return g.tipo == tipo && (fuente.IsString() ? MismoTexto(g.fuente, fuente) : SameScalar(g.fuente, fuente));
    };
    const TAccesoFicheros* acceso = oContexto.AccesoFicheros();
    const auto vigente = [&](const Resuelta& g) {
        // Generation 0 never counts as the current page, so path entries then go through the file
        // check below.
        if (porContenido || (generacion != 0 && g.generacion == generacion)) return true;
        // On a later page: the same file, unchanged and still readable, is the same picture.
        if (g.ruta.empty() || TImageUtil::ResolverRuta(fuente) != g.ruta) return false;
        Firma ahora;
        // The permission is asked again here, since TImageUtil, which is given the same access
        // object, is not called for a reused picture.
        return FirmaDe(g.ruta, ahora) && ahora == g.firma && (!acceso || acceso->Permitido(g.ruta));
    };
    const auto it = std::find_if(aResueltas_.rbegin(), aResueltas_.rend(), misma);
    if (it != aResueltas_.rend() && vigente(*it)) {
        // Copied before the erase, which would invalidate the iterator. The new generation lets
        // later lookups in this page skip the file check.
        Resuelta g = *it;
        g.generacion = generacion;
        // A reverse iterator's base() lies one past its element, so next(it).base() is the element
        // itself: for the last entry, rbegin().base() is end() and the step back gives end() - 1.
        aResueltas_.erase(std::next(it).base());
        aResueltas_.push_back(g);
        return g;
    }

    Resuelta nueva{fuente, tipo, Hash(), std::string(), generacion, std::string(), Firma()};
    // The file's state is taken before it is read: a change while reading shows next time.
    if (!porContenido) {
        nueva.ruta = TImageUtil::ResolverRuta(fuente);
        // An empty path means the entry cannot be confirmed on a later page and will be resolved
        // again.
        if (!nueva.ruta.empty() && !FirmaDe(nueva.ruta, nueva.firma)) nueva.ruta.clear();
    }
    nueva.resultado = TImageUtil::Resolver(fuente, Value(tipo), acceso, &nueva.motivo);
    // A failure forgets its path: it is reused within the same page, but a later page tries the
    // file again.
    if (!nueva.motivo.empty()) nueva.ruta.clear();
    if (it != aResueltas_.rend()) {
        // The same picture as before keeps the data URI already held.
        if (MismoTexto(it->resultado.Get("dataUri"), nueva.resultado.Get("dataUri")) &&
            MismoTexto(it->resultado.Get("mime"), nueva.resultado.Get("mime"))) {
            nueva.resultado = it->resultado;
        }
        // Must come before Guardar, which changes the vector and would leave this iterator
        // invalid.
        aResueltas_.erase(std::next(it).base());
    }
    Guardar(nueva);
    return nueva;
}

// False for a missing file or anything but a regular one, leaving the signature untouched. Device
// and inode reveal a file swapped for another under the same name; size and time reveal one
// rewritten in place.
bool TQvImage::FirmaDe(const std::string& ruta, Firma& firma) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    firma.dispositivo = static_cast<std::uint64_t>(st.st_dev);
    firma.nodo = static_cast<std::uint64_t>(st.st_ino);
    firma.bytes = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
    firma.modificado = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

Value TQvImage::GenerarRenderizable(IContextoObjeto& oContexto) {
    if (!EsVisibleEnEjecucion(oContexto)) return Value();

    const std::string cFormula = ValorAString(cSource);
    Value fuente = cSource;
    // A blank source is not evaluated; it goes to Resolver as held.
    if (!Trim(cFormula).empty()) {
        if (cFormula != cSourcePlanSource_) {
            uSourcePlan_ = oContexto.CompilarPlanFormula(cFormula);
            cSourcePlanSource_ = cFormula;
        }
        IContextoObjeto::ResultadoFormula r = oContexto.EvaluarPlanFormulaResultado(uSourcePlan_, cFormula);
        // An evaluation error only adds a warning. The value still goes on to Resolver, so the
        // object keeps its place in the output with a record.
        if (ValorALogico(r.lError)) {
            oContexto.AddAviso("Imagen " + ValorAString(cId) + ": la fuente " + cFormula +
                               " no se puede evaluar: " + ValorAString(r.cError));
        }
        fuente = std::move(r.valor);
    }
    const Resuelta resuelta = Resolver(oContexto, fuente, TImageUtil::ValorAString(cSourceType));
    const Hash& res = resuelta.resultado;
    if (!resuelta.motivo.empty()) {
        oContexto.AddAviso("Imagen " + ValorAString(cId) + " no disponible: " + resuelta.motivo);
    }

    const std::string cFondo = EvaluarColor(oContexto, cBackgroundColorFormula, cBackgroundColor);
    const std::string cBorde = EvaluarColor(oContexto, cBorderColorFormula, cBorderColor);
    const std::string cSombra = EvaluarColor(oContexto, cShadowColorFormula, cShadowColor);

    Hash r;
    // The exact key count: 11 up to "mantenerProporcion", 13 of decoration without
    // "rotacionOriginal", "zIndex" and 4 of padding.
    r.reserve(29);
    r.Append("id", cId);
    r.Append("tipo", "imagen");
    r.Append("x", nLeft);
    r.Append("y", nTop);
    r.Append("ancho", nWidth);
    r.Append("alto", nHeight);
    // The three picture keys are written even when the result lacks them, as empty text.
    r.Append("dataUri", HashValueOrDefault(res, "dataUri", Value("")));
    r.Append("mime", HashValueOrDefault(res, "mime", Value("")));
    r.Append("error", HashValueOrDefault(res, "error", Value("")));
    r.Append("ajuste", cFit);
    r.Append("mantenerProporcion", lKeepRatio);
    AppendDecoracion(r, Value(cFondo), Value(cBorde), Value(cSombra), false);
    r.Append("zIndex", nZIndex);
    for (const Hash::Entry& e : PaddingRenderizable()) r.Append(e.key, e.value);
    return r;
}

}  // namespace qv
