/*
 * Gives render tests a working execution context without a real data source. A connector hands out
 * variables chosen by the test, and a real evaluator and context run on top of it. The test
 * renders objects against ctx, then reads back the warnings and discard reasons as plain text.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/objects/TObjectBase.h"

namespace qv::objects_test {

// A connector whose variables are given by the test.
class ConectorFijo : public TConectorDatos {
  public:
    Hash vars;
    Hash GetVariables() override { return vars; }
};

// A real execution context over fixed variables, ended when the test ends.
class ContextoReal {
  public:
    explicit ContextoReal(Hash vars = Hash(), std::string_view opciones = "{}")
        : conector(std::make_shared<ConectorFijo>()),
          evaluador(std::make_shared<TEvaluadorFormulas>()) {
        // The variables are in place and the evaluator is created before the context receives
        // either.
        conector->vars = std::move(vars);
        evaluador->Create();
        ctx.Init(conector, evaluador, JsonRead(opciones).value);
        // EXPECT and not ASSERT, because a fatal assertion returns, which a constructor does not
        // allow.
        EXPECT_NE(ctx.Create(), nullptr);
    }
    ~ContextoReal() {
        // The context ends first, while the evaluator it was given is still running.
        ctx.End();
        evaluador->End();
    }
    // A copy would share the evaluator and end it a second time.
    ContextoReal(const ContextoReal&) = delete;
    ContextoReal& operator=(const ContextoReal&) = delete;

    std::vector<std::string> Avisos() const {
        std::vector<std::string> out;
        for (const Value& v : ctx.GetAvisos()) out.push_back(ValueToText(v));
        return out;
    }
    // The reasons of the discarded objects, in order.
    std::vector<std::string> Motivos() const {
        std::vector<std::string> out;
        for (const Value& v : ctx.GetDescartados()) {
            out.push_back(ValueToText(HGet(v, "motivo", Value())));
        }
        return out;
    }

    std::shared_ptr<ConectorFijo> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TContextoEjecucion ctx;
};

}  // namespace qv::objects_test
