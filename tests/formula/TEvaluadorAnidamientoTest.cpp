// Formulas nested beyond the bound answer an error value instead of exhausting the stack,
// and the deepest accepted formulas run on a thread with a 1 MiB stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "engine/core/Json.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"

namespace qv {
namespace {

std::string Repetir(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A formula nested n levels deep, of one shape, with its expected value when accepted.
struct Forma {
    const char* nombre;
    std::function<std::string(int)> formula;
    const char* valor;  // JSON of the value once accepted
};

const Forma kFormas[] = {
    {"not", [](int n) { return Repetir("!", n) + ".T."; }, nullptr},
    {"function", [](int n) { return Repetir("Abs(", n) + "-1" + Repetir(")", n); }, "1"},
    {"iif", [](int n) { return Repetir("IIf(.T.,", n) + "7" + Repetir(",0)", n); }, "7"},
    {"sum", [](int n) { return Repetir("1+(", n) + "1" + Repetir(")", n); }, nullptr},
    {"product", [](int n) { return Repetir("2*(", n) + "1" + Repetir(")", n); }, nullptr},
    {"comparison", [](int n) { return Repetir("(1 == ", n) + "1" + Repetir(")", n); }, nullptr},
};

Value Evaluar(const std::string& formula, const Hash& vars = Hash()) {
    const std::shared_ptr<TEvaluadorFormulas> ev = TFabricaEvaluador::Crear();
    Value v = ev->Evaluar(Value(formula), Value(vars));
    EXPECT_EQ(ev->GetLastError().empty(), !(v.IsString() && v.AsStringView() == TEvaluadorFormulas::kErrorAnidada));
    ev->End();
    return v;
}

bool EsErrorAnidada(const Value& v) {
    return v.IsString() && v.AsStringView() == TEvaluadorFormulas::kErrorAnidada;
}

TEST(EvaluadorAnidamiento, DeepFormulasAnswerTheNestingError) {
    for (const Forma& f : kFormas) {
        for (const int n : {TEvaluadorFormulas::kProfundidadMaxima + 5, 20000}) {
            const Value v = Evaluar(f.formula(n));
            EXPECT_TRUE(EsErrorAnidada(v)) << f.nombre << " " << n << ": " << JsonWrite(v);
        }
    }
    // Variables that refer to variables count as nesting too.
    Hash vars;
    for (int i = 0; i < 500; ++i) vars.Set("VAR.v" + std::to_string(i), "VAR.v" + std::to_string(i + 1) + " + 1");
    vars.Set("VAR.v500", "0");
    EXPECT_TRUE(EsErrorAnidada(Evaluar("VAR.v0", vars)));
}

// Runs fn on a thread whose stack is 1 MiB.
void EnPilaDeUnMiB(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t hilo;
    auto arranque = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&hilo, &attr, arranque, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(hilo, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(EvaluadorAnidamiento, OrdinaryAndDeepestAcceptedFormulasRunInASmallStack) {
    EnPilaDeUnMiB([] {
        for (const Forma& f : kFormas) {
            const int n = TEvaluadorFormulas::kProfundidadMaxima - 5;
            const Value v = Evaluar(f.formula(n));
            EXPECT_FALSE(EsErrorAnidada(v)) << f.nombre;
            if (f.valor) {
                EXPECT_EQ(JsonWrite(v), f.valor) << f.nombre;
            }
            // Shallow formulas of the same shapes are untouched by the bound.
            EXPECT_FALSE(EsErrorAnidada(Evaluar(f.formula(12)))) << f.nombre;
        }
    });
}

}  // namespace
}  // namespace qv
