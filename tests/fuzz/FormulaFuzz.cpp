// Any formula text: evaluation (plans and text steps) and conditions never crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Long enough for nesting far past the evaluator's bound and for long prefix chains.
    if (size > (1u << 20)) return 0;
    const std::string formula(reinterpret_cast<const char*>(data), size);
    const std::shared_ptr<qv::TEvaluadorFormulas> evaluador = qv::TFabricaEvaluador::Crear();
    qv::TEvaluadorFormulas& ev = *evaluador;
    const qv::Value vars(qv::Hash{{"A.B", 1}, {"T.X", "texto"}, {"VAR.v", "A.B * 2"}, {"VAR.w", "@w + 1"}, {"SUM.s", 3}});
    ev.Evaluar(qv::Value(formula), vars);
    ev.lPlanesActivos = false;
    ev.Evaluar(qv::Value(formula), vars);
    ev.CumpleCondicion(qv::Value(formula), vars);
    ev.End();
    return 0;
}
