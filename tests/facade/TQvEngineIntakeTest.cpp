/*
 * Checks what the engine stores when a host sends it variables and detail records. A name is
 * converted to UTF-8 if needed, stripped of its accents and looked up as GROUP.NAME in an index of
 * slots counted from 1; an unknown name adds a structure entry and a slot, a known one reuses its
 * own. Variables share a single row, while each accepted detail call adds a row. Data sent before
 * OpenJob is ignored, so the cases open a job first. Most results are compared as JSON text, which
 * makes order and number format part of the check.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Number.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"
#include "tests/facade/FacadeTestUtil.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

using facade_test::J;
using facade_test::OpenEmptyJob;

TEST(TQvEngineIntake, CallsOutsideAJobOrWithBadArgumentsAreIgnored) {
    struct Case {
        const char* what;
        bool open;
        Value group;
        Value fields;
        // The expected detail rows. A refused call adds none, which is the default here.
        const char* records = "[]";
    } cases[] = {
        {"no job", false, "DATOS", Hash{{"A", 1}}},
        {"empty group", true, "", Hash{{"A", 1}}},
        {"blank group", true, " \t", Hash{{"A", 1}}},
        {"nil group", true, Value(), Hash{{"A", 1}}},
        {"array fields", true, "DATOS", Array{1, 2}},
        {"text fields", true, "DATOS", "A=1"},
        {"nil fields", true, "DATOS", Value()},
        // A record is still added, without columns.
        {"empty and blank names", true, "DATOS", Hash{{"", 1}, {"  ", 2}}, "[[]]"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        if (c.open) OpenEmptyJob(e);
        // The address is compared because a call must return the engine itself even when it
        // ignores its arguments, so that a chain of calls goes on.
        EXPECT_EQ(&e.SendDataVar(c.group, c.fields), &e);
        EXPECT_EQ(&e.SendDataVarAt(1, c.group, c.fields), &e);
        EXPECT_EQ(&e.SendDetalleSchema(c.group, c.fields), &e);
        EXPECT_EQ(&e.SendDetalle(c.group, c.fields), &e);
        EXPECT_EQ(J(e.aStructVar), "[]") << c.what;
        // The single row for variables is there even with no job open; a refused call leaves it
        // without values.
        EXPECT_EQ(J(e.aRegVar), "[[]]") << c.what;
        EXPECT_EQ(J(e.aDataVarChanges), "[]") << c.what;
        EXPECT_EQ(J(e.aStructLine), "[]") << c.what;
        EXPECT_EQ(J(e.GetRegLine()), c.records) << c.what;
        EXPECT_EQ(J(e.hStructVarIndex), "{}") << c.what;
        EXPECT_EQ(J(e.hStructLineIndex), "{}") << c.what;
    }
}

// The first value sent fixes a variable's spelling, type and length; later ones replace only the
// value. Cliente starts as "Ana", so it stays a texto of length 3 although the row ends up holding
// the number 7. The same name in another group is another variable with its own slot.
TEST(TQvEngineIntake, VariablesKeepOneSlotEachAndTheLastValue) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar(" datos ", Hash{{"Cliente", "Ana"}, {"TOTAL", Value::Num(12.5, 2)}});
    e.SendDataVar("DATOS", Hash{{"CLIENTE", 7}});
    e.SendDataVar("otros", Hash{{"Cliente", true}});
    EXPECT_EQ(J(e.aStructVar),
              R"([{"grupo":"DATOS","nombre":"Cliente","tipo":"texto","longitud":3},)"
              R"({"grupo":"DATOS","nombre":"TOTAL","tipo":"numerico","longitud":5,"decimales":1},)"
              R"({"grupo":"OTROS","nombre":"Cliente","tipo":"logico","longitud":1}])");
    EXPECT_EQ(J(e.aRegVar), R"([[7,12.50,true]])");
    EXPECT_EQ(J(e.hStructVarIndex), R"({"DATOS.CLIENTE":1,"DATOS.TOTAL":2,"OTROS.CLIENTE":3})");
}

// Names and values are treated differently: both are converted to UTF-8, but only names lose their
// accents. José therefore keeps its é and has length 5, as the é takes two bytes after conversion.
TEST(TQvEngineIntake, Windows1252NamesAreConvertedAndFolded) {
    TQvEngine e;
    OpenEmptyJob(e, /*utf8=*/false);
    // "Año" and "Dirección" and the value "José" in Windows-1252.
    e.SendDataVar("datos", Hash{{"A\xF1o", 2026}, {"Direcci\xF3n", "Jos\xE9"}});
    EXPECT_EQ(
        J(e.aStructVar),
        "[{\"grupo\":\"DATOS\",\"nombre\":\"A\xC3\xB1o\",\"tipo\":\"numerico\",\"longitud\":4,"
        "\"decimales\":0},"
        "{\"grupo\":\"DATOS\",\"nombre\":\"Direccion\",\"tipo\":\"texto\",\"longitud\":5}]");
    // The index key is in capitals, ñ included, while the structure keeps the spelling with small
    // letters.
    EXPECT_EQ(J(e.hStructVarIndex), "{\"DATOS.A\xC3\x91O\":1,\"DATOS.DIRECCION\":2}");
    EXPECT_EQ(J(e.aRegVar), "[[2026,\"Jos\xC3\xA9\"]]");
}

