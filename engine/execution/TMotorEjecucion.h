#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Number.h"
#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qv {

class TConectorDatos;
class TContextoEjecucion;
class TMotorComposicion;
class TMotorPaginacion;
class TObjectBase;
class TPlantilla;

// One execution of a template: every design object, in template order, is asked for its
// renderable records through the composition engine; texts of a text flow group close up
// over removed or shortened texts; the pagination engine turns the records into pages.
// Objects decide themselves (through the context) whether and how they are shown, and
// tables consume detail records inside their own rendering, so no record loop is here.
//
// Typical use by the run pipeline:
//   TMotorEjecucion motor(&plantilla, conector.get(), &composicion, &paginacion, &contexto);
//   std::shared_ptr<TDocumentoRenderizable> doc = motor.Ejecutar();
//   Hash perf = motor.GetPerformanceDiagnostics();
//   motor.End();
//
// The five collaborators are borrowed, never owned nor ended here: the creator keeps
// them alive while Ejecutar runs and ends them itself. Any of them may be null: a null
// template counts as a template without objects and an empty page description; a null
// composition engine or context yields no records; a null pagination engine yields no
// document. Label templates take their own road: the template is one label, printed
// once per detail record in the slots of a grid of labels, sheet after sheet
// (TMotorEjecucionEtiquetas.cpp); a cancelled label run answers nil.
class TMotorEjecucion : public TObject {
  public:
    TMotorEjecucion(TPlantilla* plantilla = nullptr, TConectorDatos* conector = nullptr,
                    TMotorComposicion* composicion = nullptr,
                    TMotorPaginacion* paginacion = nullptr,
                    TContextoEjecucion* contexto = nullptr) {
        Init(plantilla, conector, composicion, paginacion, contexto);
    }
    TMotorEjecucion(const TMotorEjecucion&) = delete;
    TMotorEjecucion& operator=(const TMotorEjecucion&) = delete;
    ~TMotorEjecucion() override = default;

    // Stores the five references and resets the performance hash to zeros.
    TMotorEjecucion& Init(TPlantilla* plantilla, TConectorDatos* conector,
                          TMotorComposicion* composicion, TMotorPaginacion* paginacion,
                          TContextoEjecucion* contexto);
    TMotorEjecucion& Create() { return *this; }
    // Drops the five references (without ending them) and empties the performance hash.
    void End();

    TMotorEjecucion& SetPlantilla(TPlantilla* plantilla);
    TMotorEjecucion& SetConectorDatos(TConectorDatos* conector);
    TMotorEjecucion& SetComposicion(TMotorComposicion* composicion);
    TMotorEjecucion& SetPaginacion(TMotorPaginacion* paginacion);
    TMotorEjecucion& SetContextoEjecucion(TContextoEjecucion* contexto);

    // The pages of one execution (for a label template, its sheets). Null when a label
    // run is cancelled or without a pagination engine. Critical composition errors stay in the context for the caller
    // to check; what was produced is still paginated.
    std::shared_ptr<TDocumentoRenderizable> Ejecutar();

    // A copy of the timings of the last Ejecutar: "nSetupMs", "nCompositionMs",
    // "nReflowMs", "nPaginationMs", the tables' sums "nTableSetupMs",
    // "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs", "nTableRenderLinesMs",
    // "nTableCellContentMs", "nTableAccumulateMs" (all 0.0 at the start) and
    // "nTableRecordsExamined" (0 at the start).
    Hash GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

    // The performance hash as it stands before any work.
    static Hash DiagnosticosIniciales();

    // Text flow relocation over a list of renderable records (a new list of shallow
    // copies; the records given are not changed). Texts sharing a "grupoFlujoTexto"
    // move, in their own reading direction, by the height that earlier texts of the
    // group gave up, either by being dropped (an empty text that does not keep empty
    // paragraphs) or by "alturaSuprimidaFlujoTexto". Public so that it can be tested
    // with tables of cases.
    static Array RecolocarFlujoTexto(const Value& list);

    // Adds an object's own timings (a hash with "nSetupMs", "nRecordLoopMs", ...) to the
    // table sums of perf; anything but a hash adds nothing. Public for the same reason.
    static void SumarDiagnosticosTabla(Hash& perf, const Value& diagnosticos);

    // A non-empty array whose every element is a hash holding "tipo".
    static bool EsListaRenderizables(const Value& value);

    // Label sheets, public so that they can be tested with tables of cases. The layout
    // as the label loop reads it (every key present, bounds applied).
    static Hash NormalizarLabelLayout(const Value& layout);
    // Labels on one sheet of a normalised layout: rows by columns.
    static std::int64_t CapacidadEtiquetas(const Hash& layout);
    // {"x", "y"} of the top-left corner of a 0-based slot of a normalised layout.
    static Hash PosicionEtiqueta(const Hash& layout, std::int64_t slot);
    // The 1-based slot of the first sheet where printing starts: the run option
    // "nEtiquetaInicial" (1 when missing) kept within 1..capacity.
    static std::int64_t EtiquetaInicial(const Hash& opciones, std::int64_t capacidad);
    // Moves a record by (dx, dy) when its "x" and "y" are numbers and marks it with
    // "debugEtiqueta"; changes the hash itself. Anything but a hash is returned as it is.
    static Value DesplazarRenderizableEtiqueta(Value record, const Number& dx, const Number& dy,
                                               std::int64_t nRegistro, std::int64_t nSlot);

    TPlantilla* oPlantilla = nullptr;
    TConectorDatos* oConectorDatos = nullptr;
    TMotorComposicion* oComposicion = nullptr;
    TMotorPaginacion* oPaginacion = nullptr;
    TContextoEjecucion* oContextoEjecucion = nullptr;
    Hash hPerformanceDiagnostics;

  private:
    // Appends what the object renders: nothing for nil, the elements of a list of
    // records, otherwise the answer itself as one element.
    void AgregarRenderizableCompuesto(Array& list, TObjectBase& object);

    // One label per record in the slots of the sheets; nil when cancelled.
    std::shared_ptr<TDocumentoRenderizable> EjecutarEtiquetas();
    // The connector's detail records, or one empty record (a label without data).
    Array RegistrosEtiquetas();
    // The template's objects composed for the current record, text flow applied.
    Array ComponerObjetos(Hash& perf);

    // Seam for an object's own timings (tables): no design object reports them yet, so
    // every object answers nil and the table sums stay 0.
    static Value DiagnosticosRendimientoObjeto(TObjectBase& object);

    static Value HGet(const Value& hash, std::string_view key, const Value& def);
    static std::string ValueString(const Value& value);
    static Number ValueNumber(const Value& value);
    static std::int64_t ValueInt(const Value& value);
};

}  // namespace qv
