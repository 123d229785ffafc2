// Executable plans: formulas compiled once into trees and evaluated per record.
#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/EvaluadorValores.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv {
namespace {

PlanPtr ValueNode(Value v) {
    auto n = std::make_shared<PlanNode>();
    n->tipo = PlanNode::Tipo::Value;
    n->valor = std::move(v);
    return n;
}

const char* TipoName(PlanNode::Tipo t) {
    switch (t) {
        case PlanNode::Tipo::Value: return "value";
        case PlanNode::Tipo::Variable: return "variable";
        case PlanNode::Tipo::Comparison: return "comparison";
        case PlanNode::Tipo::And: return "and";
        case PlanNode::Tipo::Or: return "or";
        case PlanNode::Tipo::Not: return "not";
        case PlanNode::Tipo::Sum: return "sum";
        case PlanNode::Tipo::If: return "if";
        case PlanNode::Tipo::EngineFunction: return "engine_function";
        case PlanNode::Tipo::Function: return "function";
    }
    return "";
}

// Braces around each node keep the nesting unambiguous: a negated variable a.b gives
// {not{variable:"a.b"}}. Values carry their kind, so the number 1 and the text "1" give different
// texts.
void AppendCanonical(std::string& out, const PlanNode& n) {
    out += '{';
    out += TipoName(n.tipo);
    switch (n.tipo) {
        case PlanNode::Tipo::Value:
            out += ':';
            out += KindName(n.valor.kind());
            out += ':';
            out += JsonWrite(n.valor);
            break;
        case PlanNode::Tipo::Variable:
        case PlanNode::Tipo::Function:
            out += ':';
            out += JsonWrite(Value(n.nombre));
            break;
        case PlanNode::Tipo::Comparison:
            out += ':';
            out += n.op;
            break;
        case PlanNode::Tipo::EngineFunction: {
            out += ':';
            out += n.nombre;
            // Engine functions keep their arguments as texts instead of child nodes, so they must
            // be written here or calls with different arguments would look the same.
            Array args;
            for (const std::string& a : n.argumentos) args.Add(a);
            out += JsonWrite(Value(args));
            break;
        }
        default: break;
    }
    for (const PlanPtr& c : n.children) AppendCanonical(out, *c);
    out += '}';
}

}  // namespace

std::string CanonicalPlanText(const PlanNode& node) {
    std::string out;
    AppendCanonical(out, node);
    return out;
}

PlanPtr TEvaluadorFormulas::CompileFormulaPlan(const Value& formula) {
    const std::string raw = formula.IsString() ? std::string() : PlainText(formula);
    // The key is only a view into the formula or into raw, which is why raw is a named local that
    // outlives it. The cache stores its own copy of the text.
    const std::string_view key = formula::QuitarParentesisExternos(formula.IsString() ? formula.AsStringView() : raw);
    auto found = planCache_.find(key);
    // A stored null is also a hit, so a formula that cannot be compiled is not analysed again.
    if (found != planCache_.end()) return found->second;
    PlanPtr plan = BuildExecutablePlan(key);
    planCache_.emplace(std::string(key), plan);
    return plan;
}

PlanPtr TEvaluadorFormulas::BuildExecutablePlan(std::string_view rawText) {
    // Too deep for a plan: evaluated step by step, the formula meets the nesting bound there.
    if (nProfundidad_ >= kProfundidadMaxima) return nullptr;
    ++nProfundidad_;
    // The destructor undoes the depth increment on every return path below, which keeps the
    // counter balanced for the rest of the evaluation.
    struct Salida {
        int& n;
        ~Salida() { --n; }
    } salida{nProfundidad_};
    const std::string_view text = formula::QuitarParentesisExternos(rawText);
    // A blank part (an empty operand of "+", say) evaluates to "".
    if (text.empty()) return ValueNode(Value(""));
    const auto rec = PlanFormula(text);
    using T = ParseRecord::Tipo;
    auto node = std::make_shared<PlanNode>();
    // One part that cannot be compiled fails the whole node, and the null passes up to the
    // outermost formula.
    auto compileAll = [&](const std::vector<std::string>& parts) {
        for (const std::string& p : parts) {
            PlanPtr child = BuildExecutablePlan(p);
            if (!child) return false;
            node->children.push_back(std::move(child));
        }
        return true;
    };
    switch (rec->tipo) {
        case T::Literal: {
            // The literal is evaluated here once, without variables, and its value is stored in
            // the plan. Restoring cLastError keeps compilation from changing the error state of
            // the evaluation in progress.
            const std::string saved = cLastError;
            Value v = ResolverArgumentoFuncion(text, emptyMap_);
            cLastError = saved;
            return ValueNode(std::move(v));
        }
        case T::Argumento: {
            // The order decides what a name means: boolean words first, then constants, then
            // variables. A variable that shares its name with a constant is therefore not reached
            // from a plan.
            if (auto truth = formula::ValorBooleanoCondicion(text)) return ValueNode(Value(*truth));
            if (Value c; EsConstante(text, &c)) return ValueNode(std::move(c));
            if (formula::IsIdentifier(text)) {
                node->tipo = PlanNode::Tipo::Variable;
                node->nombre = std::string(text);
                return node;
            }
            return nullptr;
        }
        case T::Comparacion: {
            node->tipo = PlanNode::Tipo::Comparison;
            node->op = rec->comparacion.op;
            return compileAll({rec->comparacion.left, rec->comparacion.right}) ? node : nullptr;
        }
        case T::Not:
            node->tipo = PlanNode::Tipo::Not;
            return compileAll({rec->expresion}) ? node : nullptr;
        case T::And:
        case T::Or:
        case T::Suma:
            node->tipo = rec->tipo == T::And ? PlanNode::Tipo::And : rec->tipo == T::Or ? PlanNode::Tipo::Or
                                                                                         : PlanNode::Tipo::Sum;
            return compileAll(rec->partes) ? node : nullptr;
        // Arithmetic has no node type, so a formula with arithmetic in an operand, branch or
        // ordinary function argument gets no plan at all.
        case T::Aritmetica: return nullptr;
        case T::Funcion: {
            if (rec->clave == "IF" || rec->clave == "IIF" || rec->clave == "COND") {
                // A conditional with any other number of arguments is left without a plan.
                if (rec->argumentos.size() != 3) return nullptr;
                node->tipo = PlanNode::Tipo::If;
                return compileAll(rec->argumentos) ? node : nullptr;
            }
            node->nombre = rec->funcion;
            if (EsFuncionInternaMotor(rec->funcion)) {
                node->tipo = PlanNode::Tipo::EngineFunction;
                // Kept as texts because ResolverFuncionInternaMotor evaluates them itself,
                // possibly over another record. They are not compiled here, so SUM(a.x * a.y) gets
                // a plan although arithmetic alone does not.
                node->argumentos = rec->argumentos;
                return node;
            }
            node->tipo = PlanNode::Tipo::Function;
            return compileAll(rec->argumentos) ? node : nullptr;
        }
    }
    return nullptr;
}