// Accented vowels and ü lose their mark but keep their case, so one name typed with or without
// accents reaches the same column.
TEST(TQvEngineIntake, Utf8NamesAreFoldedWithoutConversion) {
    struct Case {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"Direcci\xC3\xB3n", "Direccion"},
        {"\xC3\x81"
         "E\xC3\x89I\xC3\x8D"
         "O\xC3\x93U\xC3\x9A",
         "AEEIIOOUU"},
        {"a\xC3\xA1"
         "e\xC3\xA9i\xC3\xADo\xC3\xB3u\xC3\xBA",
         "aaeeiioouu"},
        {"ping\xC3\xBCino PING\xC3\x9CINO", "pinguino PINGUINO"},
        // ñ, à and other letters stay.
        {"A\xC3\xB1o \xC3\xA0 \xC3\xA7", "A\xC3\xB1o \xC3\xA0 \xC3\xA7"},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps the name under test in column 0.
        TQvEngine e;
        OpenEmptyJob(e);
        e.SendDetalle("LINEAS", Hash{{c.sent, "x"}});
        EXPECT_EQ(J(e.aStructLine[0].AsHash().Get("nombre")), std::string("\"") + c.stored + "\"")
            << c.sent;
    }
}

TEST(TQvEngineIntake, BytesThatAreNotUtf8BecomeReplacementCharactersAndAreCounted) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar("DATOS", Hash{{"NOMBRE", "Ana\xFF"}});
    e.SendDetalle("LINEAS", Hash{{"TEXTO", "caf\xE9 \xC3"}, {"OK", "a\xC3\xB1o"}});
    EXPECT_EQ(J(e.aRegVar), "[[\"Ana\xEF\xBF\xBD\"]]");
    EXPECT_EQ(J(e.GetRegLine()), "[[\"caf\xEF\xBF\xBD \xEF\xBF\xBD\",\"a\xC3\xB1o\"]]");
    // One bad byte in the variable and two in the detail text make 3; the valid ñ adds nothing.
    // The count runs although SetInputDiagnostics was never called.
    EXPECT_EQ(J(e.GetInputDiagnostics().Get("nInvalidUtf8")), "3");
    // Windows-1252 input is converted, never repaired.
    TQvEngine w;
    // Without the UTF-8 setting, the byte E9 is a valid é in Windows-1252, so there is nothing to
    // replace or count.
    OpenEmptyJob(w, false);
    w.SendDetalle("LINEAS", Hash{{"TEXTO", "caf\xE9"}});
    EXPECT_EQ(J(w.GetRegLine()), "[[\"caf\xC3\xA9\"]]");
    EXPECT_EQ(J(w.GetInputDiagnostics().Get("nInvalidUtf8")), "0");
}

