// Page totals fixed once all pages exist: the last page run again as the last page,
// then every page-count text written again with the real total.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TGeneradorPaginas.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

bool SinPagina(const std::shared_ptr<TDocumentoRenderizable>& doc) {
    return !doc || doc->TotalPaginas() == 0;
}

std::string Texto(const Value& v) {
    return v.IsString() ? v.AsStr().str() : ValueToText(v);
}

}  // namespace

void TGeneradorPaginas::FinalizarPaginacion(TDocumentoRenderizable& documento, const EstadoPagina& ultima) {
    if (documento.TotalPaginas() == 0) return;
    // The last execution's first page: what it made from there on is made again.
    std::int64_t p = std::clamp<std::int64_t>(ultima.nPagina, 1, documento.TotalPaginas());
    const std::int64_t n = static_cast<std::int64_t>(datos_.NumeroFilas());
    const Value registros = RegistrosRun();
    std::int64_t b = ultima.nBase;
    Hash acumulados = ultima.hAcumuladores.Clone();
    Hash continuaciones = ultima.hContinuaciones.Clone();

    Hash comunes = hComunes_.Clone();
    comunes.Set("nTotalRegistrosRuntime", Value::Int(n));
    comunes.Set("aRegistrosDetalleRuntime", registros);
    comunes.Set("lRegistrosDetalleGlobalRuntime", true);
    comunes.Set("lTotalPaginasConocido", true);

    // The pages from p on become the execution's pages (more than one when a text split).
    const auto colocar = [&documento](std::int64_t pagina, const std::shared_ptr<TDocumentoRenderizable>& origen) {
        const std::int64_t hechas = origen->TotalPaginas();
        documento.TruncarPaginas(pagina - 1);
        documento.AnexarPaginas(*origen);
        return hechas;
    };

    // Only an object that consumes records can change what the last page holds: without
    // one the re-execution consumes nothing and its page would be thrown away.
    const bool reejecutar = ConsumeRegistros();
    while (reejecutar && b < n && !Cancelado()) {
        Hash run = comunes.Clone();
        run.Set("nRegistroBase", Value::Int(b));
        run.Set("hAcumuladoresIniciales", acumulados);
        run.Set("hContinuacionesTabla", continuaciones);
        run.Set("lOmitirResetInicialAcumuladores", !acumulados.empty());
        run.Set("nPaginaActualRuntime", Value::Int(p));
        run.Set("nTotalPaginasRuntime", Value::Int(p));
        const Value semilla(Array{datos_.Fila(static_cast<std::size_t>(b))});

        Ejecucion ultimaPagina = Ejecutar(OpcionesConProgreso(run), semilla);
        const std::int64_t k = ultimaPagina.nConsumidos;
        if (SinPagina(ultimaPagina.oDocumento) || k == 0) {
            Terminar(ultimaPagina.oDocumento);
            break;
        }
        if (b + k >= n) {
            colocar(p, ultimaPagina.oDocumento);
            Terminar(ultimaPagina.oDocumento);
            b += k;
            pag_.Set("nLastDataLine", Value::Int(std::min(n, b)));
            if (pag_.Get("lLastPageSplit").AsBool()) {
                pag_.Set("cTerminationReason", "all-data-consumed-after-lastpage-split");
            }
            break;
        }
        Terminar(ultimaPagina.oDocumento);

        // What only the last page shows took room: this page is not the last one after all.
        pag_.Set("lLastPageSplit", true);
        pag_.Set("nLastPageSplitPages", Value::Int(ValueToInt(pag_.Get("nLastPageSplitPages")) + 1));
        run.Set("nTotalPaginasRuntime", Value::Int(p + 1));
        run.Set("nRegistroFinRuntime", Value::Int(b + k));
        Ejecucion partida = Ejecutar(OpcionesConProgreso(run), semilla);
        if (SinPagina(partida.oDocumento) || partida.nConsumidos == 0) {
            Terminar(partida.oDocumento);
            break;
        }
        const std::int64_t hechas = colocar(p, partida.oDocumento);
        Terminar(partida.oDocumento);
        acumulados = partida.hAcumuladores;
        continuaciones = partida.hContinuaciones;
        b += partida.nConsumidos;
        pag_.Set("nLastDataLine", Value::Int(std::min(n, b)));
        p += hechas;
    }
    ActualizarTextosPaginacion(documento);
}

// ---- page-count texts ----

// The new fragments of split texts while their fragments are met page by page, and the
// pages to add after the last fragment of a text that outgrew them.
struct TGeneradorPaginas::Reescritura {
    struct Secuencia {
        Hash hModelo;  // the last fragment met: the shape of added fragments
        std::string cCompleto;  // the new text, as a text that does not split keeps it
        std::vector<TMotorPaginacion::LineaVisual> aLineas;
        std::vector<TMotorPaginacion::GrupoLineas> aGrupos;
        std::size_t nUsados = 0;  // highest fragment number met
        std::int64_t nUltimaPagina = 0;
        std::string cTexto(std::size_t k) const {
            if (aGrupos.size() <= 1) return k == 1 ? cCompleto : std::string();
            return k >= 1 && k <= aGrupos.size() ? TMotorPaginacion::UnirLineas(aLineas, aGrupos[k - 1]) : std::string();
        }
    };
    bool lPapelFijo = true;
    std::unordered_map<std::string, Secuencia> abiertas;
    // Added pages after a page: the overflow fragments, m-th fragment on the m-th page.
    std::map<std::int64_t, std::vector<Array>> anadidas;

