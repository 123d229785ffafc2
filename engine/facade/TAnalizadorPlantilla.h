#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

class TAccesoFicheros;

// Lexical analysis of a template's JSON: the data variables its formulas name and
// the questions (AskString calls) they ask. Formulas are scanned, not evaluated,
// except for the constant arguments of ask-strings.
class TAnalizadorPlantilla {
  public:
    // Walks hashes and arrays; scans texts under expression keys. `usadas` maps the
    // normalised name to the first spelling met.
    static void AnalizarPlantilla(const Value& node, Hash& usadas);
    static void AnalizarExpresion(std::string_view formula, Hash& usadas);
    static void RegistrarVariable(std::string_view token, Hash& usadas);
    // "ctext", "ccontent", "csource", "ccondition", "cbreakexpression",
    // "cpagebreakcondition", "formula", or any key ending in "formula" (trimmed, any case).
    static bool EsClaveExpresion(std::string_view key);
    // Variable reference as the data intake names it: blanks removed, "GROUP.FIELD"
    // upper-cased ("VAR."/"SUM." keep the rest as written); "" when malformed.
    static std::string NormalizarVariable(const Value& name);

    // Ask-string records by key; calls inside a user variable's formula are keyed "VAR." + name.
    // Constant arguments that read files read only where acceso allows (anywhere when null).
    static void AnalizarAskStringsNodo(const Value& node, Hash& askStrings,
                                       const std::string& variable = "",
                                       const std::shared_ptr<const TAccesoFicheros>& acceso = nullptr);
    static void ExtraerAskStrings(std::string_view formula, const std::string& variable,
                                  Hash& askStrings, const std::shared_ptr<const TAccesoFicheros>& acceso = nullptr);
    static std::vector<std::string> SepararArgumentosAskString(std::string_view text);
    static void RegistrarAskString(std::string_view call, const std::vector<std::string>& args,
                                   const std::string& variable, Hash& askStrings,
                                   const std::shared_ptr<const TAccesoFicheros>& acceso = nullptr);
};

}  // namespace qv
