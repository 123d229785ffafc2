/*
 * Feeds random templates to TDocument and TPlantilla and checks what must hold whatever comes in.
 * Template draws the top-level keys, Fitting gives a key a plausible value, and Record and Any
 * fill the nested levels, calling one another with a falling depth until only scalars are left.
 * The first test saves a loaded template, loads that result into a second document and expects the
 * same JSON again; the second test runs templates through TPlantilla.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "engine/template/TDocument.h"
#include "engine/template/TPlantilla.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;

// Random templates built from the keys the loader reads, with values of every kind,
// including the wrong ones. Fixed seed: a failure always reproduces.
class RandomTemplates {
  public:
    explicit RandomTemplates(unsigned seed) : rng_(seed) {}

    Value Any(int depth) {
        // Cases 7 to 9 recurse and can be drawn only while depth is above 0, which is what ends
        // the recursion. Arrays own two of the ten cases, so they come up twice as often as a
        // record.
        switch (Pick(depth > 0 ? 10 : 7)) {
            case 0:
                return Value();
            case 1:
                return Value(Pick(2) == 0);
            case 2:
                // The engine yields 0 to 4294967295, so subtracting 2^31 covers -2147483648 to
                // 2147483647.
                return Value::Int(static_cast<std::int64_t>(rng_()) - (1LL << 31));
            case 3:
                // Values run from -500.00 to 499.99, with 0 to 3 as the second argument.
                return Value::Num(Pick(100000) / 100.0 - 500.0, static_cast<int>(Pick(4)));
            case 4:
                return Value(std::string(kTexts[Pick(kTexts.size())]));
            case 5:
                return Value(std::string(kKeys[Pick(kKeys.size())]));
            case 6:
                return Value(MakeDate(2026, 1 + static_cast<int>(Pick(12)), 1));
            case 7:
                return Value(Record(depth - 1));
            case 8:
            case 9: {
                Array a;
                const std::size_t n = Pick(4);
                for (std::size_t i = 0; i < n; ++i)
                    a.Add(Pick(2) ? Value(Record(depth - 1)) : Any(depth - 1));
                return a;
            }
        }
        return Value();
    }

    // Each known key with one chance in three, in random order.
    Hash Template(int depth) {
        Hash h;
        // These are 42 draws with repetition, a third of them used: about 14 Set calls per
        // template, where a key may come twice or not at all.
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            const std::string_view key = kKeys[Pick(kKeys.size())];
            if (Pick(3) == 0) h.Set(Str(key), Fitting(key, depth));
        }
        return h;
    }

    Hash Record(int depth) {
        Hash h;
        const std::size_t n = Pick(8);
        for (std::size_t i = 0; i < n; ++i) {
            // One key in five comes from kTexts, so the loader also meets unknown keys, the empty
            // one among them.
            const std::string_view key =
                Pick(5) == 0 ? kTexts[Pick(kTexts.size())] : kKeys[Pick(kKeys.size())];
            h.Set(Str(key), Pick(3) == 0 ? Any(depth) : Fitting(key, depth));
        }
        return h;
    }

    // A value of the shape the key usually holds, so that the loader gets past its
    // first checks and reaches objects, layers and definitions.
    Value Fitting(std::string_view key, int depth) {
        // At depth 0 even aObjects and hLayers get a scalar, which covers a wrong type under those
        // keys and stops the recursion.
        if (depth <= 0) return Any(0);
        if (key == "cType") return Value(std::string(kTypes[Pick(kTypes.size())]));
        if (key == "aObjects" || key == "objetos" || key == "hLayers" || key == "hUserVars") {
            const std::size_t n = 1 + Pick(4);
            Array a;
            Hash h;
            for (std::size_t i = 0; i < n; ++i) {
                Hash item = Record(depth - 1);
                // Without a forced cType few records would become objects, because Record seldom
                // draws that key.
                if (key == "aObjects") item.Set("cType", std::string(kTypes[Pick(kTypes.size())]));
                a.Add(item);
                // Texts can repeat, so the hash may hold fewer entries than the array.
                h.Set(Str(kTexts[Pick(kTexts.size())]), item);
            }
            // hLayers comes as a list or as a hash, since the loader reads both; objetos and
            // hUserVars come as a hash.
            return key == "aObjects" || (key == "hLayers" && Pick(2)) ? Value(a) : Value(h);
        }
        return Any(depth - 1);
    }

  private:
    // The bounds are inclusive, hence n - 1. n must be at least 1: with 0 the subtraction would
    // wrap to the largest size_t.
    std::size_t Pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    // Type names are listed among the keys because case 5 of Any uses these entries as text values
    // too. The array size must follow the list: a shorter list would leave empty keys at the end.
    static constexpr std::array<std::string_view, 42> kKeys{"cFormatVersion",
                                                            "cTemplateId",
                                                            "cTemplateName",
                                                            "cDocumentKind",
                                                            "cPaperFormat",
                                                            "cPaperOrientation",
                                                            "tModifiedAt",
                                                            "cFileName",
                                                            "nPaperWidth",
                                                            "nPaperHeight",
                                                            "cPaperHeightMode",
                                                            "nDesignHeight",
                                                            "lShowGrid",
                                                            "hUserVars",
                                                            "UserVar",
                                                            "hAcumVars",
                                                            "AcumVar",
                                                            "hLabelLayout",
                                                            "nColumns",
                                                            "cFlow",
                                                            "nLabelWidth",
                                                            "hLayers",
                                                            "nId",
                                                            "cName",
                                                            "cCondition",
                                                            "lDesignerVisible",
                                                            "cColor",
                                                            "aObjects",
                                                            "cType",
                                                            "TText",
                                                            "richText",
                                                            "TTable",
                                                            "TImage",
                                                            "nZIndex",
                                                            "nLayerId",
                                                            "tipo",
                                                            "formula",
                                                            "objetos",
                                                            "pagina",
                                                            "ancho",
                                                            "nombre",
                                                            "nContinuousBottomMargin"};
    // TRichText is not a name the document can create, so skipped objects are covered as well.
    static constexpr std::array<std::string_view, 7> kTypes{
        "TText", "richText", "TTable", "TImage", "TLine", "TRichText", "TBarcode"};
    // The last text is 2^63, one more than a signed 64-bit integer can hold.
    static constexpr std::array<std::string_view, 12> kTexts{
        "",    " ",       "0",     "1",         "-1",      "12,5",
        "2.9", "#ABCDEF", "label", " content ", "Ñandú €", "9223372036854775808"};

    // Each draw advances this one engine, so adding or moving a Pick call changes the templates
    // that follow.
    std::mt19937 rng_;
};

TEST(TDocumentRobustness, AnyTemplateLoadsAndItsSavedFormIsStable) {
    RandomTemplates gen(20260830);
    int withObjects = 0, withLayers = 0;
    for (int i = 0; i < 400; ++i) {
        const Hash input = gen.Template(4);
        TDocument a;
        a.Load(input);
        const Hash saved = a.Save();
        TDocument b;
        b.Load(saved);
        // The input itself may differ from the saved form, because loading normalises it; only a
        // second pass must change nothing.
        ASSERT_EQ(J(b.Save()), J(saved)) << "input: " << J(input);
        ASSERT_TRUE(saved.Get("hLayers").AsHash().Has("0"));
        ASSERT_EQ(saved.Get("hLabelLayout").AsHash().size(), 12u);
        withObjects += !a.aObjects.empty();
        // Layer "0" is present in any saved form, so only a size above 1 shows that layers came
        // from the input.
        withLayers += saved.Get("hLayers").AsHash().size() > 1;
    }
    // The generator must reach the interesting paths, not only empty templates.
    EXPECT_GT(withObjects, 20);
    EXPECT_GT(withLayers, 20);
}

TEST(TDocumentRobustness, AnyRawTemplateBuildsADocument) {
    RandomTemplates gen(7);
    for (int i = 0; i < 200; ++i) {
        const Hash input = gen.Template(4);
        TPlantilla p;
        p.SetData(input).Create();
        // ASSERT stops the test here, before the checks that follow on the same template.
        ASSERT_NE(p.oDocumento, nullptr);
        EXPECT_TRUE(p.GetData().SameAs(input));
        EXPECT_EQ(p.GetPagina().size(), 6u);
    }
}

}  // namespace
}  // namespace qv
