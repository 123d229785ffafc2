#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/formula/FormulaSyntax.h"

namespace qv {

// How a formula text splits at its loosest top-level operator; cached per text.
struct ParseRecord {
    enum class Tipo { Literal, Argumento, Not, Or, And, Comparacion, Suma, Aritmetica, Funcion };

    Tipo tipo = Tipo::Argumento;
    std::string expresion;                                // Not
    std::vector<std::string> partes;                      // Or, And, Suma
    std::vector<formula::OperandoAritmetico> pares;       // Aritmetica
    formula::Comparacion comparacion;                     // Comparacion
    std::string funcion;                                  // Funcion: normalised name
    std::string clave;                                    // Funcion: name as written, upper-cased
    std::vector<std::string> argumentos;                  // Funcion: argument texts
};

// Executable plan: a formula compiled into a tree that evaluates without splitting
// text again. Plans are immutable once built and shared through the evaluator's cache.
struct PlanNode {
    enum class Tipo { Value, Variable, Comparison, And, Or, Not, Sum, If, EngineFunction, Function };

    Tipo tipo = Tipo::Value;
    qv::Value valor;                                      // Value
    std::string nombre;                                   // Variable: as written; functions: normalised name
    std::string op;                                       // Comparison
    std::vector<std::shared_ptr<const PlanNode>> children;  // Comparison: left, right; If: cond, true, false
    std::vector<std::string> argumentos;                  // EngineFunction: raw argument texts
    // Accumulators tag the "if" plans they share; evaluation ignores it.
    mutable std::string conditionKey;
};

using PlanPtr = std::shared_ptr<const PlanNode>;

// Fast path for conditional accumulators, IIf(a == 1 .AND. b > 'x', amount, 0):
// comparisons between dotted names and constants checked directly, no plan walk.
struct SimpleAccumulatorPlan {
    struct Operand {
        bool constant = true;  // else a variable
        qv::Value value;       // the constant
        std::string name;      // the variable as written
    };
    struct Condition {
        Operand left;
        std::string op;
        Operand right;
    };
    std::vector<Condition> conditions;  // all must hold
    Operand whenTrue, whenFalse;
};

using SimplePlanPtr = std::shared_ptr<const SimpleAccumulatorPlan>;

// Canonical text of a plan: equal texts mean plans that evaluate alike, so the
// accumulators can share one condition evaluation per record.
std::string CanonicalPlanText(const PlanNode& node);

}  // namespace qv
