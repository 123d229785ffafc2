#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/Value.h"
#include "engine/formula/FormulaPlan.h"

namespace qv {

class TAccesoFicheros;
class TObjectBase;

// What a design object asks of the execution context while it renders: formulas and
// conditions are evaluated there, and discarded objects and warnings are recorded
// there. TContextoEjecucion implements it; it lives here, beside the context, because
// objects may depend on the data folder but not the other way round.
class IContextoObjeto {
  public:
    virtual ~IContextoObjeto() = default;

    // Any value the formula gives.
    virtual Value EvaluarFormula(std::string_view cFormula) = 0;
    // {"lVisible", "cMotivo"}; "cMotivo" is "condicion falsa" or "condicion no valida"
    // when "lVisible" is false. Any other answer counts as not visible.
    virtual Value EvaluarCondicion(std::string_view cCondicion) = 0;
    // hObjeto names who was discarded: {"id", "tipo", "nombre", "condicion"}.
    virtual void DescartarObjeto(const Hash& hObjeto, std::string_view cMotivo) = 0;
    virtual void AddAviso(std::string_view cAviso) = 0;
    // A notice: the template got what it asked for (a line hidden by its own condition),
    // nothing a user must act on. A context that keeps no notices takes it as a warning.
    virtual void AddNota(std::string_view cNota) { AddAviso(cNota); }
    virtual bool CapaActiva(const TObjectBase& oObjeto) = 0;
    // A context without a designer mode runs for real.
    virtual bool EsModoDisenador() { return false; }
    // A number that stays the same while what objects read from their template cannot
    // change (one page of a run), so that they may keep what they worked out from it;
    // never the same for two such spans, in any context. 0: keep nothing.
    virtual std::uint64_t Generacion() const { return 0; }
    // Compiled formulas, for objects that evaluate one formula many times. A context
    // that cannot compile answers null, and objects fall back to EvaluarFormula.
    virtual PlanPtr CompilarPlanFormula(std::string_view) { return nullptr; }
    // {"valor", "lError", "cError"}; the default evaluates plainly and reports no error.
    virtual Hash EvaluarPlanFormulaConEstado(const PlanPtr&, std::string_view cFormula) {
        return Hash{{"valor", EvaluarFormula(cFormula)}, {"lError", false}, {"cError", ""}};
    }
    // The same three values without building a hash: objects in a table ask once per
    // record and cell.
    struct ResultadoFormula {
        Value valor;
        Value lError;
        Value cError;
    };
    virtual ResultadoFormula EvaluarPlanFormulaResultado(const PlanPtr& plan, std::string_view cFormula) {
        const Hash r = EvaluarPlanFormulaConEstado(plan, cFormula);
        return {r.Get("valor"), r.Get("lError"), r.Get("cError")};
    }
    // Where objects may read files from (pictures); null: a context without limits.
    virtual const TAccesoFicheros* AccesoFicheros() const { return nullptr; }
    // The value alone, with no warning for an error: what EvaluarFormula answers.
    virtual Value EvaluarPlanFormula(const PlanPtr&, std::string_view cFormula) { return EvaluarFormula(cFormula); }

  protected:
    IContextoObjeto() = default;
    IContextoObjeto(const IContextoObjeto&) = default;
    IContextoObjeto& operator=(const IContextoObjeto&) = default;
};

}  // namespace qv
