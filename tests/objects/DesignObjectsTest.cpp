/*
 * Runs design object classes through the same checks of their shared base: construction with a
 * parent, Load, Save, Create and End. A table gives, for each class, how to make it and which base
 * values it changes, and the expected record is a fresh TObjectBase record with those values put
 * over it. A separate test covers the two text classes that hold on to their own type name
 * whatever a record or an assignment says. Values are compared as JSON text, so "7" and 7 differ.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Json.h"
#include "engine/objects/TChart.h"
#include "engine/objects/TEllipse.h"
#include "engine/objects/TFormattedText.h"
#include "engine/objects/TLine.h"
#include "engine/objects/TQvBarcode.h"
#include "engine/objects/TQvImage.h"
#include "engine/objects/TRectangle.h"
#include "engine/objects/TRichText.h"
#include "engine/objects/TTable.h"
#include "engine/objects/TText.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
using objects_test::ParseJson;

// The base members each class sets in Init; every other member keeps the base default.
struct ClassCase {
    // Also the suffix of the generated test names, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::function<std::shared_ptr<TObjectBase>(TObject*)> make;
    // Keys must exist in the base record; the test asserts this before it overwrites them.
    Hash changed;
};

// The returned function creates a new object on each call, so the table holds no objects and no
// test sees another's changes.
template <class T>
std::function<std::shared_ptr<TObjectBase>(TObject*)> Maker() {
    return [](TObject* p) { return std::make_shared<T>(p); };
}

// Several rows start from this record, so it must stay as it is; With adds to a clone.
const Hash kNoBorders{{"lBorderTop", false},
                      {"lBorderRight", false},
                      {"lBorderBottom", false},
                      {"lBorderLeft", false}};

Hash With(Hash base, std::initializer_list<std::pair<Str, Value>> more) {
    Hash h = base.Clone();
    for (const auto& [k, v] : more) h.Set(k, v);
    return h;
}

// The first n entries of a record.
Hash Primeras(const Hash& h, std::size_t n) {
    // Stops at the shorter of n and the record's size: a record with missing keys then fails the
    // comparison instead of being read past its end.
    Hash out;
    for (std::size_t i = 0; i < n && i < h.size(); ++i) out.Set(h.KeyAt(i), h.ValueAt(i));
    return out;
}

// The type text is written out per row because it does not always match the class: TRichText has
// "richText", TQvImage "TImage" and TQvBarcode "TBarcode".
std::vector<ClassCase> Classes() {
    return {
        {"TText", Maker<TText>(), With(kNoBorders, {{"cName", "Texto"}, {"cType", "TText"}})},
        {"TFormattedText", Maker<TFormattedText>(),
         With(kNoBorders, {{"cName", "Texto formateado"}, {"cType", "TFormattedText"}})},
        {"TRichText", Maker<TRichText>(),
         Hash{{"cName", "Texto enriquecido"}, {"cType", "richText"}}},
        {"TRectangle", Maker<TRectangle>(), Hash{{"cName", "Rectángulo"}, {"cType", "TRectangle"}}},
        {"TTable", Maker<TTable>(),
         Hash{{"cName", "Tabla"},
              {"cType", "TTable"},
              {"nWidth", 80},
              {"nHeight", 45},
              {"cBackgroundColor", "#f8fafc"}}},
        {"TLine", Maker<TLine>(),
         With(kNoBorders, {{"cName", "Línea"},
                           {"cType", "TLine"},
                           {"nLeft", 20},
                           {"nTop", 20},
                           {"nWidth", 50},
                           {"nHeight", 1},
                           {"cBackgroundColor", "transparent"}})},
        {"TEllipse", Maker<TEllipse>(),
         Hash{{"cName", "Elipse"},
              {"cType", "TEllipse"},
              {"nLeft", 20},
              {"nTop", 20},
              {"nWidth", 50},
              {"nHeight", 30},
              {"nRounded", 50}}},
        {"TQvImage", Maker<TQvImage>(),
         With(kNoBorders, {{"cName", "Imagen"}, {"cType", "TImage"}})},
        {"TChart", Maker<TChart>(), Hash{{"cName", "Grafico"}, {"cType", "TChart"}}},
        {"TQvBarcode", Maker<TQvBarcode>(),
         With(kNoBorders, {{"cName", "Código de barras"}, {"cType", "TBarcode"}})},
    };
}

class DesignObjectTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(DesignObjectTest, InitSetsItsBaseDefaults) {
    const ClassCase& c = GetParam();
    Hash want = TObjectBase().Save();
    for (const Hash::Entry& e : c.changed) {
        // Without this check a misspelt key would be added as a new entry and change the number of
        // keys compared below.
        ASSERT_TRUE(want.Has(e.key)) << e.key.view();
        want.Set(e.key, e.value);
    }
    // Declared before the object, so it is destroyed after it and the pointer in oParent stays
    // valid.
    TObject parent;
    auto o = c.make(&parent);
    EXPECT_EQ(o->oParent, &parent);
    // Classes with members of their own append them after the base keys.
    EXPECT_EQ(J(Primeras(o->Save(), want.size())), J(want));
}

TEST_P(DesignObjectTest, LoadAndSaveGoThroughTheBase) {
    const ClassCase& c = GetParam();
    auto o = c.make(nullptr);
    // Taken before Load. The record then carries this same type, so the check holds both for
    // classes that accept the record's type and for those that fix it.
    const std::string type = J(o->cType);
    Hash record{{"cId", "x1"}, {"nLeft", "7"}, {"lBorderTop", "si"}, {"cFontFamily", "Arial"}};
    record.Set("cType", o->cType);
    o->Load(record);
    const Hash saved = o->Save();
    // The base writes 46 keys, at positions 0 to 45; a class with members of its own has more,
    // hence "at least".
    EXPECT_GE(saved.size(), 46u);
    EXPECT_EQ(saved.KeyAt(45).view(), "lQv12WrapBefore");
    EXPECT_EQ(J(saved.Get("cId")), R"("x1")");
    // Load does not convert: the text "7" stays text in a numeric member, and "si" is not turned
    // into a boolean.
    EXPECT_EQ(J(saved.Get("nLeft")), R"("7")");
    EXPECT_EQ(J(saved.Get("lBorderTop")), R"("si")");
    EXPECT_EQ(J(saved.Get("cType")), type);
    EXPECT_EQ(&o->Create(), o.get());
    o->End();
    EXPECT_EQ(o->oParent, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clases, DesignObjectTest, ::testing::ValuesIn(Classes()),
                         [](const ::testing::TestParamInfo<ClassCase>& info) {
                             // Gives names such as
                             // Clases/DesignObjectTest.InitSetsItsBaseDefaults/TText instead of a
                             // bare index.
                             return info.param.name;
                         });

// Checked when compiling, so a change in the hierarchy stops the build. Rich text is not a kind of
// TText, while formatted text is.
static_assert(std::is_base_of_v<TText, TFormattedText>);
static_assert(std::is_base_of_v<TRectangle, TTable>);
static_assert(!std::is_base_of_v<TText, TRichText>);
static_assert(std::is_base_of_v<TObjectBase, TQvBarcode> && std::is_base_of_v<TObjectBase, TChart>);

TEST(DesignObjects, RichAndFormattedTextKeepTheirTypeName) {
    struct Case {
        std::shared_ptr<TObjectBase> o;
        const char* type;
    };
    const std::vector<Case> cases = {{std::make_shared<TRichText>(), "richText"},
                                     {std::make_shared<TFormattedText>(), "TFormattedText"}};
    for (const Case& c : cases) {
        c.o->Load(Hash{{"cType", "TText"}, {"cId", "r"}});
        EXPECT_EQ(J(c.o->cType), J(Value(c.type)));
        // Assigning the member bypasses Load, so this shows that Save fixes the type on its own.
        c.o->cType = "otro";
        EXPECT_EQ(J(c.o->Save().Get("cType")), J(Value(c.type)));
        // The type is replaced in place, as the third key, and not appended after the others.
        EXPECT_EQ(c.o->Save().IndexOf("cType"), 2);  // still in its base position
        // Made wrong again so that the next Load has something to correct.
        c.o->cType = "otro";
        c.o->Load(Value());  // not a record: the type is still fixed
        EXPECT_EQ(J(c.o->cType), J(Value(c.type)));
    }
    // The plain text keeps what the record says.
    TText text;
    // The counterpart: TText takes even another class's type name, so the fixed type belongs to
    // the two classes above.
    text.Load(Hash{{"cType", "TFormattedText"}});
    EXPECT_EQ(J(text.cType), R"("TFormattedText")");
}

}  // namespace
}  // namespace qv
