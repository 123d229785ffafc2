#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/data/IContextoObjeto.h"

namespace qv::objects_test {

// Values are compared through their JSON text, which shows kinds and decimals.
inline std::string J(const Value& v) {
    return JsonWrite(v);
}

inline Value ParseJson(std::string_view text) {
    JsonReadResult r = JsonRead(text);
    EXPECT_TRUE(r.ok) << r.error.Describe() << " in " << text;
    return r.value;
}

// A context that records what the object tells it; conditions and formulas answer
// from tables, layers are active unless told otherwise.
class ContextoRegistro : public IContextoObjeto {
  public:
    Value EvaluarFormula(std::string_view f) override {
        formulas.emplace_back(f);
        auto it = valores.find(std::string(f));
        return it == valores.end() ? Value() : it->second;
    }
    Value EvaluarCondicion(std::string_view c) override {
        condiciones.emplace_back(c);
        auto it = resultados.find(std::string(c));
        return it == resultados.end() ? Value(Hash{{"lVisible", true}, {"cMotivo", ""}})
                                      : it->second;
    }
    void DescartarObjeto(const Hash&, std::string_view motivo) override {
        descartes.emplace_back(motivo);
    }
    void AddAviso(std::string_view aviso) override { avisos.emplace_back(aviso); }
    bool CapaActiva(const TObjectBase&) override { return capaActiva; }
    bool EsModoDisenador() override { return disenador; }
    std::uint64_t Generacion() const override { return generacion; }

    std::map<std::string, Value> valores;
    std::map<std::string, Value> resultados;
    bool capaActiva = true;
    bool disenador = false;
    std::uint64_t generacion = 0;
    std::vector<std::string> formulas, condiciones, descartes, avisos;
};

}  // namespace qv::objects_test