TEST(TQvEngineIntake, NamesFoldingAlikeKeepTheFirstPlaceAndTheLastValue) {
    TQvEngine e;
    OpenEmptyJob(e);
    // The literal is split after the escape because the d of "digo" is a hexadecimal digit and
    // would be read as part of it.
    e.SendDetalle("LINEAS", Hash{{"C\xC3\xB3"
                                  "digo",
                                  1},
                                 {"Texto", "a"},
                                 {"Codigo", 2}});
    // Both spellings fold to Codigo, so they share the first column, and the later value, 2, is
    // the one stored.
    EXPECT_EQ(
        J(e.aStructLine),
        R"([{"grupo":"LINEAS","nombre":"Codigo","tipo":"numerico","longitud":1,"decimales":0},)"
        R"({"grupo":"LINEAS","nombre":"Texto","tipo":"texto","longitud":1}])");
    EXPECT_EQ(J(e.GetRegLine()), R"([[2,"a"]])");
    // Names differing only in case share the column and its first spelling.
    e.SendDetalle("lineas", Hash{{"TEXTO", "b"}, {"texto", "c"}});
    // Codigo was not sent this time, so its place in the new row is null.
    EXPECT_EQ(J(e.GetRegLine()), R"([[2,"a"],[null,"c"]])");
    EXPECT_EQ(e.aStructLine.size(), 2u);
}

// A change tied to a detail index is kept apart from the base row, so the variable's value outside
// that change is not lost.
TEST(TQvEngineIntake, DataVarAtRegistersNewVariablesAndRecordsChanges) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "Ana"}});
    e.SendDataVarAt(3, "datos", Hash{{"Cliente", "Luis"}, {"PAIS", "ES"}});
    EXPECT_EQ(J(e.aStructVar),
              R"([{"grupo":"DATOS","nombre":"CLIENTE","tipo":"texto","longitud":3},)"
              R"({"grupo":"DATOS","nombre":"PAIS","tipo":"texto","longitud":2}])");
    // A known variable keeps its base value; a new one takes this value as its base.
    EXPECT_EQ(J(e.aRegVar), R"([["Ana","ES"]])");
    // In a change the group is normalised but the name keeps the spelling of this call:
    // DATOS.Cliente, not the CLIENTE registered first.
    EXPECT_EQ(J(e.aDataVarChanges),
              R"([{"nIndiceDetalle":3,"hVariables":{"DATOS.Cliente":"Luis","DATOS.PAIS":"ES"}}])");
    // The runtime options must hold the very same container as the engine, not an equal copy.
    EXPECT_TRUE(
        e.hOpcionesRuntime.Get("aDataVarChangesRuntime").ArrayPtr()->SameAs(e.aDataVarChanges));
    // Nothing to change: no record.
    e.SendDataVarAt(5, "DATOS", Hash{});
    EXPECT_EQ(e.aDataVarChanges.size(), 1u);
}

// Fractions are cut, so 2.7 gives 2, and negative numbers give 0. Anything that is not a number
// gives 0 too, even the text "4" and true. A number too large for the integer type stops at its
// maximum instead of overflowing.
TEST(TQvEngineIntake, DataVarAtIndexIsANonNegativeInteger) {
    struct Case {
        Value index;
        std::int64_t expected;
    } cases[] = {
        {3, 3},   {Value(2.7), 2}, {Value(-2.7), 0}, {-5, 0},
        {"4", 0}, {Value(), 0},    {true, 0},        {Value(1e30), INT64_MAX},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        OpenEmptyJob(e);
        e.SendDataVarAt(c.index, "DATOS", Hash{{"A", 1}});
        ASSERT_EQ(e.aDataVarChanges.size(), 1u);
        const Value n = e.aDataVarChanges[0].AsHash().Get("nIndiceDetalle");
        // The type is checked as well as the value, since 2.7 must be stored as the integer 2 and
        // not as a decimal number.
        EXPECT_TRUE(n.AsNumber().isInt) << J(c.index);
        EXPECT_EQ(n.AsNumber().i, c.expected) << J(c.index);
    }
}

