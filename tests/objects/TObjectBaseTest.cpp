/*
 * Checks the base class of the report objects in four areas: saving and loading its record, loose
 * value conversion, colour formulas and run-time visibility. Objects are built directly and asked
 * for results while a context stands in for the engine: the recording context takes canned answers
 * keyed by formula or condition text and logs what was asked, and the mock fixes exact arguments
 * and call counts. A small document class answers layer questions through the parent link. Values
 * are often compared as JSON text, so their type, key order and decimals count as well as their
 * amount.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/objects/TObjectBase.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoRegistro;
using objects_test::J;
using objects_test::ParseJson;

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Ref;
using ::testing::Return;

// Used where a test must pin the exact text passed or how often a call is made. A method called
// without an expectation does not fail the test: gmock only reports it and returns a default
// value, which is false for the logical methods and a default-built Value for the others. A call
// that must not happen therefore needs an explicit Times(0).
class MockContexto : public IContextoObjeto {
  public:
    MOCK_METHOD(Value, EvaluarFormula, (std::string_view), (override));
    MOCK_METHOD(Value, EvaluarCondicion, (std::string_view), (override));
    MOCK_METHOD(void, DescartarObjeto, (const Hash&, std::string_view), (override));
    MOCK_METHOD(void, AddAviso, (std::string_view), (override));
    MOCK_METHOD(bool, CapaActiva, (const TObjectBase&), (override));
    MOCK_METHOD(bool, EsModoDisenador, (), (override));
};

// A document answering fixed layer questions.
class DocumentoCapas : public TObject, public IDocumentoObjeto {
  public:
    std::string GetLayerCondition(const Value& id) const override {
        pedidos.push_back(id);
        return condicion;
    }
    bool IsLayerVisibleInDesign(const Value& id) const override {
        pedidos.push_back(id);
        return visibleEnDiseno;
    }
    std::string condicion;
    bool visibleEnDiseno = true;
    // Both layer questions append here, so a test can see how many were asked and with which id,
    // but not which of the two it was. It is mutable because the interface declares those methods
    // const.
    mutable std::vector<Value> pedidos;
};

// Exposes the protected helpers that object classes use.
class ObjetoPrueba : public TObjectBase {
  public:
    using TObjectBase::EsColorHexValido;
    using TObjectBase::NormalizarColorTexto;
    using TObjectBase::PaddingRenderizable;
    using TObjectBase::TObjectBase;
    using TObjectBase::ValorAEntero;
    using TObjectBase::ValorALogico;
    using TObjectBase::ValorANumero;
    using TObjectBase::ValorAString;
};

// Compared as text, so a new member, a changed default or a different key order in Save() breaks
// each test that uses it. The decimals count too: a border width of 0.10 would not match 0.1.
constexpr const char* kDefaultRecord =
    R"({"cId":"","cName":"Objeto","cType":"TObjectBase","nLeft":0,"nTop":0,"nWidth":0,"nHeight":0,)"
    R"("lVisible":true,"lLocked":false,"lSelected":false,"nLayerId":0,"nZIndex":1,)"
    R"("cBorderColor":"#000000","cBorderColorFormula":"","nBorderWidth":0.1,"lBorderTop":true,)"
    R"("lBorderRight":true,"lBorderBottom":true,"lBorderLeft":true,"cBackgroundColor":"#ffffff",)"
    R"("cBackgroundColorFormula":"","cFillStyle":"solid","nPattern":1,"cFillColor2":"#ffffff",)"
    R"("cFillColor2Formula":"","cFillColor3":"#ffffff","cFillColor3Formula":"","nFillOpacity":1,)"
    R"("nFillGradientFactor":50,"nRounded":0,"nShadowSize":0,"nShadowTransparency":50,)"
    R"("cShadowColor":"#000000","cShadowColorFormula":"","nRotation":0,"nOpacity":1,"cCondition":"",)"
    R"("nPaddingTop":0,"nPaddingRight":0,"nPaddingBottom":0,"nPaddingLeft":0,"nQv12LinkID":0,)"
    R"("nQv12LinkToID":0,"nQv12LinkMode":0,"nQv12GroupId":0,"lQv12WrapBefore":false})";

// ---- persistence ----

TEST(TObjectBaseRecord, SavesAllMembersInOrderWithDefaults) {
    TObjectBase o;
    const Hash saved = o.Save();
    // The count is checked apart from the text so that a member added or dropped is told at once
    // from a changed default. The barcode tests build on the same 46.
    EXPECT_EQ(saved.size(), 46u);
    EXPECT_EQ(J(saved), kDefaultRecord);
}

TEST(TObjectBaseRecord, LoadCopiesValuesWithoutConversionAndKeepsMissingMembers) {
    TObjectBase o;
    o.cName = "Antes";
    // Loading stores what the record holds and leaves conversion to the moment of use. The text
    // "12,5" stays text, 10.50 keeps its two decimals and an array is accepted as a layer id.
    // Converting here would make a loaded and saved record differ from its source.
    o.Load(ParseJson(R"({"cId":7,"nLeft":"12,5","nWidth":10.50,"lVisible":"no","nLayerId":[1],)"
                     R"("NTOP":99,"ntop":98,"lQv12WrapBefore":null,"otra":"x"})"));
    EXPECT_EQ(J(o.cId), "7");
    EXPECT_EQ(J(o.nLeft), R"("12,5")");
    EXPECT_EQ(J(o.nWidth), "10.50");
    EXPECT_EQ(J(o.lVisible), R"("no")");
    EXPECT_EQ(J(o.nLayerId), "[1]");
    EXPECT_EQ(J(o.lQv12WrapBefore), "null");  // present as null: copied
    EXPECT_EQ(J(o.nTop), "0");                // keys match exactly, case included
    EXPECT_EQ(J(o.cName), R"("Antes")");
    // A key that matches no member is dropped, so it does not come back on saving.
    EXPECT_FALSE(o.Save().Has("otra"));
}

TEST(TObjectBaseRecord, NonHashRecordChangesNothing) {
    // An array is refused even when its first element is a valid record: Load does not look inside
    // it. Nil, text and numbers likewise leave the defaults as they were.
    for (const Value& record :
         {Value(), Value("cId"), Value(Array{Hash{{"cId", "x"}}}), Value(3)}) {
        TObjectBase o;
        o.Load(record);
        EXPECT_EQ(J(o.Save()), kDefaultRecord) << J(record);
    }
}

TEST(TObjectBaseRecord, RoundTripKeepsEveryValue) {
    TObjectBase a;
    Hash record = a.Save();
    // A distinct value under every key, of assorted kinds.
    for (std::size_t i = 0; i < record.size(); ++i) {
        // The kind follows the position and not the key's prefix, so members receive types that do
        // not suit them. Positions 0, 1 and 2 get "v0", 1.25 and true, and position 5 gets false.
        // Any conversion or swapped pair of keys on the way through FromJSON, ToJSON, Load and
        // Save would then tend to show up in the final text.
        record.ValueAt(i) = i % 3 == 0 ? Value("v" + std::to_string(i))
                                       : (i % 3 == 1 ? Value::Num(i + 0.25, 2) : Value(i % 2 == 0));
    }
    a.FromJSON(record);
    TObjectBase b;
    b.Load(a.ToJSON());
    EXPECT_EQ(J(b.Save()), J(record));
}

TEST(TObjectBaseRecord, SaveIsAFreshHashEachTime) {
    TObjectBase o;
    Hash first = o.Save();
    // Writes to the returned hash must not reach the object, so callers may edit a saved record
    // freely. If Save() handed out shared state, the id checked next would read "cambiado".
    first.Set("cId", "cambiado");
    EXPECT_EQ(J(o.cId), R"("")");
    EXPECT_FALSE(first.SameAs(o.Save()));
}

TEST(TObjectBase, RightAndBottomConvertLooseMembers) {
    struct Case {
        Value left, width;
        std::string expected;
    };
    // Each operand is converted to a number before adding. "5,5" plus 2 gives 7.5 because a comma
    // counts as the decimal separator; true plus 4 gives 4; nil and "abc" both count as 0.
    const std::vector<Case> cases = {
        {10, 20, "30"},        {Value::Num(10.5, 1), Value::Num(2.25, 2), "12.75"},
        {"5,5", 2, "7.5"},     {true, 4, "4"},  // logicals read as 0
        {Value(), "abc", "0"},
    };
    for (const Case& c : cases) {
        TObjectBase o;
        o.nLeft = c.left;
        o.nWidth = c.width;
        // The same pair feeds the vertical members, so one table covers both sums.
        o.nTop = c.left;
        o.nHeight = c.width;
        EXPECT_EQ(J(Value(o.NRight())), c.expected) << J(c.left) << " + " << J(c.width);
        EXPECT_EQ(J(Value(o.NBottom())), c.expected);
    }
}

TEST(TObjectBase, LifecycleKeepsAndForgetsParent) {
    DocumentoCapas doc;
    TObjectBase o(&doc);
    EXPECT_EQ(o.oParent, &doc);
    // Create() must return the same object and not a copy, since callers chain on it; the same
    // holds for Init() below.
    EXPECT_EQ(&o.Create(), &o);
    o.End();
    // End() drops the link to the parent without destroying it. The document here lives on the
    // stack and is used again by the Init() that follows.
    EXPECT_EQ(o.oParent, nullptr);
    EXPECT_EQ(J(o.Init(&doc).cName), R"("Objeto")");
    EXPECT_EQ(o.oParent, &doc);
    ContextoRegistro ctx;
    // The base class has nothing to draw and returns nil; the concrete object classes supply the
    // records.
    EXPECT_TRUE(o.GenerarRenderizable(ctx).IsNil());
}

// ---- value conversions ----

TEST(TObjectBaseConversions, Table) {
    struct Case {
        Value v;
        std::string text;
        std::string number;
        std::int64_t integer;
        bool logical;
    };
    // Four conversions of the same value, which need not agree with each other. "  7,25xyz" is
    // 7.25 as a number, since parsing skips leading blanks and stops at the first letter, yet it
    // is false as a logical. "1.234,56" gives 1.234 because the second separator ends the number:
    // there are no thousands separators. Integers drop the fraction towards zero, so -3.75 becomes
    // -3. True is "1" as text but 0 as a number. Only unaccented forms of yes are recognised,
    // hence "sí" is false.
    const std::vector<Case> cases = {
        {Value(), "", "0", 0, false},
        {Value(12), "12", "12", 12, true},
        {ParseJson("12.50"), "12.50", "12.50", 12, true},
        {Value::Num(-3.75, 2), "-3.75", "-3.75", -3, true},
        {Value(0), "0", "0", 0, false},
        {Value(true), "1", "0", 0, true},  // logicals are 0 as numbers here
        {Value(false), "", "0", 0, false},
        {Value("  7,25xyz"), "  7,25xyz", "7.25", 7, false},
        {Value("1.234,56"), "1.234,56", "1.234", 1, false},
        {Value("-0,5"), "-0,5", "-0.5", 0, false},
        {Value("abc"), "abc", "0", 0, false},
        {Value(" Si "), " Si ", "0", 0, true},
        {Value("s"), "s", "0", 0, true},
        {Value(".t."), ".t.", "0", 0, true},
        {Value("YES"), "YES", "0", 0, true},
        {Value("no"), "no", "0", 0, false},
        {Value("false"), "false", "0", 0, false},
        {Value("sí"), "sí", "0", 0, false},
        {Value("1"), "1", "1", 1, true},
        {Value(""), "", "0", 0, false},
        {Value(MakeDate(2026, 8, 30)), "08/30/26", "0", 0, false},
        {Value(Date{}), "/  /", "0", 0, false},
        {Value(MakeTimestamp(MakeDate(2026, 8, 30), 14, 5, 9, 7)), "08/30/26 14:05:09.007", "0", 0,
         false},
        {Value(Array{1, 2}), "", "0", 0, false},
        {Value(Hash{{"a", 1}}), "", "0", 0, false},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the four checks below share their line numbers across the
        // whole table.
        SCOPED_TRACE(J(c.v) + " / " + c.text);
        EXPECT_EQ(ObjetoPrueba::ValorAString(c.v), c.text);
        EXPECT_EQ(J(Value(ObjetoPrueba::ValorANumero(c.v))), c.number);
        EXPECT_EQ(ObjetoPrueba::ValorAEntero(c.v), c.integer);
        EXPECT_EQ(ObjetoPrueba::ValorALogico(c.v), c.logical);
    }
}

TEST(TObjectBaseConversions, HexColours) {
    struct Case {
        Value v;
        bool valid;
        std::string normalised;
    };
    // After trimming, a colour needs a hash sign and exactly six hexadecimal digits. Short forms,
    // forms with an alpha pair and the word "transparent" are refused here and normalise to black,
    // while an accepted colour is lowered, as in "#ABCdef" to "#abcdef". The number 123456 fails
    // for want of the hash sign.
    const std::vector<Case> cases = {
        {"#ABCdef", true, "#abcdef"},      {" #00ff00 ", true, "#00ff00"},
        {"#fff", false, "#000000"},        {"#ffffff00", false, "#000000"},
        {"ffffff", false, "#000000"},      {"#gg0000", false, "#000000"},
        {"transparent", false, "#000000"}, {Value(), false, "#000000"},
        {Value(123456), false, "#000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObjetoPrueba::EsColorHexValido(c.v), c.valid) << J(c.v);
        EXPECT_EQ(ObjetoPrueba::NormalizarColorTexto(c.v), c.normalised) << J(c.v);
    }
}

TEST(TObjectBase, PaddingIsConvertedAndNeverNegative) {
    ObjetoPrueba o;
    o.nPaddingTop = Value::Num(1.5, 1);
    o.nPaddingRight = "2,25";
    // A negative padding is raised to zero and comes out as 0.0, while the logical on the left
    // gives a plain 0. The expected text keeps that difference.
    o.nPaddingBottom = -3;
    o.nPaddingLeft = true;
    EXPECT_EQ(
        J(o.PaddingRenderizable()),
        R"({"paddingSuperior":1.5,"paddingDerecho":2.25,"paddingInferior":0.0,"paddingIzquierdo":0})");
}

// ---- colour evaluation ----

struct ColorCase {
    // Becomes part of the test's name, so gtest needs it to be unique and made of letters, digits
    // or underscores.
    const char* name;
    Value formula;
    Value fallback;
    // Text cannot be drawn transparent, so this flag makes "transparent" an invalid result and
    // also normalises the fallback, which otherwise passes through untouched.
    bool textColour;
    Value evaluated;  // what the formula gives
    std::string expected;
    bool warns;
};

class EvaluarColorTest : public ::testing::TestWithParam<ColorCase> {};

// Runs once per case. The canned result is stored under "F", the trimmed formula, so the case
// written as " F " finds it only if EvaluarColor trims before asking the context.
TEST_P(EvaluarColorTest, ResultAndWarning) {
    const ColorCase& c = GetParam();
    ObjetoPrueba o;
    o.cId = "caja";
    ContextoRegistro ctx;
    ctx.valores["F"] = c.evaluated;
    EXPECT_EQ(o.EvaluarColor(ctx, c.formula, c.fallback, c.textColour), c.expected);
    // Cases with a formula contain the letter F and the blank ones do not, which is how the
    // expected list of evaluations is derived. A blank formula must not reach the context at all.
    const bool blank = ObjetoPrueba::ValorAString(c.formula).find('F') == std::string::npos;
    EXPECT_EQ(ctx.formulas, blank ? std::vector<std::string>{} : std::vector<std::string>{"F"});
    if (c.warns) {
        // The warning carries the object's id and the trimmed formula, not the value that was
        // refused.
        EXPECT_THAT(ctx.avisos, ElementsAre("Color no valido en caja: F"));
    } else {
        EXPECT_TRUE(ctx.avisos.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EvaluarColorTest,
    ::testing::Values(
        // No formula: the fallback passes unvalidated, except for text colours.
        ColorCase{"EmptyFormulaKeepsFallback", "", "transparent", false, Value(), "transparent",
                  false},
        ColorCase{"BlankFormulaKeepsInvalidFallback", "   ", " rojo ", false, Value(), " rojo ",
                  false},
        ColorCase{"EmptyFormulaTextColourNormalised", Value(), " #AABBCC ", true, Value(),
                  "#aabbcc", false},
        ColorCase{"EmptyFormulaTextColourInvalid", "", "transparent", true, Value(), "#000000",
                  false},
        // A formula giving a colour.
        ColorCase{"ValidColourLowered", " F ", "#ffffff", false, " #A0B1C2 ", "#a0b1c2", false},
        ColorCase{"TransparentAnyCase", "F", "#ffffff", false, "TransParent", "transparent", false},
        ColorCase{"ValidTextColour", "F", "#ffffff", true, "#ABCDEF", "#abcdef", false},
        // Anything else warns and falls back.
        ColorCase{"TransparentNotATextColour", "F", "#123456", true, "transparent", "#123456",
                  true},
        ColorCase{"ShortHexRejected", "F", "#ffffff", false, "#fff", "#ffffff", true},
        ColorCase{"EightDigitsRejected", "F", "#ffffff", false, "#ffffff80", "#ffffff", true},
        ColorCase{"NilResult", "F", "azul", false, Value(), "azul", true},
        ColorCase{"ErrorValue", "F", "#ffffff", false, "[Variable no definida: X]", "#ffffff",
                  true},
        ColorCase{"TextColourBadFallback", "F", "rojo", true, 42, "#000000", true}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return info.param.name; });

TEST(TObjectBaseColor, EvaluatesTheTrimmedFormulaOnce) {
    ObjetoPrueba o;
    o.cId = 5;
    MockContexto ctx;
    // Inner spaces and quotes must survive; only the ends are trimmed. WillOnce also fails the
    // test if the formula is evaluated a second time, for example to build the warning.
    EXPECT_CALL(ctx, EvaluarFormula(std::string_view("IIF(A, \"#ff0000\", 1)")))
        .WillOnce(Return(Value("rojo")));
    EXPECT_CALL(ctx, AddAviso(std::string_view("Color no valido en 5: IIF(A, \"#ff0000\", 1)")));
    // The text-colour argument is left to its default. The fallback comes back in capitals, which
    // shows that the default does not normalise it.
    EXPECT_EQ(o.EvaluarColor(ctx, "  IIF(A, \"#ff0000\", 1)\n", "#FFFFFF"), "#FFFFFF");
}

// ---- visibility ----

struct VisCase {
    const char* name;
    Value lVisible;
    bool designer;
    bool layerVisibleInDesign;
    // Text the document returns for the object's layer; empty means that the layer has no
    // condition and nothing is evaluated for it.
    std::string layerCondition;
    Value layerResult;
    Value cCondition;
    Value objectResult;
    bool activeLayer;
    bool visible;
    std::vector<std::string> discards;
    std::vector<std::string> warnings;
    // An exact list, so it also proves that evaluation stops at the first failure: a condition
    // after the one that fails must not appear.
    std::vector<std::string> conditions;  // evaluated, in order
};

// Builds the hash that a condition evaluation returns. The reason key is left out when nil, which
// lets cases tell a missing reason from one that is present but empty.
Value Res(bool visible, Value motivo = Value()) {
    Hash h{{"lVisible", visible}};
    if (!motivo.IsNil()) h.Set("cMotivo", motivo);
    return h;
}

class VisibilidadTest : public ::testing::TestWithParam<VisCase> {};

// Checks one case in full: the answer, the discard reasons, the warnings and the conditions
// evaluated. The table shows the order of the checks: the object's own flag, then the layer, then
// the object's condition, then the active layer. In designer mode the layer's visibility in design
// replaces both conditions.
TEST_P(VisibilidadTest, ReasonsAndWarnings) {
    const VisCase& c = GetParam();
    DocumentoCapas doc;
    doc.condicion = c.layerCondition;
    doc.visibleEnDiseno = c.layerVisibleInDesign;
    ObjetoPrueba o(&doc);
    o.cId = "obj1";
    o.lVisible = c.lVisible;
    o.cCondition = c.cCondition;
    ContextoRegistro ctx;
    ctx.disenador = c.designer;
    ctx.capaActiva = c.activeLayer;
    ctx.resultados[c.layerCondition] = c.layerResult;
    // Results are keyed by condition text, so this line overwrites the previous one when both
    // texts are equal. That does no harm when both are empty, as an empty condition is not
    // evaluated, but a case with two real conditions must give them different texts.
    ctx.resultados[ObjetoPrueba::ValorAString(c.cCondition)] = c.objectResult;

    EXPECT_EQ(o.EsVisibleEnEjecucion(ctx), c.visible);
    EXPECT_EQ(ctx.descartes, c.discards);
    EXPECT_EQ(ctx.avisos, c.warnings);
    EXPECT_EQ(ctx.condiciones, c.conditions);
}

// Stands for a condition that holds, and also fills the result column in cases where the condition
// should not be evaluated at all.
const Value kTrue = Res(true);

// Columns: name, lVisible, designer mode, layer visible in design, layer condition, its
// result, cCondition, its result, active layer; then the answer, the discard reasons,
// the warnings and the conditions evaluated.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Casos, VisibilidadTest,
    ::testing::Values(
        VisCase{"AllClear", true, false, true, "", kTrue, "", kTrue, true, true, {}, {}, {}},
        VisCase{"FlagFalse", false, false, true, "CAPA", kTrue, "C", kTrue, true, false, {"visible=false"}, {}, {}},
        VisCase{"FlagAsText", "no", false, true, "", kTrue, "", kTrue, true, false, {"visible=false"}, {}, {}},
        VisCase{"FlagNil", Value(), false, true, "", kTrue, "", kTrue, true, false, {"visible=false"}, {}, {}},
        VisCase{"FlagTextTrue", " T ", false, true, "", kTrue, "", kTrue, true, true, {}, {}, {}},
        // Designer mode evaluates no condition.
        VisCase{"DesignerVisible", true, true, true, "CAPA", Res(false), "C", Res(false), true, true, {}, {}, {}},
        VisCase{"DesignerHiddenLayer", true, true, false, "", kTrue, "", kTrue, true, false,
                {"capa no visible en diseno"}, {}, {}},
        VisCase{"DesignerInactiveLayer", true, true, true, "", kTrue, "", kTrue, false, false,
                {"capa no activa"}, {}, {}},
        // Layer condition.
        VisCase{"LayerConditionHolds", true, false, true, "A>1", kTrue, "", kTrue, true, true, {}, {}, {"A>1"}},
        VisCase{"LayerConditionFalse", true, false, true, "A>1", Res(false, "condicion falsa"), "B", kTrue, true,
                false, {"capa: condicion falsa"}, {}, {"A>1"}},
        VisCase{"LayerMotiveMissing", true, false, true, "A>1", Res(false), "", kTrue, true, false,
                {"capa: condicion de capa falsa"}, {}, {"A>1"}},
        VisCase{"LayerMotiveEmpty", true, false, true, "A>1", Res(false, ""), "", kTrue, true, false,
                {"capa: condicion de capa falsa"}, {}, {"A>1"}},
        VisCase{"LayerConditionInvalid", true, false, true, "A>", Res(false, "condicion no valida"), "", kTrue, true,
                false, {"capa: condicion no valida"}, {"Condicion de capa no valida en obj1: A>"}, {"A>"}},
        VisCase{"LayerResultNotHash", true, false, true, "A", Value(true), "", kTrue, true, false,
                {"capa: condicion de capa falsa"}, {}, {"A"}},
        VisCase{"LayerVisibleAsText", true, false, true, "A", Hash{{"lVisible", "si"}}, "", kTrue, true, true,
                {}, {}, {"A"}},
        // Object condition.
        VisCase{"ConditionFalse", true, false, true, "", kTrue, "X=1", Res(false, "condicion falsa"), true, false,
                {"condicion falsa"}, {}, {"X=1"}},
        VisCase{"ConditionMotiveMissing", true, false, true, "", kTrue, "X=1", Hash(), true, false,
                {"condicion falsa"}, {}, {"X=1"}},
        VisCase{"ConditionOtherMotive", true, false, true, "", kTrue, "X=1", Res(false, 7), true, false,
                {"7"}, {}, {"X=1"}},
        VisCase{"ConditionInvalidUntrimmedInWarning", true, false, true, "", kTrue, " X= ",
                Res(false, "condicion no valida"), true, false, {"condicion no valida"},
                {"Condicion no valida en obj1:  X= "}, {" X= "}},
        VisCase{"BlankConditionNotEvaluated", true, false, true, "", kTrue, " \t", Res(false), true, true,
                {}, {}, {}},
        VisCase{"BothConditionsHold", true, false, true, "L", kTrue, "C", kTrue, true, true, {}, {}, {"L", "C"}},
        // Active layer comes last.
        VisCase{"InactiveLayer", true, false, true, "L", kTrue, "C", kTrue, false, false, {"capa no activa"}, {},
                {"L", "C"}}),
    [](const ::testing::TestParamInfo<VisCase>& info) { return info.param.name; });
// clang-format on

TEST(TObjectBaseVisibility, WithoutDocumentNoLayerConditionAndVisibleInDesign) {
    // With no parent there is no document to ask, so the object must behave as if its layer had no
    // condition. Its own condition still counts.
    ObjetoPrueba o;  // no parent
    o.cCondition = "C";
    MockContexto ctx;
    EXPECT_CALL(ctx, EsModoDisenador()).WillOnce(Return(false));
    EXPECT_CALL(ctx, EvaluarCondicion(std::string_view("C"))).WillOnce(Return(Res(true)));
    // Ref checks identity: the context must receive this very object and not a copy of it.
    EXPECT_CALL(ctx, CapaActiva(Ref(o))).WillOnce(Return(true));
    EXPECT_CALL(ctx, DescartarObjeto(_, _)).Times(0);
    EXPECT_TRUE(o.EsVisibleEnEjecucion(ctx));

    MockContexto disenador;
    EXPECT_CALL(disenador, EsModoDisenador()).WillOnce(Return(true));
    EXPECT_CALL(disenador, CapaActiva(Ref(o))).WillOnce(Return(true));
    // The object still holds condition "C" from above, so this shows that designer mode skips a
    // condition that is really there.
    EXPECT_CALL(disenador, EvaluarCondicion(_)).Times(0);
    EXPECT_TRUE(o.EsVisibleEnEjecucion(disenador));
}

// Table cells ask for their layer's condition on every row: it is asked of the document
// once per generation of the context (a page) and layer, and every time without one.
TEST(TObjectBaseVisibility, LayerConditionAskedOncePerGenerationAndLayer) {
    DocumentoCapas doc;
    doc.condicion = "L1";
    ObjetoPrueba o(&doc);
    ContextoRegistro ctx;
    // Stands for drawing the same object on several rows. The recording context holds no result
    // for "L1" or "L2", and the loop relies on that counting as visible.
    const auto mirar = [&](int veces) {
        for (int i = 0; i < veces; ++i) EXPECT_TRUE(o.EsVisibleEnEjecucion(ctx));
    };
    mirar(2);  // generation 0: nothing kept
    EXPECT_EQ(doc.pedidos.size(), 2u);
    ctx.generacion = 7;
    mirar(3);
    EXPECT_EQ(doc.pedidos.size(), 3u);
    // The remembered text belongs to a layer as well as a generation. Without the layer in the
    // comparison, the object would go on using the condition of its former layer, and the count
    // would stay at 3.
    o.nLayerId = 2;  // another layer within the generation
    mirar(2);
    EXPECT_EQ(doc.pedidos.size(), 4u);
    EXPECT_EQ(JsonWrite(doc.pedidos.back()), "2");
    doc.condicion = "L2";
    ctx.generacion = 8;  // the next page reads the template again
    mirar(1);
    EXPECT_EQ(doc.pedidos.size(), 5u);
    // Only the condition's text is remembered, never its result: 2 + 3 + 2 calls evaluate "L1"
    // seven times although it was fetched four times. Remembering the result would freeze
    // visibility while the data changes from row to row.
    EXPECT_EQ(ctx.condiciones, (std::vector<std::string>{"L1", "L1", "L1", "L1", "L1", "L1", "L1", "L2"}));
}

TEST(TObjectBaseVisibility, DiscardNamesTheObject) {
    ObjetoPrueba o;
    o.lVisible = 0;
    o.cId = "caja";
    o.cName = "Caja";
    o.cCondition = "x > 1";
    MockContexto ctx;
    Hash visto;
    // The hash is cloned inside the call because the context receives it by reference and the test
    // reads it after the call has returned.
    EXPECT_CALL(ctx, DescartarObjeto(_, std::string_view("visible=false")))
        .WillOnce([&visto](const Hash& h, std::string_view) { visto = h.Clone(); });
    EXPECT_FALSE(o.EsVisibleEnEjecucion(ctx));
    // The condition is reported even though the flag alone hid the object.
    EXPECT_EQ(JsonWrite(Value(visto)),
              R"j({"id":"caja","tipo":"TObjectBase","nombre":"Caja","condicion":"x > 1"})j");
}

TEST(TObjectBaseVisibility, ContextWithoutDesignerModeRunsForReal) {
    // Does not override EsModoDisenador, so it compiles only while the interface supplies a
    // default for it. That default must be false: in designer mode "X" would be skipped and the
    // object would be visible.
    struct SinModo : IContextoObjeto {
        Value EvaluarFormula(std::string_view) override { return Value(); }
        Value EvaluarCondicion(std::string_view) override { return Res(false, "condicion falsa"); }
        void DescartarObjeto(const Hash&, std::string_view m) override { motivo = m; }
        void AddAviso(std::string_view) override {}
        bool CapaActiva(const TObjectBase&) override { return true; }
        std::string motivo;
    } ctx;
    ObjetoPrueba o;
    o.cCondition = "X";
    EXPECT_FALSE(o.EsVisibleEnEjecucion(ctx));
    EXPECT_EQ(ctx.motivo, "condicion falsa");
}

TEST(TObjectBaseVisibility, LayerIdAskedAsIntegerThroughParentChain) {
    DocumentoCapas doc;
    doc.condicion = "L";
    ObjetoPrueba tabla(&doc);
    ObjetoPrueba celda(&tabla);  // a cell object reaches the document through its table
    celda.nLayerId = "2,9";
    ContextoRegistro ctx;
    ctx.resultados["L"] = Res(false, "condicion falsa");
    EXPECT_FALSE(celda.EsVisibleEnEjecucion(ctx));
    ASSERT_EQ(doc.pedidos.size(), 1u);
    // "2,9" is converted to the integer 2 before the question, so the document never sees the
    // loose text held in the member.
    EXPECT_EQ(J(doc.pedidos[0]), "2");
    EXPECT_THAT(ctx.descartes, ElementsAre("capa: condicion falsa"));

    ctx.disenador = true;
    doc.visibleEnDiseno = false;
    // The design question converts the id in the same way: true is 0 as a number, so layer 0 is
    // asked for.
    celda.nLayerId = true;  // logicals are layer 0
    EXPECT_FALSE(celda.EsVisibleEnEjecucion(ctx));
    EXPECT_EQ(J(doc.pedidos.back()), "0");
}

TEST(TObjectBaseVisibility, ParentThatIsNeitherObjectNorDocumentEndsTheSearch) {
    // A parent of the common root type that offers neither a document nor a further parent. The
    // search must stop there and treat the layer as visible in design.
    struct Otro : TObject {};
    Otro otro;
    ObjetoPrueba o(&otro);
    o.lVisible = true;
    ContextoRegistro ctx;
    ctx.disenador = true;
    EXPECT_TRUE(o.EsVisibleEnEjecucion(ctx));
}

TEST(TObjectBaseVisibility, ParentLoopDoesNotHang) {
    // Two objects that are each other's parent, with no document to be found. The climb needs a
    // limit or a check for repeats; without one this test would never finish.
    ObjetoPrueba a, b;
    a.oParent = &b;
    b.oParent = &a;
    a.cCondition = "C";
    ContextoRegistro ctx;
    EXPECT_TRUE(a.EsVisibleEnEjecucion(ctx));
    EXPECT_THAT(ctx.condiciones, ElementsAre("C"));
}

}  // namespace
}  // namespace qv