    // A text that may split into fragments across pages.
    bool Divisible(const Hash& registro) const {
        const Value& tipo = registro.Get("tipo");
        const Value& permite = registro.Get("permiteSaltoPagina");
        return lPapelFijo && tipo.IsString() &&
               (tipo.AsStringView() == "texto" || tipo.AsStringView() == "texto_formateado") && permite.IsLogical() &&
               permite.AsBool();
    }

    Secuencia Abrir(const Hash& registro, const std::string& texto) const {
        Secuencia s;
        Hash copia = registro.Clone();
        copia.Set("texto", texto);
        s.aLineas = TMotorPaginacion::LineasVisuales(copia);
        s.aGrupos = TMotorPaginacion::FragmentarLineas(copia, s.aLineas);
        s.cCompleto = texto;
        return s;
    }

    // Fragments the text's old pages did not hold go onto pages added after its last one.
    void Cerrar(Secuencia& s) {
        if (s.aGrupos.size() <= s.nUsados) return;
        std::vector<Array>& paginas = anadidas[s.nUltimaPagina];
        const Value id = s.hModelo.Get("idOrigenPaginacion", s.hModelo.Get("id", Value("")));
        const std::string idTexto = Texto(id);
        for (std::size_t k = s.nUsados + 1; k <= s.aGrupos.size(); ++k) {
            const TMotorPaginacion::GrupoLineas& grupo = s.aGrupos[k - 1];
            Hash fragmento = s.hModelo.Clone();
            const std::string texto = s.cTexto(k);
            if (const Array* runs = fragmento.Get("runs").ArrayPtr(); runs && !runs->empty()) {
                // The overflow keeps the style the text ends with.
                const Hash* ultimo = (*runs)[runs->size() - 1].HashPtr();
                Hash run = ultimo ? ultimo->Clone() : Hash();
                run.Set("cText", texto);
                fragmento.Set("runs", Array{Value(run)});
            }
            fragmento.Set("texto", texto);
            Array finales;
            for (std::size_t i = grupo.inicio; i < grupo.fin; ++i) finales.Add(s.aLineas[i].finParrafo);
            fragmento.Set("finalesParrafo", finales);
            fragmento.Set("idOrigenPaginacion", id);
            fragmento.Set("nPaginaContinuacion", Value::Int(static_cast<std::int64_t>(k)));
            if (!idTexto.empty()) fragmento.Set("id", idTexto + "__page_" + std::to_string(k));
            const std::size_t m = k - s.nUsados;
            if (paginas.size() < m) paginas.resize(m);
            paginas[m - 1].Add(fragmento);
        }
    }
};

std::string TGeneradorPaginas::EvaluarTexto(const Hash& registro, TContextoEjecucion& contexto) {
    const std::int64_t n = static_cast<std::int64_t>(datos_.NumeroFilas());
    const std::int64_t k = IndiceRegistroRender(Texto(registro.Get("id")));
    // Table cells carry the index of the record they show: it is made current again.
    const bool conRegistro = k >= 0 && k < n;
    if (conRegistro) {
        const Value anterior = k == 0 ? Value(Hash()) : RegistroRun(static_cast<std::size_t>(k - 1));
        const Value actual = RegistroRun(static_cast<std::size_t>(k));
        const Value siguiente = k == n - 1 ? Value(Hash()) : RegistroRun(static_cast<std::size_t>(k + 1));
        contexto.PushRegistroDetalle(actual, Value::Int(k), Value::Int(n), anterior, siguiente);
    }
    std::string texto = ValueToText(contexto.EvaluarFormula(Texto(registro.Get("formula"))));
    if (conRegistro) contexto.PopRegistroDetalle();
    return texto;
}

