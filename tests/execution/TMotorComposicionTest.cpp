/*
 * Checks that the composition engine hands an object the caller's context, passes its answer back
 * unchanged and keeps its options through create and end. ContextoFalso collects warnings and
 * ObjetoFijo records the context it was given, so a test can tell from these two whether a render
 * took place and what was reported. OtroObjeto stands for an object that has no rendering method.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/data/IContextoObjeto.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/objects/TObjectBase.h"

namespace qv {
namespace {

// Warnings are the one thing kept here; the formula, condition and layer answers are fixed, so
// nothing in a result can come from evaluation.
class ContextoFalso : public IContextoObjeto {
  public:
    Value EvaluarFormula(std::string_view) override { return Value(); }
    Value EvaluarCondicion(std::string_view) override { return Hash{{"lVisible", true}}; }
    void DescartarObjeto(const Hash&, std::string_view) override {}
    void AddAviso(std::string_view cAviso) override { aAvisos.emplace_back(cAviso); }
    bool CapaActiva(const TObjectBase&) override { return true; }

    std::vector<std::string> aAvisos;
};

// A design object that answers a fixed value and sees the context it was given.
class ObjetoFijo : public TObjectBase {
  public:
    explicit ObjetoFijo(Value respuesta) : uRespuesta(std::move(respuesta)) {}
    Value GenerarRenderizable(IContextoObjeto& oContexto) override {
        oContextoVisto = &oContexto;
        return uRespuesta;
    }
    Value uRespuesta;
    IContextoObjeto* oContextoVisto = nullptr;
};

class OtroObjeto : public TObject {};

struct ComponerCase {
    const char* name;
    Value answer;
};

TEST(TMotorComposicionTest, ComponerAnswersWhatTheObjectRenders) {
    const ComponerCase cases[] = {
        {"nothing", Value()},
        {"one record", Hash{{"id", "R"}, {"tipo", "rectangulo"}}},
        {"a list", Array{Hash{{"tipo", "texto"}}, Hash{{"tipo", "linea"}}}},
    };
    for (const ComponerCase& c : cases) {
        TMotorComposicion motor;
        ContextoFalso contexto;
        ObjetoFijo objeto(c.answer);
        const Value result = motor.Componer(&objeto, &contexto);
        // Written as JSON, nested records and lists compare by content.
        EXPECT_EQ(JsonWrite(result), JsonWrite(c.answer)) << c.name;
        EXPECT_EQ(objeto.oContextoVisto, &contexto) << c.name;
        EXPECT_TRUE(contexto.aAvisos.empty()) << c.name;
    }
    // The base object renders nothing, silently.
    TMotorComposicion motor;
    ContextoFalso contexto;
    TObjectBase base;
    EXPECT_TRUE(motor.Componer(&base, &contexto).IsNil());
    EXPECT_TRUE(contexto.aAvisos.empty());
}

TEST(TMotorComposicionTest, ComponerWarnsForObjectsThatCannotRender) {
    TMotorComposicion motor;
    ContextoFalso contexto;
    OtroObjeto otro;
    EXPECT_TRUE(motor.Componer(&otro, &contexto).IsNil());
    EXPECT_TRUE(motor.Componer(nullptr, &contexto).IsNil());
    // The warnings add up in the one context: one for the foreign object and one for the null
    // pointer, with the same text.
    EXPECT_EQ(contexto.aAvisos,
              (std::vector<std::string>{"Objeto sin metodo generarRenderizable.",
                                        "Objeto sin metodo generarRenderizable."}));
    // Without a context nothing is rendered and nothing fails.
    ObjetoFijo objeto(Hash{{"tipo", "linea"}});
    EXPECT_TRUE(motor.Componer(&objeto, nullptr).IsNil());
    // Still null, so the object was not even asked to render.
    EXPECT_EQ(objeto.oContextoVisto, nullptr);
    EXPECT_TRUE(motor.Componer(&otro, nullptr).IsNil());
}

TEST(TMotorComposicionTest, Lifecycle) {
    TMotorComposicion motor(Hash{{"a", 1}});
    EXPECT_EQ(JsonWrite(Value(motor.hOpciones)), R"({"a":1})");
    EXPECT_FALSE(motor.lCreated);
    EXPECT_TRUE(motor.Create().lCreated);
    // Options that are not a hash become an empty hash, while the created flag stays as Create
    // left it.
    EXPECT_EQ(JsonWrite(Value(motor.SetOpciones(Value("x")).hOpciones)), "{}");
    EXPECT_TRUE(motor.lCreated);
    motor.SetOpciones(Hash{{"b", 2}});
    EXPECT_EQ(JsonWrite(Value(motor.hOpciones)), R"({"b":2})");
    motor.End();
    EXPECT_EQ(JsonWrite(Value(motor.hOpciones)), "{}");
    EXPECT_FALSE(motor.lCreated);
    // A constructor argument that is not a hash is accepted, and construction alone does not set
    // the flag.
    EXPECT_FALSE(TMotorComposicion(Value(3)).lCreated);
}

}  // namespace
}  // namespace qv
