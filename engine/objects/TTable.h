#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/data/TRegistrosDetalle.h"
#include "engine/objects/TRectangle.h"
#include "engine/objects/TTablaPlanLinea.h"

namespace qv {

class IContextoTabla;

// The table of detail records: a box divided into a table header, group headers, the
// detail, group footers and a table footer, each a list of lines of cells. A call to
// GenerarRenderizable prints, from the first record not yet consumed, as many records as
// the box holds, with their groups, and leaves in the context how far it got, so that the
// run executes it again for the next page. The sections are normalised once, at load.
class TTable : public TRectangle {
  public:
    static constexpr double kTolerancia = 0.25;

    explicit TTable(TObject* parent = nullptr) : TRectangle(parent) { TTable::Init(parent); }
    ~TTable() override;

    TTable& Init(TObject* parent) override;
    TTable& Create() override;
    // Ends the cell objects and forgets the caches.
    void End() override;
    Hash Save() override;
    TTable& Load(const Value& record) override;

    // The frame, then the lines of one page; nil when the table is not visible.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;
    bool TieneDatosExportables() const override { return true; }
    bool ConsumeRegistrosDetalle() const override { return true; }
    // Columns and rows of the detail data (every record the context's options carry).
    Value GenerarDatosExportables(IContextoObjeto& oContexto) override;
    Value DiagnosticosRendimiento() const override { return hPerformanceDiagnostics.Clone(); }
    Hash GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

    // The normalised sections (normalised and cached first when needed).
    const Hash& SeccionesNormalizadas();

    // Persisted members, after the rectangle's.
    Hash hHeader;
    Hash hSections;
    Hash hGroup;
    std::string cPageBreakCondition;
    bool lFixedSeparators = false;
    bool lFooterOnBottom = true;
    std::string cHeightMode = "fixed";

    Hash hPerformanceDiagnostics;

    // ---- pieces with no state, public so that they can be tested alone ----

    // A line entry as sections pass them around: {"index", "line"}.
    static Value Entrada(std::int64_t index, const Value& linea);
    // reserved top + height (default 8) + reserved bottom, over the entries.
    static double AlturaLineas(const Array& entradas);
    // The entries that fit in `disponible` (tolerance 0.25); at body start the first is
    // always taken.
    static Array LineasQueCaben(const Array& entradas, double disponible, bool alInicio);
    static bool MantienenJuntas(const Array& entradas);
    static bool ConLaAnterior(const Array& entradas, std::string_view k);
    // Whether some line holds the flag as the logical true.
    static bool AlgunaCon(const Array& entradas, const Clave& flag);
    static bool ValorGrupoVacio(const Value& v);
    static bool ValoresGrupoIguales(const Value& a, const Value& b);
    // "_r" + index of a record id written by a table, or -1; the table's own id may hold
    // anything, so the index is read after the last section key.
    static std::int64_t IndiceRegistroEnId(std::string_view id);

  private:
    struct Corrida;
    struct Lineas {
        Array visibles;
        Array ocultas;
    };

    // ---- records and their variables ----
    Array RegistrosTabla(IContextoTabla& ctx) const;
    // Whether RegistrosTabla would answer the run's records built as read, which a pass
    // then reads one at a time instead of as a list.
    bool LeeRegistrosPerezosos() const;
    // The run's record at a run index (nil out of range or not a record).
    Value RegistroRun(std::int64_t g) const;
    // The call's options, with what every record reads from them taken out once.
    void LeerOpciones(IContextoTabla& ctx);
    std::int64_t IndiceGlobal(std::int64_t i) const;
    bool PushRegistro(IContextoTabla& ctx, const Value& registro, std::int64_t i, std::int64_t total,
                      const Array& registros) const;
    static void PopRegistro(IContextoTabla& ctx);
    Value RegistroAdyacente(IContextoTabla& ctx, const Array& registros, std::int64_t i, std::int64_t d) const;

    // ---- choosing lines ----
    Lineas PartirLineas(const Hash& secciones, std::string_view k, IContextoTabla& ctx,
                        std::optional<std::int64_t> r);
    Array LineasVisibles(const Hash& secciones, std::string_view k, IContextoTabla& ctx,
                         std::optional<std::int64_t> r) {
        return PartirLineas(secciones, k, ctx, r).visibles;
    }
    bool LineaVisible(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx);
    bool LineaSuprimida(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx);
    bool LineaVacia(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx,
                    std::optional<std::int64_t> r);
    bool CondicionCierta(std::string_view condicion, IContextoTabla& ctx, const std::string& prefijoAviso);
    static bool TieneContenido(const Value& registro);