bool TGeneradorPaginas::ReescribirTextos(TDocumentoRenderizable& documento, TContextoEjecucion& contexto,
                                         bool usarMarcas) {
    Reescritura r;
    r.lPapelFijo = documento.cPaperHeightMode != "content";
    const std::int64_t total = documento.TotalPaginas();
    for (std::int64_t i = 1; i <= total; ++i) {
        contexto.SetEstadoPagina(Value::Int(i), Value::Int(total));
        // A stored page keeps its page-count texts beside its file: it is not read back. Of
        // a page the host took only they are left, with the texts of earlier rounds.
        Array marcados;
        const bool entregada = documento.OrdenEntrega(i) >= 0;
        const bool conMarcas = (usarMarcas || entregada) && documento.GetRegistrosMarcados(Value::Int(i), marcados);
        Hash pagina;
        std::vector<std::pair<std::int64_t, Value>> candidatos;  // 1-based position, record
        if (conMarcas) {
            for (const Value& m : marcados) {
                const Value registro = HGet(m, "hRegistro", Value());
                if (registro.IsHash()) candidatos.emplace_back(ValueToInt(HGet(m, "nIndex", Value())), registro.AsHash().Clone());
            }
        } else {
            pagina = documento.GetPagina(Value::Int(i));
            const Array* lista = pagina.Get("objetos").ArrayPtr();
            if (!lista) continue;
            for (std::size_t j = 0; j < lista->size(); ++j) {
                candidatos.emplace_back(static_cast<std::int64_t>(j) + 1, (*lista)[j]);
            }
        }
        Array parches;
        for (auto& [posicion, valor] : candidatos) {
            Hash* registro = valor.HashPtr();
            if (!registro) continue;
            const Value& tipo = registro->Get("tipo");
            if (!tipo.IsString() || !tipo.AsStringView().starts_with("texto")) continue;
            const std::string formula = Texto(registro->Get("formula"));
            if (!TextoUsaTotalPaginas(formula)) continue;

            std::string texto;
            if (!r.Divisible(*registro)) {
                texto = EvaluarTexto(*registro, contexto);
            } else {
                // A split text is evaluated once, on the page of its first fragment (where
                // it was evaluated when the pages were made), and its fragments share it.
                const Value& parte = registro->Get("nPaginaContinuacion");
                const std::size_t k = parte.IsNumber() ? static_cast<std::size_t>(std::max<std::int64_t>(1, ValueToInt(parte))) : 1;
                const std::string clave =
                    Texto(registro->Get("idOrigenPaginacion", registro->Get("id", Value("")))) + '\x1f' + formula;
                auto abierta = r.abiertas.find(clave);
                if (k == 1 || abierta == r.abiertas.end()) {
                    if (abierta != r.abiertas.end()) r.Cerrar(abierta->second);
                    abierta = r.abiertas.insert_or_assign(clave, r.Abrir(*registro, EvaluarTexto(*registro, contexto))).first;
                }
                Reescritura::Secuencia& s = abierta->second;
                texto = s.cTexto(k);
                s.nUsados = std::max(s.nUsados, k);
                s.nUltimaPagina = i;
                s.hModelo = registro->Clone();
            }
            registro->Set("texto", texto);
            // Patch positions count from 1.
            parches.Add(Hash{{"nIndex", Value::Int(posicion)}, {"uTexto", std::move(texto)}});
        }
        if (parches.empty()) continue;
        if (entregada || documento.IsPageSpooling()) {
            documento.SetParchesTextoPagina(Value::Int(i), Value(parches));
        } else {
            documento.ActualizarContenidoPagina(Value::Int(i), Value(pagina));
        }
    }
    for (auto& [clave, s] : r.abiertas) r.Cerrar(s);
    if (r.anadidas.empty()) return false;
    std::vector<TDocumentoRenderizable::PaginaInsertada> inserciones;
    for (auto& [despuesDe, paginas] : r.anadidas) {
        for (Array& objetos : paginas) inserciones.push_back({despuesDe, std::move(objetos)});
    }
    documento.InsertarPaginas(inserciones);
    return true;
}

void TGeneradorPaginas::ActualizarTextosPaginacion(TDocumentoRenderizable& documento) {
    if (documento.TotalPaginas() == 0 || !UsaTotalPaginas()) return;
    const Value registros = RegistrosRun();
    const auto leidos = registros.AsObjectOf<TRegistrosDetalle>();
    const std::size_t nRegistros = leidos ? leidos->size() : registros.IsArray() ? registros.ArrayPtr()->size() : 0;
    Array semilla;
    if (datos_.NumeroFilas() > 0) semilla.Add(datos_.Fila(0));
    std::shared_ptr<TConectorDatosReg> conector = CrearConector(datos_, Value(semilla));
    // A text that outgrows its pages adds pages, which changes the total once more.
    for (int ronda = 0; ronda < kRondasReescritura; ++ronda) {
        std::shared_ptr<TEvaluadorFormulas> evaluador = TFabricaEvaluador::Crear(Value(), enlace_.oAcceso);
        Hash opciones = hComunes_.Clone();
        opciones.Set("nTotalPaginasRuntime", Value::Int(documento.TotalPaginas()));
        opciones.Set("lTotalPaginasConocido", true);
        opciones.Set("aRegistrosDetalleRuntime", registros);
        opciones.Set("nTotalRegistrosRuntime", Value::Int(static_cast<std::int64_t>(nRegistros)));
        TContextoEjecucion contexto(conector, evaluador, Value(opciones));
        contexto.Create();
        // Marked copies hold the texts as they were made: later rounds read the pages.
        const bool anadidas = ReescribirTextos(documento, contexto, ronda == 0);
        contexto.End();
        evaluador->End();
        if (!anadidas || documento.HasPageSpoolError()) break;
    }
    conector->End();
}

}  // namespace qv
