#pragma once

#include <memory>

#include "engine/core/Value.h"

namespace qv {

class TAccesoFicheros;
class TEvaluadorFormulas;
class TFuncFormulas;

// The one place that builds a formula evaluator with its function library and the
// library's hooks (such as the barcode builder), so that a run, page-number
// finalization, template analysis and the command line evaluate alike.
class TFabricaEvaluador {
  public:
    // A created evaluator over the given options; the caller ends it. Files are read
    // only where acceso allows (anywhere without one).
    static std::shared_ptr<TEvaluadorFormulas> Crear(const Value& opciones = Value(),
                                                     std::shared_ptr<const TAccesoFicheros> acceso = nullptr);
    // A created function library with every hook wired in.
    static std::shared_ptr<TFuncFormulas> CrearFunciones(std::shared_ptr<const TAccesoFicheros> acceso = nullptr);
};

}  // namespace qv