// Every row must be as wide as the column list, whenever a column first appeared, because values
// are found by position.
TEST(TQvEngineIntake, DetailRecordsStayAlignedWithLateColumnsAndSeveralGroups) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDetalle("LINEAS", Hash{{"A", 1}});
    EXPECT_EQ(J(e.GetRegLine()), "[[1]]");
    e.SendDetalle("LINEAS", Hash{{"B", "x"}});
    // B arrives with the second record, so the first one is widened with a null.
    EXPECT_EQ(J(e.GetRegLine()), R"([[1,null],[null,"x"]])");
    e.SendDetalle("pagos", Hash{{"A", true}, {"B", Value::Num(2, 1)}});
    e.SendDetalle("LINEAS", Hash{{"B", "y"}, {"A", 3}});
    // Groups share one list of columns and one list of rows in order of arrival, so a PAGOS row
    // has nulls under the LINEAS columns. The last record was sent with B before A, yet each value
    // lands in its own column.
    EXPECT_EQ(
        J(e.GetRegLine()),
        R"([[1,null,null,null],[null,"x",null,null],[null,null,true,2.0],[3,"y",null,null]])");
    EXPECT_EQ(J(e.hStructLineIndex), R"({"LINEAS.A":1,"LINEAS.B":2,"PAGOS.A":3,"PAGOS.B":4})");
    EXPECT_EQ(J(e.aStructLine),
              R"([{"grupo":"LINEAS","nombre":"A","tipo":"numerico","longitud":1,"decimales":0},)"
              R"({"grupo":"LINEAS","nombre":"B","tipo":"texto","longitud":1},)"
              R"({"grupo":"PAGOS","nombre":"A","tipo":"logico","longitud":1},)"
              R"({"grupo":"PAGOS","nombre":"B","tipo":"numerico","longitud":3,"decimales":0}])");
    // Variables and columns keep separate indexes.
    e.SendDataVar("LINEAS", Hash{{"A", 9}});
    EXPECT_EQ(J(e.hStructVarIndex), R"({"LINEAS.A":1})");
    EXPECT_EQ(e.aStructLine.size(), 4u);
}

// The values given to a schema serve only to infer the type of new columns. TEXTO is already known
// as texto, so the 5 sent for it changes nothing.
TEST(TQvEngineIntake, SchemaDeclaresColumnsWithoutRecords) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDetalle("LINEAS", Hash{{"TEXTO", "uno"}});
    e.SendDetalleSchema(
        "LINEAS", Hash{{"IMPORTE", 0}, {"FECHA", Value(MakeDate(2026, 12, 13))}, {"TEXTO", 5}});
    // There is still one row, now padded for the two columns just declared.
    EXPECT_EQ(J(e.GetRegLine()), R"([["uno",null,null]])");
    EXPECT_EQ(
        J(e.aStructLine),
        R"([{"grupo":"LINEAS","nombre":"TEXTO","tipo":"texto","longitud":3},)"
        R"({"grupo":"LINEAS","nombre":"IMPORTE","tipo":"numerico","longitud":1,"decimales":0},)"
        R"({"grupo":"LINEAS","nombre":"FECHA","tipo":"fecha","longitud":8}])");
    e.SendDetalle("LINEAS", Hash{{"IMPORTE", Value::Num(10.5, 2)}});
    EXPECT_EQ(J(e.GetRegLine()), R"([["uno",null,null],[null,10.50,null]])");
}