    // ---- drawing ----
    double DibujarLineas(Array& salida, std::string_view k, const Array& entradas, double y, double z,
                         IContextoTabla& ctx, std::optional<std::int64_t> r);
    void DibujarSeparadoresFijos(Array& salida, const Hash& secciones, double yTop, double yBottom, double z,
                                 IContextoTabla& ctx);
    // The line's plan, made on first use and kept while what it was made from holds.
    const TTablaPlanLinea& PlanLinea(std::string_view k, std::int64_t n, const Hash& linea, double z,
                                     IContextoTabla& ctx);
    void DibujarLineaPlan(Array& salida, const TTablaPlanLinea& p, double& y, IContextoTabla& ctx,
                          std::optional<std::int64_t> r, std::int64_t& usCeldas);
    // The cell's content object, shared by every record of the table (made on first use);
    // null when the cell holds nothing that prints.
    std::shared_ptr<TObjectBase> ObjetoCelda(const Hash& celda, std::string_view k, std::int64_t n, std::int64_t c,
                                             std::string& tipo);
    Value RenderizarCelda(TObjectBase& o, const std::string& tipo, std::string_view id, const Value& x, const Value& y,
                          const Value& w, const Value& h, const Value& z, IContextoTabla& ctx);
    Value ContenidoCelda(const Hash& celda, std::string_view k, std::int64_t n, std::int64_t c,
                         std::optional<std::int64_t> r, double x, double y, double w, double h, double z,
                         IContextoTabla& ctx, bool guardar);
    Value FondoCelda(const Hash& celda, std::string_view k, std::int64_t n, std::int64_t c,
                     std::optional<std::int64_t> r, double x, double y, double w, double h, double z,
                     IContextoTabla& ctx);
    double AnchoLinea(const Hash& linea) const;
    double IzquierdaLinea(const Hash& linea, double w, std::string_view k) const;
    double GrosorBorde(const Hash& borde) const;
    Hash BordeDibujado(const Hash& linea, std::string_view k, bool& fijos) const;
    std::string ColorBorde(const Hash& borde, IContextoTabla& ctx);
    std::string ColorFondo(const Hash& fondo, IContextoTabla& ctx);
    std::string ColorZebra(const Hash& linea, std::int64_t g, const std::string& color) const;
    static Value OpacidadZebra(const Hash& linea, std::int64_t g);
    double RedondeoBorde(double h, const Hash& borde) const;
    static bool SeparadorInterno(const Array& celdas, std::size_t i);
    static bool BordeInferiorPrevio(const Array& salida, double x, double y, double w);
    std::string IdBase(std::string_view k, std::optional<std::int64_t> r) const;
    std::string IdLinea(std::string_view k, std::int64_t n, std::optional<std::int64_t> r) const;
    std::string IdCelda(std::string_view k, std::int64_t n, std::int64_t c, std::optional<std::int64_t> r,
                        std::string_view sufijo) const;
    std::string IdSeparador(std::string_view k, std::int64_t n, std::size_t i, std::optional<std::int64_t> r) const;
    static Value RegistroLinea(const std::string& id, double x, double y, double h, double w, double bw, double z,
                               const std::string& fondo, const std::string& color, const Hash& borde, double opacidad,
                               double redondeoMm);
    static Value RegistroTrazo(const std::string& id, double x, double y, double w, double h, double z,
                               const std::string& color);
    void LimpiarCacheObjetos();

    // ---- accumulators ----
    void Acumular(IContextoTabla& ctx);
    static void ReiniciarAcumuladoresLineas(const Array& entradas, IContextoTabla& ctx);

    // ---- groups ----
    std::vector<std::string> ExpresionesGrupo(const Hash& secciones, const std::string& ruptura) const;
    Value ValorGrupo(const std::string& expresion, const Value& registro, IContextoTabla& ctx);
    // The record's value for every group expression, evaluated once; its signature
    // (one text) and whether every value is empty are read from that list.
    Array ValoresGrupo(const std::vector<std::string>& expresiones, const Value& registro, IContextoTabla& ctx);
    static std::string FirmaGrupo(const Array& valores);
    // The same text, remembered for the last few lists of plain values: a record's
    // values are signed again as the next one's previous and the previous one's next.
    const std::string& FirmaGrupoRecordada(const Array& valores);
    static bool FirmaVacia(const Array& valores);
    Array LineasFrontera(const Array& entradas, const Value& registro, const Value& otro, const std::string& ruptura,
                         IContextoTabla& ctx);

    // ---- continuation and breaks ----
    std::int64_t DesplazamientoContinuacion(IContextoTabla& ctx, std::int64_t i) const;
    void MarcarConsumido(IContextoTabla& ctx, std::int64_t i) const;
    bool SaltoTablaAntes(IContextoTabla& ctx);

    // Step timings of one call, summed in microseconds and written to the diagnostics at
    // its end (a lookup per record and cell otherwise).
    enum Tiempo { kTiempoParticion, kTiempoLineas, kTiempoCeldas, kTiempoAcumular, kTiempos };
    void SumarTiempo(Tiempo t, std::int64_t inicioUs);
    void SumarMicros(Tiempo t, std::int64_t us);
    void EscribirTiempos();
    void ReiniciarTiempos();

    std::string cIdTexto_;  // cId as text, set at every run
    std::optional<Hash> hNormalizedSectionsCache_;
    std::unordered_map<std::string, std::shared_ptr<TObjectBase>> hCellObjectCache_;
    std::unordered_map<std::string, Value> hCellRenderCache_;
    std::string cClaveCelda_;  // the cell cache key being built
    std::vector<std::unique_ptr<TTablaPlanLinea>> aPlanesLinea_;
    std::string cFirmaPlanes_;  // the members and frame colour the plans were made with
    std::int64_t aUsTiempos_[kTiempos] = {};
    int aUsosTiempos_[kTiempos] = {};
    std::string cIdRegistro_;  // the record id being built
    bool lDisenador_ = false;
    Hash hOpciones_;            // the run options of the current call
    struct OpcionesRegistros {
        bool global = false;     // the records are the run's, indexed as such
        std::int64_t base = 0;   // else the first one's index in the run
        std::int64_t total = 0;  // the run's record count, when known
        Array runtime;           // the run's records
        std::shared_ptr<TRegistrosDetalle> perezosos;  // or those records built as read
    } oOpcionesRegistros_;
    struct SoltarOpciones {
        OpcionesRegistros& o;
        ~SoltarOpciones() { o = OpcionesRegistros(); }
    };
    std::string cColorMarco_;   // the frame's border colour: the lines' last fallback
    struct FirmaRecordada {
        Array valores;
        std::string firma;
    };
    std::array<FirmaRecordada, 4> aFirmas_{};
    std::size_t nFirmaSiguiente_ = 0;
};

}  // namespace qv
