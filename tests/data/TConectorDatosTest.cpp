/*
 * Exercises a connector that loads a JSON file into a data hash and flattens it into "GROUP.FIELD"
 * variables and a list of detail records. The path comes from the constructor or SetRuta, and the
 * file is read by Create, which also rewrites numeric masks. GetVariables merges data groups, the
 * first detail record and two sets of formula definitions, later sources winning;
 * GetRegistrosDetalle takes records from a single table or from a fallback list. Some tests go
 * through a real temporary file, while others set the hash directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/FileSystem.h"
#include "engine/data/TConectorDatos.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
constexpr auto P = &objects_test::ParseJson;

// A data file that is removed when the test ends.
class DataFile {
  public:
    // A failure to create or write the file is recorded but does not stop the test, since EXPECT
    // is not fatal.
    explicit DataFile(std::string_view content) : path_(CreateTempFile("qvdata")) {
        EXPECT_FALSE(path_.empty());
        EXPECT_TRUE(WriteWholeFile(path_, content));
    }
    // Copying is barred because each copy's destructor would delete the same file, perhaps while
    // another still needs it.
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile() { DeleteFile(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A connector over a data hash given directly, as a loaded file would leave it.
Hash Datos(TConectorDatos& c, std::string_view json) {
    // Skips Create, so masks are not converted here. The hash returned is the connector's own,
    // which lets a test compare identities.
    c.hDatos = P(json).AsHash();
    return c.hDatos;
}

// ---- lifecycle and the data file ----

TEST(TConectorDatos, ReadsTheDataFileItIsGiven) {
    DataFile file(R"({"DataVar":{"DATOS":{"CLIENTE":"Ana","TOTAL":{"tipo":"n","valor":12.50}}},)"
                  R"("DetalleVar":{"LINEAS":[{"TEXTO":"L1"},{"TEXTO":"L2"}]}})");
    TConectorDatos c(file.path());
    EXPECT_EQ(c.cRuta, file.path());
    // Construction only stores the path; the data stays empty until Create.
    EXPECT_EQ(J(c.GetData()), "{}");
    EXPECT_EQ(&c.Create(), &c);
    // The value 12.50 keeps its trailing zero from file to output. Only the first of the two
    // detail records joins the variables.
    EXPECT_EQ(J(c.GetVariables()),
              R"({"DATOS.CLIENTE":"Ana","DATOS.TOTAL":12.50,"LINEAS.TEXTO":"L1"})");
    EXPECT_EQ(J(c.GetRegistrosDetalle()), R"([{"LINEAS.TEXTO":"L1"},{"LINEAS.TEXTO":"L2"}])");
    // The data hash keeps its typed values.
    EXPECT_EQ(J(c.GetData().Get("DataVar").AsHash().Get("DATOS").AsHash().Get("TOTAL")),
              R"({"tipo":"n","valor":12.50})");

    // End drops the path along with the data, so a path has to be set again before another file
    // can be read.
    c.End();
    EXPECT_EQ(c.cRuta, "");
    EXPECT_EQ(J(c.GetData()), "{}");
}

TEST(TConectorDatos, UnreadableDataGivesAnEmptyDataHash) {
    // These objects must outlive the loop, because each deletes its file when it is destroyed.
    DataFile empty("");
    DataFile array("[1,2]");
    DataFile text(R"("DataVar")");
    DataFile broken(R"({"DataVar":)");
    struct Case {
        const char* name;
        Value ruta;
    };
    const Case cases[] = {
        {"no path", Value()},
        {"empty path", ""},
        {"not a text", 12},
        {"missing file", "/nonexistent/qv/data.json"},
        {"a directory", TempDirectory()},
        {"empty file", empty.path()},
        {"array", array.path()},
        {"string", text.path()},
        {"broken JSON", broken.path()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TConectorDatos c(k.ruta);
        // An old key is planted to show that Create discards earlier data even when nothing can be
        // read in its place.
        c.hDatos.Set("old", 1);
        c.Create();
        EXPECT_EQ(J(c.GetData()), "{}");
        EXPECT_EQ(J(c.GetVariables()), "{}");
        EXPECT_EQ(J(c.GetRegistrosDetalle()), "[]");
    }
}

TEST(TConectorDatos, SetRutaTakesTextsOnly) {
    DataFile file(R"({"DataVar":{"G":{"A":1}}})");
    TConectorDatos c;
    EXPECT_EQ(&c.SetRuta(file.path()), &c);
    EXPECT_EQ(J(c.Create().GetVariables()), R"({"G.A":1})");
    // A value that is not text clears the path; the earlier one is not kept.
    c.SetRuta(Value(true));
    EXPECT_EQ(c.cRuta, "");
    c.SetRuta(file.path());
    // Init with an empty array also clears the path set just before it.
    c.Init(Array{});
    EXPECT_EQ(c.cRuta, "");
    EXPECT_EQ(J(c.GetData()), "{}");
}

TEST(TConectorDatos, PictureMasksAreConvertedWhenTheFileIsRead) {
    // Covers a mask given bare and one wrapped in a typed hash, whose tipo must survive.
    DataFile file(
        R"({"DataVar":{"ZAFO_PICTURES":{"A":"###,##&.&&","B":{"tipo":"c","valor":"#,###"}},)"
        R"("DATOS":{"M":"###"}}})");
    TConectorDatos c(file.path());
    c.Create();
    EXPECT_EQ(J(c.GetData().Get("DataVar")),
              R"({"ZAFO_PICTURES":{"A":"@E 999,999.99","B":{"tipo":"c","valor":"@E 9999"}},)"
              R"("DATOS":{"M":"###"}})");
}

// ---- masks ----

TEST(TConectorDatos, NumericMasksOfTheForeignFormatBecomeEuropeanPictures) {
    struct Case {
        const char* mask;
        const char* result;
    };
    // In a converted mask each character other than comma and point becomes 9, so "-###.##" gives
    // 9999.99 and the outer spaces of " ##.# " give two extra nines. Commas stay if there is a
    // point and go if there is none: "#,###" gives 9999, "#.###,##" keeps both. Text with a letter
    // or an inner space, or with separators and sign only, is left alone, and so is a mask that
    // already starts with @E.
    const Case cases[] = {
        {R"("###,##&.&&")", R"("@E 999,999.99")"},
        {R"("#,###")", R"("@E 9999")"},
        {R"("@R 999")", R"("@R 999")"},
        {R"("ABC")", R"("ABC")"},
        {R"("999")", R"("@E 999")"},
        {R"("-###.##")", R"("@E 9999.99")"},
        {R"("&,&&&,&&&")", R"("@E 9999999")"},
        {R"("#.###,##")", R"("@E 9.999,99")"},
        {R"("-,.")", R"("-,.")"},
        {R"("")", R"("")"},
        {R"("   ")", R"("   ")"},
        {R"("## #")", R"("## #")"},
        {R"("#X")", R"("#X")"},
        {R"("@E 999")", R"("@E 999")"},
        // Trimmed to be recognised, rewritten as written.
        {R"(" ##.# ")", R"("@E 999.99")"},
        {"12", "12"},
        {"null", "null"},
        {"true", "true"},
        {R"({"tipo":"c","valor":"##.#"})", R"({"tipo":"c","valor":"@E 99.9"})"},
        {R"({"tipo":"c","valor":7})", R"({"tipo":"c","valor":7})"},
        {R"({"tipo":"c"})", R"({"tipo":"c"})"},
        {R"(["##"])", R"(["##"])"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        const Hash datos =
            P(std::string(R"({"DataVar":{"ZAFO_PICTURES":{"M":)") + k.mask + "}}}").AsHash();
        const Hash normalizado = TConectorDatos::NormalizarDatosRuntime(datos);
        // The hash is edited in place and returned, so the caller's own data changes.
        EXPECT_TRUE(normalizado.SameAs(datos));
        EXPECT_EQ(J(datos.Get("DataVar").AsHash().Get("ZAFO_PICTURES").AsHash().Get("M")),
                  k.result);
    }
}

TEST(TConectorDatos, MaskNormalisationLeavesOtherDataAlone) {
    // Only a hash under the exact key ZAFO_PICTURES inside DataVar is touched; an array there,
    // another letter case or the same key at the top level is not.
    const char* unchanged[] = {
        R"({})",
        R"({"DataVar":[]})",
        R"({"DataVar":{"ZAFO_PICTURES":["##"]}})",
        R"({"DataVar":{"DATOS":{"M":"##"}},"ZAFO_PICTURES":{"M":"##"}})",
        R"({"DataVar":{"zafo_pictures":{"M":"##"}}})",
    };
    for (const char* json : unchanged) {
        SCOPED_TRACE(json);
        const Hash datos = P(json).AsHash();
        EXPECT_EQ(J(TConectorDatos::NormalizarDatosRuntime(datos)), json);
    }
    // Anything but a hash yields an empty hash, so the result can be used as one in every case.
    EXPECT_EQ(J(TConectorDatos::NormalizarDatosRuntime(Value("x"))), "{}");
    EXPECT_EQ(J(TConectorDatos::NormalizarDatosRuntime(Value())), "{}");
    // Normalising twice changes nothing more.
    const Hash datos = P(R"({"DataVar":{"ZAFO_PICTURES":{"M":"#,##&.&&"}}})").AsHash();
    TConectorDatos::NormalizarDatosRuntime(TConectorDatos::NormalizarDatosRuntime(datos));
    EXPECT_EQ(J(datos), R"({"DataVar":{"ZAFO_PICTURES":{"M":"@E 9,999.99"}}})");
}

// ---- variables ----

TEST(TConectorDatos, VariablesMergeDataFirstRecordUserAndAccumulatorDefinitions) {
    TConectorDatos c;
    // The sources are written in reverse, so the order expected below must come from GetVariables
    // and not from the data.
    Datos(
        c,
        R"({"AcumVar":{"TOT":{"formula":"LINEAS.IMPORTE"},"":{"formula":"x"},"N":{"formula":3}},)"
        R"("UserVar":{"U":{"formula":"1+1"},"V":"not a hash","W":{"tipo":"n"}},)"
        R"("DetalleVar":{"LINEAS":[{"IMPORTE":{"tipo":"n","valor":10.50},"DATOS.X":1},{"IMPORTE":2}]},)"
        R"("DataVar":{"DATOS":{"X":1,"":2,"Y":{"valor":"y"}},"":{"Z":3},"OTRO":"not a hash",)"
        R"("LINEAS":{"IMPORTE":"var"}}})");
    // The first record's 10.50 replaces "var" in its place. Entries with an empty group or name
    // are dropped, a missing formula gives "", and the number 3 becomes the text "3".
    EXPECT_EQ(J(c.GetVariables()),
              R"({"DATOS.X":1,"DATOS.Y":"y","LINEAS.IMPORTE":10.50,"LINEAS.DATOS.X":1,)"
              R"("VAR.U":"1+1","VAR.V":"","VAR.W":"","SUM.TOT":"LINEAS.IMPORTE","SUM.N":"3"})");
}

TEST(TConectorDatos, LaterSourcesOverwriteEarlierVariablesInPlace) {
    TConectorDatos c;
    // User definitions are named under VAR, so U collides with field U of the data group VAR,
    // overwriting its value but keeping its position.
    Datos(c, R"({"DataVar":{"VAR":{"U":"data","K":"keep"}},"UserVar":{"U":{"formula":"user"}}})");
    EXPECT_EQ(J(c.GetVariables()), R"({"VAR.U":"user","VAR.K":"keep"})");
    // Built anew on every call.
    EXPECT_FALSE(c.GetVariables().SameAs(c.GetVariables()));
}

TEST(TConectorDatos, TypedValuesAreUnwrappedByTheirValor) {
    TConectorDatos c;
    // The presence of a lower-case valor key decides, not its content: A gives null, while C and D
    // stay hashes.
    Datos(c, R"({"DataVar":{"G":{"A":{"tipo":"n","valor":null},"B":{"valor":[1]},"C":{"tipo":"n"},)"
             R"("D":{"VALOR":1},"E":[1]}}})");
    EXPECT_EQ(J(c.GetVariables()),
              R"({"G.A":null,"G.B":[1],"G.C":{"tipo":"n"},"G.D":{"VALOR":1},"G.E":[1]})");
}

// ---- detail records ----

TEST(TConectorDatos, DetailRecordsComeFromTheFirstTableThatYieldsRecords) {
    struct Case {
        const char* name;
        const char* datos;
        const char* records;
        const char* variables;
    };
    // The first table that yields a non-empty record is the only one used, and its values are
    // unwrapped. Failing that, fallback lists are tried in an order of the connector's own:
    // detalleTabla wins although it comes late in the data. An empty fallback list still ends the
    // search, giving []. Fallback records have no group prefix and keep typed values wrapped.
    const Case cases[] = {
        {"first table", R"({"DetalleVar":{"T":[{"A":1}],"U":[{"B":2}]}})", R"([{"T.A":1}])",
         R"({"T.A":1})"},
        {"empty tables are passed over",
         R"({"DetalleVar":{"T":[],"E":[{},{"":1},"x",3],"X":"no","":[{"A":0}],"U":[{"B":2},{},{"C":{"valor":3}}]}})",
         R"([{"U.B":2},{"U.C":3}])", R"({"U.B":2})"},
        {"empty field names dropped", R"({"DetalleVar":{"T":[{"":1,"A":2}]}})", R"([{"T.A":2}])",
         R"({"T.A":2})"},
        {"only lineasTabla", R"({"lineasTabla":[{"A":1}]})", R"([{"A":1}])", R"({"A":1})"},
        {"table without records falls back", R"({"DetalleVar":{"T":[]},"DETALLE":[{"A":1}]})",
         R"([{"A":1}])", R"({"A":1})"},
        {"fallback order",
         R"({"REGISTROS":[{"R":1}],"registros":[{"r":1}],"DETALLE":[{"D":1}],"detalle":[{"d":1}],)"
         R"("DETALLE_TABLA":"not an array","detalleTabla":[{"dt":1}],"LINEAS_TABLA":{"A":1}})",
         R"([{"dt":1}])", R"({"dt":1})"},
        {"fallback records as they are",
         R"({"registros":[{"A":{"tipo":"n","valor":1},"":2},{},"x",[1],{"B":2}]})",
         R"([{"A":{"tipo":"n","valor":1},"":2},{},{"B":2}])",
         R"({"A":{"tipo":"n","valor":1},"":2})"},
        {"an empty fallback list is the answer", R"({"detalle":[],"DETALLE":[{"A":1}]})", "[]",
         "{}"},
        {"fallback without hashes", R"({"detalle":["x"],"DETALLE":[{"A":1}]})", "[]", "{}"},
        {"nothing", R"({"DetalleVar":{"T":[{}]},"DetalleVarX":[{"A":1}]})", "[]", "{}"},
        {"DetalleVar not a hash", R"({"DetalleVar":[{"A":1}]})", "[]", "{}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TConectorDatos c;
        Datos(c, k.datos);
        EXPECT_EQ(J(c.GetRegistrosDetalle()), k.records);
        EXPECT_EQ(J(c.GetVariables()), k.variables);
    }
}

TEST(TConectorDatos, FallbackRecordsAreTheDataFilesOwn) {
    TConectorDatos c;
    const Hash datos = Datos(c, R"({"detalle":[{"A":1}]})");
    const Array records = c.GetRegistrosDetalle();
    ASSERT_EQ(records.size(), 1u);
    // Changing a fallback record therefore changes the data hash too.
    EXPECT_TRUE(records[0].AsHash().SameAs(datos.Get("detalle").AsArray()[0].AsHash()));
}

}  // namespace
}  // namespace qv