// For numbers, longitud counts the characters of the printed form and decimales ignores trailing
// zeros: 12.50 has length 5 and 1 decimal. The two can disagree, as 1 / 3 has length 4 but 10
// decimals. Texts are measured in bytes, so two accented letters count 4. Dates have length 8 even
// when empty, arrays and hashes are texto of length 0, and nil has no length.
TEST(TQvEngineIntake, StructureIsInferredFromTheFirstValue) {
    struct Case {
        const char* what;
        Value v;
        const char* structure;  // keys after "grupo" and "nombre"
    } cases[] = {
        {"12.5", Value::Num(12.5, 1), R"("tipo":"numerico","longitud":4,"decimales":1)"},
        {"12.50", Value::Num(12.5, 2), R"("tipo":"numerico","longitud":5,"decimales":1)"},
        {"100", 100, R"("tipo":"numerico","longitud":3,"decimales":0)"},
        {"-0.5", Value::Num(-0.5, 1), R"("tipo":"numerico","longitud":4,"decimales":1)"},
        {"0.1 + 0.2", Value(0.1 + 0.2), R"("tipo":"numerico","longitud":19,"decimales":1)"},
        {"1 / 3", Value(NumberDiv(Number::Int(1), Number::Int(3))),
         R"("tipo":"numerico","longitud":4,"decimales":10)"},
        {"too wide", Value::Num(1e25, 1), R"("tipo":"numerico","longitud":28,"decimales":0)"},
        {"true", true, R"("tipo":"logico","longitud":1)"},
        {"false", false, R"("tipo":"logico","longitud":1)"},
        {"date", Value(MakeDate(2026, 12, 13)), R"("tipo":"fecha","longitud":8)"},
        {"empty date", Value(Date{}), R"("tipo":"fecha","longitud":8)"},
        {"nil", Value(), R"("tipo":"texto")"},
        {"abc", "abc", R"("tipo":"texto","longitud":3)"},
        {"bytes not letters", "\xC3\xB1\xC3\xA1", R"("tipo":"texto","longitud":4)"},
        {"number as text", "12,5", R"("tipo":"texto","longitud":4)"},
        {"timestamp", Value(MakeTimestamp(MakeDate(2026, 12, 13), 9, 5, 0, 0)),
         R"("tipo":"texto","longitud":21)"},
        {"array", Array{1, 2}, R"("tipo":"texto","longitud":0)"},
        {"hash", Hash{{"a", 1}}, R"("tipo":"texto","longitud":0)"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        OpenEmptyJob(e);
        e.SendDetalle("G", Hash{{"F", c.v}});
        // A second record of another type proves that the structure is settled by the first value
        // alone.
        e.SendDetalle("G", Hash{{"F", "later values change nothing"}});
        EXPECT_EQ(J(e.aStructLine),
                  std::string(R"([{"grupo":"G","nombre":"F",)") + c.structure + "}]")
            << c.what;
        // The value itself is stored unchanged.
        EXPECT_VALUE_EQ(e.GetRegLine()[0].AsArray()[0], c.v) << c.what;
    }
}

TEST(TQvEngineIntake, ValuesPassThroughExceptTextsInWindows1252) {
    TQvEngine e;
    OpenEmptyJob(e, /*utf8=*/false);
    // Kept in a variable so that the stored array can be compared with it by identity further
    // down.
    const Array nested{"\xE9"};
    e.SendDetalle("L", Hash{{"T", "Caf\xE9"}, {"N", 1}, {"A", nested}});
    const Array registro = e.GetRegLine()[0].AsArray();
    EXPECT_EQ(registro[0].AsStringView(), "Caf\xC3\xA9");
    EXPECT_EQ(J(registro[1]), "1");
    // Texts inside arrays and hashes are left as sent.
    EXPECT_TRUE(registro[2].ArrayPtr()->SameAs(nested));
    // The host's own array must not have been converted in place either.
    EXPECT_EQ(nested[0].AsStringView(), "\xE9");
}

// Counting starts when the diagnostics are switched on: the record sent before that leaves the
// counts at zero. Variables, schemas and refused calls add nothing to them.
TEST(TQvEngineIntake, InputDiagnosticsCountDetailRecordsOnly) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDetalle("L", Hash{{"A", 1}});
    EXPECT_EQ(J(e.GetInputDiagnostics()),
              R"({"nNormalizeMs":0.0,"nAccumulateMs":0.0,"nRecords":0,"nValues":0,"nInvalidUtf8":0})");
    EXPECT_EQ(&e.SetInputDiagnostics(true), &e);
    EXPECT_TRUE(e.lInputDiagnostics);
    // Fields are counted after folding: "Á" becomes "A".
    e.SendDetalle("L", Hash{{"A", 1}, {"B", 2}, {"\xC3\x81", 3}});
    e.SendDetalle("L", Hash{{"A", 1}, {"\xC3\xA1", 3}});
    e.SendDataVar("D", Hash{{"X", 1}});
    e.SendDetalleSchema("L", Hash{{"Z", 1}});
    e.SendDetalle("", Hash{{"A", 1}});
    const Hash d = e.GetInputDiagnostics();
    EXPECT_EQ(J(d.Get("nRecords")), "2");
    // Each record counts 2 values. In the first, "Á" folds onto the "A" already there, leaving A
    // and B. In the second, "á" folds to a small "a", which is counted apart from "A".
    EXPECT_EQ(J(d.Get("nValues")), "4");
    EXPECT_TRUE(d.Get("nNormalizeMs").IsNumber());
    // Only the sign of the times is checked, as their size depends on the machine and may well be
    // zero for so few records.
    EXPECT_FALSE(d.Get("nNormalizeMs").AsNumber().IsNegative());
    EXPECT_FALSE(d.Get("nAccumulateMs").AsNumber().IsNegative());
    // Only exactly true switches it on; every call starts the counts again.
    e.SetInputDiagnostics(1);
    EXPECT_FALSE(e.lInputDiagnostics);
    EXPECT_EQ(J(e.GetInputDiagnostics()),
              R"({"nNormalizeMs":0.0,"nAccumulateMs":0.0,"nRecords":0,"nValues":0,"nInvalidUtf8":0})");
    // With the diagnostics off again the record is still accepted, but not counted.
    e.SendDetalle("L", Hash{{"A", 1}});
    EXPECT_EQ(J(e.GetInputDiagnostics().Get("nRecords")), "0");
}