// A null plan gives nil, which looks the same as a formula whose value is nil; callers that need
// the difference must check the plan first.
Value TEvaluadorFormulas::EvaluateFormulaPlan(const PlanNode* plan, const Value& variables) {
    if (!plan) return Value();
    return EvaluatePlanNode(*plan, Mapa(variables));
}

// A logical decides by itself, then a text recognised as a boolean, and only then whether the
// value is empty. A recognised false word is thus false although it is not empty.
bool TEvaluadorFormulas::FormulaPlanTruthy(const Value& v) const {
    if (v.IsLogical()) return v.AsBool();
    if (auto truth = formula::ValorBooleanoCondicion(PlainText(v))) return *truth;
    return !formula::IsEmptyValue(v);
}

Value TEvaluadorFormulas::EvaluatePlanNodeNivel(const PlanNode& n, const Hash& map) {
    using T = PlanNode::Tipo;
    switch (n.tipo) {
        case T::Value: return n.valor;
        case T::Variable: {
            // The exact name is tried before the looser search of HashGet, which ignores case and
            // outer spaces. Either way the raw value goes through ResolveVariableValue, since a
            // variable's text may itself be a formula.
            if (const Value* v = map.Find(n.nombre)) return ResolveVariableValue(n.nombre, *v, map);
            if (const Value* v = HashGet(map, n.nombre)) return ResolveVariableValue(n.nombre, *v, map);
            return VariableNoEncontrada(n.nombre);
        }
        case T::Comparison: {
            const Value left = EvaluatePlanNode(*n.children[0], map);
            const Value right = EvaluatePlanNode(*n.children[1], map);
            return Value(CompararValores(left, n.op, right));
        }
        case T::And:
            // The first false operand ends the loop and later ones are not evaluated, so they
            // cannot record an error. The result is a logical, not the value of the deciding
            // operand.
            for (const PlanPtr& c : n.children) {
                if (!FormulaPlanTruthy(EvaluatePlanNode(*c, map))) return Value(false);
            }
            return Value(true);
        case T::Or:
            // Mirror of And: the first true operand decides and the rest are skipped.
            for (const PlanPtr& c : n.children) {
                if (FormulaPlanTruthy(EvaluatePlanNode(*c, map))) return Value(true);
            }
            return Value(false);
        case T::Not: return Value(!FormulaPlanTruthy(EvaluatePlanNode(*n.children[0], map)));
        case T::Sum: {
            std::vector<Value> values;
            values.reserve(n.children.size());
            for (const PlanPtr& c : n.children) values.push_back(EvaluatePlanNode(*c, map));
            return EvaluarSuma(values);
        }
        case T::If:
            // Only the chosen branch is evaluated, so an unknown variable in the other one causes
            // no error.
            return EvaluatePlanNode(FormulaPlanTruthy(EvaluatePlanNode(*n.children[0], map)) ? *n.children[1]
                                                                                               : *n.children[2],
                                    map);
        case T::EngineFunction: return ResolverFuncionInternaMotor(n.nombre, n.argumentos, map);
        case T::Function: {
            std::vector<Value> args;
            args.reserve(n.children.size());
            // Unlike engine functions, ordinary functions receive values: every argument is
            // evaluated, left to right, before the call.
            for (const PlanPtr& c : n.children) args.push_back(EvaluatePlanNode(*c, map));
            return LlamarFuncion(n.nombre, args);
        }
    }
    return Value();
}

}  // namespace qv
