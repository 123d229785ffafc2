/*
 * Checks the catalogue of documented formula functions against the code that answers them.
 * Coverage is tested both ways: names from the library's registry and from the evaluator's own
 * list must be in the catalogue, and catalogue entries are called through a real evaluator to see
 * that it knows them. Entries described as aliases are run beside their target, date results are
 * checked for shape, and the table itself for order and clean fields. Expected failures are
 * recognised by the bracketed error texts the evaluator returns as ordinary strings, so these
 * tests depend on that wording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/formula/TCatalogoFunciones.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv {
namespace {

constexpr std::string_view kSameAs = "Same as ";

// The match is exact, case included, so a lookup also checks the spelling. The pointer refers into
// the catalogue itself, which must therefore outlive the call.
const TFuncionDocumentada* Find(std::string_view name) {
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        if (f.nombre == name) return &f;
    }
    return nullptr;
}

// "X" of a description "Same as X.", or "" for an entry that is not an alias.
std::string_view AliasTarget(const TFuncionDocumentada& f) {
    if (!StartsWith(f.descripcion, kSameAs) || !EndsWith(f.descripcion, ".")) return "";
    // The final 1 drops the period: "Same as IIf." has 12 characters, less 8 for the prefix and 1
    // for the period leaves the 3 of "IIf". Both tests above passing means at least 9 characters,
    // so the length cannot wrap below zero.
    return f.descripcion.substr(kSameAs.size(), f.descripcion.size() - kSameAs.size() - 1);
}

// What `qvreport eval` shows: the kind and the display text.
std::string Show(const std::string& formula, const char* state = "{}") {
    // A new evaluator for each call keeps state set for one formula out of the next.
    const auto ev = TFabricaEvaluador::Crear();
    ev->SetEstadoEjecucion(JsonRead(state).value);
    const Value v = ev->Evaluar(Value(formula), Value(Hash()));
    std::string out = std::string(KindName(v.kind())) + ":" + TEvaluadorFormulas::ValorATexto(v);
    ev->End();
    return out;
}

// Only the opening words of the two messages are matched. Any other error, such as one about
// arguments, still counts as a known function.
bool IsUnknownFunction(const std::string& shown) {
    return shown.find("[Funcion no implementada") != std::string::npos ||
           shown.find("[Expresion no valida") != std::string::npos;
}

TEST(TCatalogoFunciones, CoversTheLibraryAndTheEnginesOwnFunctions) {
    TFuncFormulas library;
    library.Create();
    ASSERT_FALSE(library.hFunciones.empty());
    for (const Hash::Entry& e : library.hFunciones) {
        // The registry's display spelling is the one users are shown.
        EXPECT_NE(Find(e.value.AsStringView()), nullptr) << e.key.view();
    }
    // The evaluator answers these itself; EsFuncionInternaMotor keeps the list honest.
    for (std::string_view name :
         {"Page", "Pages", "TotalPages", "LastPage", "PageBy", "TotalPagesBy", "LastPageBy",
          "AskString", "ProjectPath", "Sum", "RecNo", "RecCount", "IsFirstRecord", "IsLastRecord",
          "Previous", "Next", "GroupChanged"}) {
        // The engine's check is given the upper-case name, while the catalogue must hold the
        // spelling written in the list.
        EXPECT_TRUE(EsFuncionInternaMotor(UpperCase(name))) << name;
        EXPECT_NE(Find(name), nullptr) << name;
    }
    for (std::string_view name : {"IIf", "If", "Cond"}) EXPECT_NE(Find(name), nullptr) << name;
}

TEST(TCatalogoFunciones, EveryEntryIsAFunctionTheEvaluatorKnows) {
    // The check below tells unknown names apart.
    ASSERT_TRUE(IsUnknownFunction(Show("Bogus()")));
    // Unknown names are tried with and without arguments. These are ASSERTs because, if the
    // messages changed, the loop below would pass whatever the catalogue held.
    ASSERT_TRUE(IsUnknownFunction(Show("Bogus(1, 2)")));
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        // Calling with no arguments is enough, even for functions that need some: only the
        // unknown-name messages fail the test.
        const std::string call = std::string(f.nombre) + "()";
        EXPECT_FALSE(IsUnknownFunction(Show(call))) << call << " gives " << Show(call);
    }
}

// Each "Same as X." entry behaves as X: a call of each, with the same arguments, shows
// the same, and means something (no error).
TEST(TCatalogoFunciones, AliasesBehaveAsTheFunctionTheyName) {
    // The state is the JSON execution state given to both calls; TotalPages and Pages need it to
    // have a page total to show.
    struct Case {
        const char* alias;
        const char* target;
        const char* state;
    } cases[] = {
        {"ATrim('  a b  ')", "AllTrim('  a b  ')", "{}"},
        {"Mid('abcdef', 2, 3)", "SubStr('abcdef', 2, 3)", "{}"},
        {"mid('abcdef', -2)", "SubStr('abcdef', -2)", "{}"},
        {"FStr(1234.5, '999,999.99')", "Transform(1234.5, '999,999.99')", "{}"},
        {"Date$('20240301')", "DToC('20240301')", "{}"},
        {"If(1 > 2, 'a', 'b')", "IIf(1 > 2, 'a', 'b')", "{}"},
        {"Cond(x > 2, 'a', 'b')", "IIf(x > 2, 'a', 'b')", "{}"},
        {"Cond(2 > 1, 'a', 'b')", "IIf(2 > 1, 'a', 'b')", "{}"},
        {"TotalPages()", "Pages()", R"({"nTotalPaginas": 7})"},
    };
    std::map<std::string, std::string> covered;  // alias to the function its case calls
    for (const auto& c : cases) {
        const std::string alias(c.alias), target(c.target);
        // Keys are the upper-case text before the parenthesis, so "Mid(" and "mid(" share the key
        // MID. A later case overwrites an earlier one, so cases of one alias must name the same
        // target.
        covered[UpperCase(alias.substr(0, alias.find('(')))] =
            UpperCase(target.substr(0, target.find('(')));
        const std::string shown = Show(c.target, c.state);
        // Any '[' counts as an error, so a case must not have a bracket in its proper result.
        EXPECT_EQ(shown.find('['), std::string::npos) << c.target << " gives " << shown;
        EXPECT_EQ(Show(c.alias, c.state), shown) << c.alias;
    }
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        const std::string_view target = AliasTarget(f);
        if (target.empty()) continue;
        const auto c = covered.find(UpperCase(f.nombre));
        ASSERT_NE(c, covered.end()) << f.nombre << " has no case above";
        EXPECT_EQ(c->second, UpperCase(target))
            << f.nombre << " is described as the wrong function";
        const TFuncionDocumentada* t = Find(target);
        ASSERT_NE(t, nullptr) << f.nombre << " names " << target;
        // Aliases go one step only: the target must be described in its own right.
        EXPECT_TRUE(AliasTarget(*t).empty()) << f.nombre << " names another alias";
        EXPECT_EQ(f.argumentos, t->argumentos) << f.nombre;
        EXPECT_EQ(f.resultado, t->resultado) << f.nombre;
        EXPECT_EQ(f.categoria, t->categoria) << f.nombre;
    }
    // The opposite direction: an alias with a case above must still be described as one. The
    // search folds case because the map holds upper-case names, which Find would not match.
    for (const auto& [name, target] : covered) {
        const auto it =
            std::find_if(CatalogoFunciones().begin(), CatalogoFunciones().end(),
                         [&](const TFuncionDocumentada& f) { return UpperCase(f.nombre) == name; });
        ASSERT_NE(it, CatalogoFunciones().end()) << name;
        EXPECT_FALSE(AliasTarget(*it).empty()) << name << " is not described as an alias";
    }
}

// The reference says a date result is a day-first dd/mm/yy text: each function listed
// with a date result gives one.
TEST(TCatalogoFunciones, DateResultsAreDayFirstTexts) {
    // Keys are the catalogue's exact spellings; a new function with a date result needs a call
    // here.
    const std::map<std::string, std::string> calls{
        {"AddDays", "AddDays('28/02/24', 1)"},
        {"CToD", "CToD('1/3/24')"},
        {"Date", "Date()"},
        {"DateYMD", "DateYMD(2024, 2, 29)"},
        {"Now", "Now()"},
        {"SToD", "SToD('20240301')"},
    };
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        if (f.resultado != "date") continue;
        const auto it = calls.find(std::string(f.nombre));
        ASSERT_NE(it, calls.end()) << f.nombre << " has no call above";
        const std::string shown = Show(it->second);
        // "string:" takes 7 characters and the date 8, 15 in all, which puts the slashes at 7 + 2
        // = 9 and 7 + 5 = 12. The length is asserted first so that those indexes exist.
        ASSERT_EQ(shown.size(), std::string("string:dd/mm/yy").size())
            << it->second << " gives " << shown;
        EXPECT_TRUE(StartsWith(shown, "string:")) << shown;
        EXPECT_EQ(shown[9], '/') << shown;
        EXPECT_EQ(shown[12], '/') << shown;
    }
}

TEST(TCatalogoFunciones, SortedUniqueAndComplete) {
    const auto& all = CatalogoFunciones();
    ASSERT_FALSE(all.empty());
    // A closed list: a new category has to be added here too.
    const std::set<std::string_view> categories{"text",  "number", "date",    "record", "page",
                                                "logic", "file",   "barcode", "other"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const TFuncionDocumentada& f = all[i];
        EXPECT_FALSE(f.nombre.empty()) << i;
        EXPECT_FALSE(f.resultado.empty()) << f.nombre;
        EXPECT_FALSE(f.descripcion.empty()) << f.nombre;
        EXPECT_TRUE(categories.count(f.categoria)) << f.nombre << ": " << f.categoria;
        EXPECT_TRUE(EndsWith(f.descripcion, ".")) << f.nombre;
        // The arguments field may be empty, unlike the others, but no field may hold a line break,
        // tab or pipe.
        for (std::string_view field : {f.nombre, f.argumentos, f.resultado, f.descripcion}) {
            EXPECT_EQ(field.find_first_of("\n\r\t|"), std::string_view::npos)
                << f.nombre << ": " << field;
        }
        if (i > 0) {
            // Strictly increasing ignoring case: sorted, and no name twice in any case.
            EXPECT_LT(LowerCase(all[i - 1].nombre), LowerCase(f.nombre))
                << all[i - 1].nombre << " / " << f.nombre;
        }
    }
}

}  // namespace
}  // namespace qv
