#pragma once

#include <string>
#include <vector>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

class IContextoTabla;

// Chart data for a renderer: its formulas evaluated once per detail record of its data
// group give a list of labelled points, or for the kind "crosstab" a cross table of
// summed cells. The chart's settings (hChartSpec) travel with the record for the renderer.
class TChart : public TObjectBase {
  public:
    explicit TChart(TObject* parent = nullptr) : TObjectBase(parent) { TChart::Init(parent); }

    TChart& Init(TObject* parent) override;
    TChart& Create() override { return *this; }
    // Empties the settings and forgets the parent and what was worked out.
    void End() override;

    Hash Save() override;
    TChart& Load(const Value& record) override;
    bool LeeRegistrosDetalle() const override { return true; }

    // The chart record, or nil when the object is not visible. The context's current
    // record, if any, is as it was afterwards.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    Value cChartKind = "chart";
    Hash hChartSpec;
    Value cQv12SourceJson = "";

    // The detail records a chart reads: the run's records of the first data group (as
    // tables get them, "GROUP.FIELD" with plain values), else the first table of the
    // data's "DetalleVar" in that form; rows that hold nothing of that group are not its
    // records.
    static Array DetailRecords(IContextoTabla& oContexto);

  private:
    // The array the records come from (`origen`) and the data group; true when it is the
    // run's records ("GROUP.FIELD" already), false for a connector's table of typed fields.
    static bool OrigenRegistros(IContextoTabla& oContexto, Array& origen, std::string& grupo);
    static Array RegistrosDe(const Array& origen, const std::string& grupo, bool delRun);
    Hash BuildChart(IContextoTabla& oContexto, const Array& registros);
    Hash BuildCrosstab(IContextoTabla& oContexto, const Array& registros);
    static std::string StringValue(const Value& v) { return ValorAString(v); }
    static Number NumberValue(const Value& v) { return ValorANumero(v); }

    // Formulas compiled once per text.
    const PlanPtr& Plan(IContextoTabla& oContexto, const std::string& formula);
    Value Evaluar(IContextoTabla& oContexto, const std::string& formula);
    std::vector<std::pair<std::string, PlanPtr>> aPlanes_;

    // The data built from one set of records by formulas that read nothing but the
    // records' fields is the same on every page: kept while the records are the same.
    Array aOrigenGuardado_;
    std::size_t nRegistrosGuardados_ = 0;
    Hash hGuardado_;
    bool lGuardado_ = false;
    bool lSoloCampos_ = true;  // of the formulas evaluated for hGuardado_
};

}  // namespace qv
