#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/template/TPlantilla.h"

namespace qv::ejecucion_test {

// The value of a JSON text that the test writes; a typo fails the test.
inline Value Leer(const char* json) {
    const JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << json;
    return r.value;
}

// Everything one execution needs, built as the run pipeline builds it: a template, a
// record connector with the variables given, an evaluator, both engines and a context.
class Ejecucion {
  public:
    explicit Ejecucion(const char* plantillaJson, const char* estructura = "[]",
                       const char* valores = "[]")
        : conector(std::make_shared<TConectorDatosReg>()),
          evaluador(std::make_shared<TEvaluadorFormulas>()) {
        plantilla.SetData(Leer(plantillaJson)).Create();
        conector->SendDataVar(Leer(estructura), Leer(valores));
        evaluador->Create();
        composicion.Create();
        paginacion.Create();
        contexto.Init(conector, evaluador, Hash());
        EXPECT_NE(contexto.Create(), nullptr);
        motor.Init(&plantilla, conector.get(), &composicion, &paginacion, &contexto);
    }
    ~Ejecucion() {
        motor.End();
        paginacion.End();
        composicion.End();
        contexto.End();
        evaluador->End();
        plantilla.End();
        conector->End();
    }
    Ejecucion(const Ejecucion&) = delete;
    Ejecucion& operator=(const Ejecucion&) = delete;

    TPlantilla plantilla;
    std::shared_ptr<TConectorDatosReg> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TMotorComposicion composicion;
    TMotorPaginacion paginacion;
    TContextoEjecucion contexto;
    TMotorEjecucion motor;
};

}  // namespace qv::ejecucion_test
