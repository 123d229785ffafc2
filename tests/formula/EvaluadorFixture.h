/*
 * Gives each formula test its own evaluator, created before the test and ended after it, with
 * helpers that feed it JSON state and options.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/formula/TEvaluadorFormulas.h"

namespace qv::testing_formula {

// An evaluator with its function library, and results shown as "type:text".
class EvaluadorFixture : public ::testing::Test {
protected:
    void SetUp() override { ev.Create(); }
    void TearDown() override { ev.End(); }

    // The kind comes first so that results with the same text stay distinct: 5 shows as number:5
    // and '5' as string:5.
    std::string Show(const std::string& formula, const Hash& vars = Hash()) {
        const Value v = ev.Evaluar(Value(formula), Value(vars));
        return std::string(KindName(v.kind())) + ":" + TEvaluadorFormulas::ValorATexto(v);
    }
    void Estado(const char* json) { ev.SetEstadoEjecucion(JsonRead(json).value); }
    void Opciones(const char* json) { ev.SetOpciones(JsonRead(json).value); }

    TEvaluadorFormulas ev;
};

}  // namespace qv::testing_formula
