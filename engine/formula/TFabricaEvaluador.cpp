/*
 * Builds the function library first, with its file access rule and barcode hook, then the
 * evaluator over it; both are handed back already created.
 */
#include "engine/formula/TFabricaEvaluador.h"

#include "engine/barcode/TBarcodeUtil.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv {

std::shared_ptr<TFuncFormulas> TFabricaEvaluador::CrearFunciones(std::shared_ptr<const TAccesoFicheros> acceso) {
    auto funciones = std::make_shared<TFuncFormulas>();
    funciones->Create();
    funciones->oAccesoFicheros = std::move(acceso);
    // Captures nothing and makes a new TBarcodeUtil per call, so the hook stays valid after this
    // function returns.
    funciones->bBarcodeBuilder = [](const Value& content, const Value& type) -> Value {
        return TBarcodeUtil().Crear(content, type);
    };
    return funciones;
}

std::shared_ptr<TEvaluadorFormulas> TFabricaEvaluador::Crear(const Value& opciones,
                                                             std::shared_ptr<const TAccesoFicheros> acceso) {
    auto evaluador = std::make_shared<TEvaluadorFormulas>(opciones, CrearFunciones(std::move(acceso)));
    evaluador->Create();
    return evaluador;
}

}  // namespace qv