TEST(TQvEngineIntake, OddArgumentsGetTheDefinedBehaviour) {
    TQvEngine e;
    OpenEmptyJob(e);
    // Group names go through their text form.
    e.SendDetalle(Value(12), Hash{{"A", 1}});
    e.SendDetalle(Value(true), Hash{{"A", 1}});
    e.SendDetalle(Value(MakeDate(2026, 12, 13)), Hash{{"A", 1}});
    e.SendDetalle(Value(Hash{{"G", 1}}), Hash{{"A", 1}});
    e.SendDetalle(Value(false), Hash{{"A", 1}});
    // The number, true and the date become the groups 12, 1 and 20261213. The hash and false are
    // refused like an empty group, so five calls leave three columns and three rows.
    EXPECT_EQ(J(e.hStructLineIndex), R"({"12.A":1,"1.A":2,"20261213.A":3})");
    EXPECT_EQ(e.GetRegLine().size(), 3u);

    // Huge, negative and deep values are stored as sent.
    Value deep = Array{};
    // Nested 2000 levels deep, so storing the value must not depend on a depth limit such as the
    // one the template reader has.
    for (int i = 0; i < 2000; ++i) deep = Array{deep};
    const std::string big(1 << 20, 'x');
    e.SendDataVar("D", Hash{{"HUGE", Value(1e308)},
                            {"NEG", Value::Num(-12345.678, 3)},
                            {"BIG", big},
                            {"DEEP", deep}});
    EXPECT_EQ(J(e.aStructVar[0]),
              R"({"grupo":"D","nombre":"HUGE","tipo":"numerico","longitud":309,"decimales":0})");
    // The length of -12345.678 is 10 because the sign and the point are counted along with the
    // eight digits.
    EXPECT_EQ(J(e.aStructVar[1]),
              R"({"grupo":"D","nombre":"NEG","tipo":"numerico","longitud":10,"decimales":3})");
    // The text has 1 << 20 bytes, that is 1048576, and its length is recorded in full.
    EXPECT_EQ(J(e.aStructVar[2].AsHash().Get("longitud")), "1048576");
    EXPECT_EQ(J(e.aStructVar[3]), R"({"grupo":"D","nombre":"DEEP","tipo":"texto","longitud":0})");
    EXPECT_VALUE_EQ(e.aRegVar[0].AsArray()[3], deep);

    // A template nested deeper than the reader allows is no template.
    std::string nested(600, '[');
    // The brackets are balanced, so that depth is the only reason to refuse this template.
    nested += std::string(600, ']');
    e.SetPlantillaContent("{\"a\": " + nested + "}");
    e.OpenJob();
    EXPECT_EQ(J(e.oPlantillaRuntime->GetData()), "{}");
}

}  // namespace
}  // namespace qv
