#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// Reads a template as a user's mistakes show in it, before any run: JSON that does not
// parse, unknown object types and keys (with the nearest known key), values outside the
// set a key allows, formulas that do not parse, call unknown functions or are plain words
// meant as a literal, and names the template does not declare. Nothing is evaluated
// against data and no file is read.
class TVerificadorPlantilla {
  public:
    struct Hallazgo {
        std::string cGravedad;  // "error" or "warning"
        std::string cRuta;      // JSON path in the template: "aObjects[2].cText"; "" for the whole
        std::string cId;        // the object's id, when the finding is inside one
        std::string cMensaje;
        bool operator==(const Hallazgo&) const = default;
    };

    // In the order of the template.
    static std::vector<Hallazgo> Verificar(std::string_view cPlantillaJson);

    // The values some keys allow (the schema lists them too). Compared trimmed and
    // without regard to case; with lSoloAlfanumericos only letters and digits count
    // ("Code-128" is CODE128). `cMostrados` is what a message lists.
    struct ValoresClave {
        std::string cTipo;  // an object type, or "document"
        std::string cClave;
        std::vector<std::string> aAceptados;
        std::string cMostrados;
        bool lSoloAlfanumericos = false;
    };
    static const std::vector<ValoresClave>& ValoresPermitidos();
    // Whether the key of an object of that type holds a formula.
    static bool EsClaveFormula(std::string_view tipo, std::string_view clave);
    // Whether `valor` is one the entry allows.
    static bool Permitido(const ValoresClave& v, const Value& valor);

    // The findings of one formula (`ruta` names where it stands): unbalanced quotes or
    // parentheses, unknown functions, plain words, names the template does not declare
    // (`declarados`: user and accumulator variable names, upper-case).
    static void VerificarFormula(std::string_view formula, const std::string& ruta, const std::string& id,
                                 const std::vector<std::string>& declarados, std::vector<Hallazgo>& out);
};

}  // namespace qv
