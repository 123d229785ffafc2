// Hostile formulas meet limits instead of exhausting the process: nesting beyond the bound
// and texts that grow past the longest text answer an error value, which is also the
// answer of the whole formula; the deepest accepted formulas run on a 1 MiB stack.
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
    // An error value is also the evaluator's last error.
    if (v.IsString() && v.AsStringView().starts_with("[")) {
        EXPECT_EQ(ev->GetLastError(), v.AsStringView());
    }
    ev->End();
    return v;
}

bool EsError(const Value& v, std::string_view mensaje) {
    return v.IsString() && v.AsStringView() == mensaje;
}

bool EsErrorAnidada(const Value& v) {
    return EsError(v, TEvaluadorFormulas::kErrorAnidada);
}

TEST(EvaluadorLimites, DeepFormulasAnswerTheNestingError) {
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

TEST(EvaluadorLimites, TextsThatGrowPastTheLimitAnswerItsError) {
    const std::string largo = "[Texto demasiado largo: mas de 33554432 bytes]";
    const std::string strtran = "[Funcion StrTran: texto de mas de 33554432 bytes]";
    // Nine nested replacements of one letter by ten would make 10^10 characters.
    std::string f = "'aaaaaaaaaa'";
    for (int i = 0; i < 9; ++i) f = "StrTran(" + f + ", 'a', 'aaaaaaaaaa')";
    EXPECT_TRUE(EsError(Evaluar(f), strtran)) << JsonWrite(Evaluar(f)).substr(0, 80);
    EXPECT_TRUE(EsError(Evaluar("Upper(" + f + ")"), strtran));
    // Variables that double their text at every level.
    Hash vars;
    for (int i = 0; i < 40; ++i) vars.Set("VAR.a" + std::to_string(i), "VAR.a" + std::to_string(i + 1) + " + VAR.a" + std::to_string(i + 1));
    vars.Set("VAR.a40", "'ab'");
    EXPECT_TRUE(EsError(Evaluar("Len(VAR.a10)", vars), largo));
    EXPECT_EQ(JsonWrite(Evaluar("Len(VAR.a20)", vars)), "2097152");  // 2 MiB stays within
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

TEST(EvaluadorLimites, OrdinaryAndDeepestAcceptedFormulasRunInASmallStack) {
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
