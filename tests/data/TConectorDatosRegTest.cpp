/*
 * Exercises a connector that takes column definitions and value rows from memory and reads them
 * back as flat "GROUP.FIELD" hashes. SendDataVar supplies single variables and SendDataLine detail
 * rows; both write into one data hash with six fixed keys, two for typed values by group and four
 * for definitions and raw rows. GetVariables and GetRegistrosDetalle derive their results from the
 * typed values and cache them until a send that affects them, or End, drops them. A line cursor
 * walks the detail records and returns to 0 with each SendDataLine. Results are compared as JSON
 * text, so key order matters as much as the values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/TConectorDatosReg.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::J;
constexpr auto P = &objects_test::ParseJson;

// The whole hash is compared as one string, so this fixes the order of the keys too. The two typed
// keys start as hashes and the other four as arrays.
constexpr const char* kEmptyLayout =
    R"({"DataVar":{},"DetalleVar":{},"_StructVar":[],"_RegVar":[],"_StructLine":[],"_RegLine":[]})";

// ---- lifecycle ----

TEST(TConectorDatosReg, NewStartsWithTheEmptyRecordLayoutAndDefaults) {
    TConectorDatosReg c;
    EXPECT_EQ(&c.Create(), &c);
    EXPECT_EQ(J(c.GetData()), kEmptyLayout);
    EXPECT_EQ(c.cGrupoVarDefecto, "DATOS");
    EXPECT_EQ(c.cGrupoLineDefecto, "LINEAS");
    EXPECT_EQ(c.cGrupoLineActual, "LINEAS");
    EXPECT_EQ(c.nIndiceLineActual, 0);
    // The caches have to be checked before the getters further down are called, because those
    // calls fill them.
    EXPECT_FALSE(c.hVariablesCache.has_value());
    EXPECT_FALSE(c.aRegistrosDetalleCache.has_value());
    EXPECT_EQ(c.cRuta, "");
    EXPECT_EQ(J(c.GetVariables()), "{}");
    EXPECT_EQ(J(c.GetRegistrosDetalle()), "[]");
    EXPECT_EQ(c.GetTotalLine(), 0);
    // With no rows the cursor at 0 already equals the total, so a loop that tests EofLine first
    // makes no pass.
    EXPECT_TRUE(c.EofLine());
}

TEST(TConectorDatosReg, EndRestoresTheEmptyState) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":"A"}])"), P("[[1]]"));
    c.SendDataLine(P(R"([{"grupo":"G","nombre":"X"}])"), P("[[1],[2]]"));
    // The cursor and both caches are moved off their defaults here; otherwise the checks after End
    // would pass even if it reset nothing.
    c.NextLine();
    c.GetVariables();
    c.GetRegistrosDetalle();
    // Stops the test if the group never left LINEAS, since the check after End would then prove
    // nothing.
    ASSERT_EQ(c.cGrupoLineActual, "G");

    c.End();
    EXPECT_EQ(J(c.GetData()), kEmptyLayout);
    EXPECT_EQ(c.cGrupoLineActual, "LINEAS");
    EXPECT_EQ(c.nIndiceLineActual, 0);
    EXPECT_FALSE(c.hVariablesCache.has_value());
    EXPECT_FALSE(c.aRegistrosDetalleCache.has_value());
    EXPECT_EQ(J(c.GetVariables()), "{}");
}

TEST(TConectorDatosReg, ActsThroughTheBaseConnector) {
    TConectorDatosReg reg;
    reg.SendDataVar(P(R"([{"nombre":"A"}])"), P(R"([["x"]])"));
    reg.SendDataLine(P(R"([{"nombre":"B"}])"), P("[[2]]"));
    // Calls through the base reference must reach the overrides. End shows it best: the base
    // connector's own End leaves "{}", while this one puts back the six-key layout.
    TConectorDatos& base = reg;
    EXPECT_EQ(J(base.GetVariables()), R"({"DATOS.A":"x","LINEAS.B":2})");
    EXPECT_EQ(J(base.GetRegistrosDetalle()), R"([{"LINEAS.B":2}])");
    EXPECT_EQ(&base.Create(), &base);
    base.End();
    EXPECT_EQ(J(reg.GetData()), kEmptyLayout);
}

// ---- variables ----

TEST(TConectorDatosReg, SendDataVarBuildsTypedGroupsFromDefinitionsAndTheFirstRow) {
    TConectorDatosReg c;
    const Value rows = P(R"([[10, "Ana", "ignored"]])");
    // The three definitions cover an explicit group, a group taken from the dotted name, and an
    // empty name. The last is dropped, so the value "ignored" gives no variable, though it stays
    // in the raw rows.
    c.SendDataVar(
        P(R"([{"grupo":"DATOS","nombre":"TOTAL"},{"nombre":"CLIENTE.NOMBRE"},{"nombre":""}])"),
        rows);

    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.TOTAL":10,"CLIENTE.NOMBRE":"Ana"})");
    EXPECT_EQ(J(c.GetData().Get("DataVar")),
              R"({"DATOS":{"TOTAL":{"tipo":"texto","valor":10}},)"
              R"("CLIENTE":{"NOMBRE":{"tipo":"texto","valor":"Ana"}}})");
    // Definitions are stored with the dotted name already split, and with null for a length or
    // number of decimals that was not given.
    EXPECT_EQ(
        J(c.GetData().Get("_StructVar")),
        R"([{"nombre":"TOTAL","grupo":"DATOS","tipo":"texto","longitud":null,"decimales":null},)"
        R"({"nombre":"NOMBRE","grupo":"CLIENTE","tipo":"texto","longitud":null,"decimales":null}])");
    // The rows are kept as given, not copied.
    ASSERT_TRUE(c.GetData().Get("_RegVar").IsArray());
    // SameAs tests identity, not equal contents, so a later change to the caller's array shows in
    // _RegVar as well.
    EXPECT_TRUE(c.GetData().Get("_RegVar").AsArray().SameAs(rows.AsArray()));
}

// Values are taken by column position from the first element of the rows, and only if that element
// is itself an array. For [1,2,3] the first element is the number 1, so A, B and C are all null
// although the raw rows are stored. A column without a value still gives a variable, with null,
// and an argument that is no array is stored as [].
TEST(TConectorDatosReg, SendDataVarValueRows) {
    struct Case {
        const char* name;
        const char* rows;
        const char* variables;
        const char* regVar;
    };
    const Case cases[] = {
        {"one row", R"([[1,2,3]])", R"({"DATOS.A":1,"DATOS.B":2,"DATOS.C":3})", "[[1,2,3]]"},
        {"flat values", R"([1,2,3])", R"({"DATOS.A":null,"DATOS.B":null,"DATOS.C":null})",
         "[1,2,3]"},
        {"short row", R"([[1,2]])", R"({"DATOS.A":1,"DATOS.B":2,"DATOS.C":null})", "[[1,2]]"},
        {"only the first row counts", R"([[1],[7,8,9]])",
         R"({"DATOS.A":1,"DATOS.B":null,"DATOS.C":null})", "[[1],[7,8,9]]"},
        {"no rows", "[]", R"({"DATOS.A":null,"DATOS.B":null,"DATOS.C":null})", "[]"},
        {"not an array", R"("x")", R"({"DATOS.A":null,"DATOS.B":null,"DATOS.C":null})", "[]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TConectorDatosReg c;
        c.SendDataVar(P(R"([{"nombre":"A"},{"nombre":"B"},{"nombre":"C"}])"), P(k.rows));
        EXPECT_EQ(J(c.GetVariables()), k.variables);
        EXPECT_EQ(J(c.GetData().Get("_RegVar")), k.regVar);
    }
}

// The value index counts the definitions as sent, dropped ones included. D is the fourth
// definition, so it takes "d", although it is only the second one kept.
TEST(TConectorDatosReg, DroppedDefinitionsDoNotShiftTheValuesOfLaterColumns) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":"A"},"not a definition",{"nombre":"  "},{"nombre":"D"}])"),
                  P(R"([["a","b","c","d"]])"));
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":"a","DATOS.D":"d"})");
    // Because dropped definitions are not stored, a position in _StructVar can differ from the
    // position of the value in the row: D is at 1 here and its value at 3.
    EXPECT_EQ(c.GetData().Get("_StructVar").AsArray().size(), 2u);

    c.SendDataLine(P(R"([{"nombre":""},{"nombre":"X"}])"), P(R"([["skip","x"]])"));
    EXPECT_EQ(J(c.GetRegistrosDetalle()), R"([{"LINEAS.X":"x"}])");
}

// The second A replaces the whole typed value, type included: A goes from texto with 1 to numerico
// with 3. Its key was created by the first column, so it still comes before B.
TEST(TConectorDatosReg, RepeatedVariableKeepsItsFirstPositionAndTakesTheLaterValue) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":"A"},{"nombre":"B"},{"nombre":"A","tipo":"n"}])"),
                  P("[[1,2,3]]"));
    EXPECT_EQ(J(c.GetData().Get("DataVar")),
              R"({"DATOS":{"A":{"tipo":"numerico","valor":3},"B":{"tipo":"texto","valor":2}}})");
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":3,"DATOS.B":2})");
}

// Each definition is sent alone in a one-element array, so _StructVar ends up with its normalised
// form or with nothing. The cases cover the accepted key spellings, the order in which they are
// tried, and the splitting of dotted names.
TEST(TConectorDatosReg, FieldDefinitionsAreNormalised) {
    struct Case {
        const char* definition;
        const char* normalised;  // "" when the definition is dropped
    };
    // The result has the same five keys in the same order, whatever spelling came in. Name, group
    // and type become text, so 12 gives "12", but length and decimals pass through untouched and
    // "8" stays a string. A name is trimmed whole and then split at its first dot: " CLI . NOM "
    // becomes "CLI . NOM", then "CLI " and " NOM", and "A.B.C" gives group A with name B.C. The
    // group found this way replaces an explicit one.
    const Case cases[] = {
        {R"({"nombre":" TOTAL ","grupo":" VENTAS ","tipo":" N ","longitud":10,"decimales":2})",
         R"({"nombre":"TOTAL","grupo":"VENTAS","tipo":"numerico","longitud":10,"decimales":2})"},
        {R"({"name":"A","group":"G","type":"date","length":"8","decimals":0})",
         R"({"nombre":"A","grupo":"G","tipo":"fecha","longitud":"8","decimales":0})"},
        {R"({"campo":"A","tabla":"T","cType":"L","nLength":1,"nDecimals":null})",
         R"({"nombre":"A","grupo":"T","tipo":"logico","longitud":1,"decimales":null})"},
        {R"({"cName":"A","alias":"AL"})",
         R"({"nombre":"A","grupo":"AL","tipo":"texto","longitud":null,"decimales":null})"},
        // The first key present wins, even when its value is empty.
        {R"({"name":"B","nombre":"A","alias":"X","grupo":"","tipo":"memo","cType":"n"})",
         R"({"nombre":"A","grupo":"DATOS","tipo":"memo","longitud":null,"decimales":null})"},
        {R"({"nombre":"","name":"B"})", ""},
        {R"({"nombre":null})", ""},
        {R"({"grupo":"G"})", ""},
        {R"({"nombre":12,"grupo":3})",
         R"({"nombre":"12","grupo":"3","tipo":"texto","longitud":null,"decimales":null})"},
        // A dotted name gives the group; the parts are not trimmed again.
        {R"({"nombre":" CLI . NOM ","grupo":"G"})",
         R"({"nombre":" NOM","grupo":"CLI ","tipo":"texto","longitud":null,"decimales":null})"},
        {R"({"nombre":"A.B.C"})",
         R"({"nombre":"B.C","grupo":"A","tipo":"texto","longitud":null,"decimales":null})"},
        {R"({"nombre":".X"})",
         R"({"nombre":"X","grupo":"","tipo":"texto","longitud":null,"decimales":null})"},
        {R"({"nombre":"X."})",
         R"({"nombre":"","grupo":"X","tipo":"texto","longitud":null,"decimales":null})"},
        {R"("TOTAL")", ""},
        {"[]", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.definition);
        TConectorDatosReg c;
        c.SendDataVar(P(std::string("[") + k.definition + "]"), P("[[1]]"));
        const Array defs = c.GetData().Get("_StructVar").AsArray();
        if (*k.normalised == '\0') {
            EXPECT_EQ(defs.size(), 0u);
        } else {
            // An ASSERT, because the next line indexes the first element.
            ASSERT_EQ(defs.size(), 1u);
            EXPECT_EQ(J(defs[0]), k.normalised);
        }
    }
}

// A name that is only a dot and one part passes the empty-name check and is stored as a
// definition, but the missing group or name keeps it out of DataVar. Z still takes the third
// value, 3, because both earlier columns hold their places.
TEST(TConectorDatosReg, DefinitionsWithAnEmptyGroupOrNameAfterSplittingGiveNoVariable) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":".X"},{"nombre":"Y."},{"nombre":"Z"}])"), P("[[1,2,3]]"));
    EXPECT_EQ(J(c.GetData().Get("DataVar")), R"({"DATOS":{"Z":{"tipo":"texto","valor":3}}})");
    EXPECT_EQ(c.GetData().Get("_StructVar").AsArray().size(), 3u);
}

// Types are trimmed, lower-cased and matched as complete words, so "num" becomes numerico while
// "num eric" does not. A word that matches nothing is kept in its trimmed lower-case form: "
// Numerics " gives numerics. Blank and null fall back to texto, and other values are turned into
// text first, so true gives "1".
TEST(TConectorDatosReg, TypesAreNormalisedAsWholeWords) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"("c")", "texto"},
        {R"("Char")", "texto"},
        {R"("CHARACTER")", "texto"},
        {R"("string")", "texto"},
        {R"("texto")", "texto"},
        {R"("")", "texto"},
        {R"("   ")", "texto"},
        {"null", "texto"},
        {R"("n")", "numerico"},
        {R"("num")", "numerico"},
        {R"("Number")", "numerico"},
        {R"("Numeric")", "numerico"},
        {R"("numerico")", "numerico"},
        {R"("DECIMAL")", "numerico"},
        {R"("d")", "fecha"},
        {R"("Date")", "fecha"},
        {R"("fecha")", "fecha"},
        {R"("l")", "logico"},
        {R"("logical")", "logico"},
        {R"("bool")", "logico"},
        {R"("Boolean")", "logico"},
        {R"("logico")", "logico"},
        {R"("m")", "memo"},
        {R"("MEMO")", "memo"},
        {R"("i")", "imagen"},
        {R"("image")", "imagen"},
        {R"("Imagen")", "imagen"},
        {R"("Moneda")", "moneda"},
        {R"(" Numerics ")", "numerics"},
        {R"("num eric")", "num eric"},
        {R"("FECHA LARGA")", "fecha larga"},
        {"5", "5"},
        {"true", "1"},
    };
    for (const auto& [tipo, esperado] : cases) {
        SCOPED_TRACE(tipo);
        TConectorDatosReg c;
        c.SendDataLine(P(std::string(R"([{"nombre":"A","tipo":)") + tipo + "}]"), P("[[1]]"));
        // The normalised type is written in two places, the column definition and the typed value
        // of each record, and both have to agree.
        EXPECT_EQ(c.GetData().Get("_StructLine").AsArray()[0].AsHash().Get("tipo").AsStr(),
                  esperado);
        const Value& tipado =
            c.GetData().Get("DetalleVar").AsHash().Get("LINEAS").AsArray()[0].AsHash().Get("A");
        EXPECT_EQ(J(tipado), std::string(R"({"tipo":")") + esperado + R"(","valor":1})");
    }
    // A definition with no type key at all ends as texto, just like a null type. This one goes
    // through SendDataVar, so the other sender is covered too.
    TConectorDatosReg sinTipo;
    sinTipo.SendDataVar(P(R"([{"nombre":"A"}])"), P("[[1]]"));
    EXPECT_EQ(J(sinTipo.GetData().Get("DataVar")), R"({"DATOS":{"A":{"tipo":"texto","valor":1}}})");
}

// Only the ZAFO_PICTURES group is converted: "###" in DATOS stays as sent, and "@R 999" is not a
// mask of the converted kind.
TEST(TConectorDatosReg, PictureMasksAreConvertedWhenVariablesAreSent) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"grupo":"ZAFO_PICTURES","nombre":"IMPORTE"},)"
                    R"({"grupo":"ZAFO_PICTURES","nombre":"CANTIDAD"},)"
                    R"({"grupo":"ZAFO_PICTURES","nombre":"REF"},)"
                    R"({"grupo":"DATOS","nombre":"MASCARA"}])"),
                  P(R"([["###,##&.&&","#,###","@R 999","###"]])"));
    EXPECT_EQ(J(c.GetVariables()),
              R"({"ZAFO_PICTURES.IMPORTE":"@E 999,999.99","ZAFO_PICTURES.CANTIDAD":"@E 9999",)"
              R"("ZAFO_PICTURES.REF":"@R 999","DATOS.MASCARA":"###"})");
    // Conversion happens in the stored typed value, not in the flattened result, so a reader of
    // DataVar sees the new mask as well.
    EXPECT_EQ(J(c.GetData().Get("DataVar").AsHash().Get("ZAFO_PICTURES").AsHash().Get("IMPORTE")),
              R"({"tipo":"texto","valor":"@E 999,999.99"})");
    // The rows given keep the masks as sent.
    EXPECT_EQ(J(c.GetData().Get("_RegVar")), R"([["###,##&.&&","#,###","@R 999","###"]])");
}

// ---- detail records ----

TEST(TConectorDatosReg, RowsThatAreNotArraysLeaveEmptyRecordsInPlace) {
    TConectorDatosReg c;
    c.SendDataLine(
        P(R"([{"grupo":"LINEAS","nombre":"X"},{"grupo":"LINEAS","nombre":"Y","tipo":"n"}])"),
        P(R"([["a",1],"text",["c"]])"));
    // The list position of a record matches its row: the text in the middle leaves {}, which keeps
    // "c" at index 2. The short row ["c"] gives Y a typed null instead of leaving the field out.
    EXPECT_EQ(J(c.GetData().Get("DetalleVar")),
              R"({"LINEAS":[{"X":{"tipo":"texto","valor":"a"},"Y":{"tipo":"numerico","valor":1}},)"
              R"({},)"
              R"({"X":{"tipo":"texto","valor":"c"},"Y":{"tipo":"numerico","valor":null}}]})");
    EXPECT_EQ(J(c.GetRegistrosDetalle()),
              R"([{"LINEAS.X":"a","LINEAS.Y":1},{},{"LINEAS.X":"c","LINEAS.Y":null}])");
    EXPECT_EQ(c.GetTotalLine(), 3);
}

// An empty record is put in only when an array row follows it, so [1], null, "x" gives one record.
// GetTotalLine counts the raw rows, here 3, so the two numbers may differ. After one NextLine the
// cursor is at 1, which is below 3 but has no record, and the current line is {}.
TEST(TConectorDatosReg, TrailingRowsThatAreNotArraysAddNoRecord) {
    TConectorDatosReg c;
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P(R"([[1],null,"x"])"));
    EXPECT_EQ(J(c.GetRegistrosDetalle()), R"([{"LINEAS.X":1}])");
    EXPECT_EQ(c.GetTotalLine(), 3);
    c.NextLine();
    EXPECT_FALSE(c.EofLine());
    EXPECT_EQ(J(c.GetCurrentLine()), "{}");

    // When no row is an array the group itself is not created, so DetalleVar is {} and not a group
    // with an empty list.
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P(R"(["a","b"])"));
    EXPECT_EQ(J(c.GetData().Get("DetalleVar")), "{}");
    EXPECT_EQ(J(c.GetRegistrosDetalle()), "[]");
}

// Two groups over three rows give six records: the three of G1, then the three of G2. A row is
// therefore split between distant records; the first row gives records 0 and 3.
TEST(TConectorDatosReg, GroupsGetARecordPerRowAndAreConcatenatedInGroupOrder) {
    TConectorDatosReg c;
    // As the facade builds them: every row has a slot for every column.
    c.SendDataLine(P(R"([{"grupo":"G1","nombre":"A"},{"grupo":"G2","nombre":"B"},)"
                     R"({"grupo":"G1","nombre":"C"}])"),
                   P(R"([[1,null,"x"],[null,2,null],[3,null,null]])"));
    EXPECT_EQ(c.cGrupoLineActual, "G1");
    // Groups follow the order in which the columns first name them, and C joins the G1 that A had
    // already created.
    EXPECT_EQ(c.GetData().Get("DetalleVar").AsHash().KeyAt(0), "G1");
    EXPECT_EQ(c.GetData().Get("DetalleVar").AsHash().Get("G1").AsArray().size(), 3u);
    EXPECT_EQ(c.GetData().Get("DetalleVar").AsHash().Get("G2").AsArray().size(), 3u);
    EXPECT_EQ(J(c.GetRegistrosDetalle()),
              R"([{"G1.A":1,"G1.C":"x"},{"G1.A":null,"G1.C":null},{"G1.A":3,"G1.C":null},)"
              R"({"G2.B":null},{"G2.B":2},{"G2.B":null}])");
    // The total stays at the number of rows, so a loop up to EofLine sees the three records of G1
    // and none of G2.
    EXPECT_EQ(c.GetTotalLine(), 3);
    EXPECT_EQ(J(c.GetData().Get("_StructLine").AsArray()[1]),
              R"({"nombre":"B","grupo":"G2","tipo":"texto","longitud":null,"decimales":null})");
}

// The group comes from the first column's normalised definition. If that group is empty, as with
// ".A", the default LINEAS is used and a later column's group G is not considered.
TEST(TConectorDatosReg, CurrentDetailGroupFollowsTheFirstColumn) {
    struct Case {
        const char* columns;
        const char* grupo;
    };
    const Case cases[] = {
        {R"([{"grupo":"G2","nombre":"A"},{"grupo":"G1","nombre":"B"}])", "G2"},
        {R"([{"nombre":"A"}])", "LINEAS"},
        {R"([{"nombre":"T.A"}])", "T"},
        {R"([{"nombre":".A"},{"grupo":"G","nombre":"B"}])", "LINEAS"},
        {"[]", "LINEAS"},
        {R"("x")", "LINEAS"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.columns);
        TConectorDatosReg c;
        // A foreign value shows that the send assigns the group in every case, even when there are
        // no columns.
        c.cGrupoLineActual = "OTRO";
        c.SendDataLine(P(k.columns), P("[[1,2]]"));
        EXPECT_EQ(c.cGrupoLineActual, k.grupo);
    }
}

TEST(TConectorDatosReg, DetailRowsKeepTheirColumnsAndAreStoredAsGiven) {
    TConectorDatosReg c;
    const Value rows = P(R"([[1,2]])");
    c.SendDataLine(P(R"([{"nombre":"A"},{"nombre":"B"},{"nombre":"C"},{"nombre":"A"}])"), rows);
    // A is defined by columns 0 and 3. The row has only two values, so the second A finds nothing
    // and its null overwrites the 1 set by the first.
    EXPECT_EQ(J(c.GetRegistrosDetalle()), R"([{"LINEAS.A":null,"LINEAS.B":2,"LINEAS.C":null}])");
    EXPECT_TRUE(c.GetData().Get("_RegLine").AsArray().SameAs(rows.AsArray()));
    // A null argument is stored as an empty array, and the send replaces the earlier rows and
    // records; it does not add to them.
    c.SendDataLine(P(R"([{"nombre":"A"}])"), Value());
    EXPECT_EQ(J(c.GetData().Get("_RegLine")), "[]");
    EXPECT_EQ(J(c.GetData().Get("DetalleVar")), "{}");
    EXPECT_EQ(c.GetTotalLine(), 0);
}

TEST(TConectorDatosReg, WideRecordsAreLookedUpByName) {
    std::string columns = "[";
    std::string row = "[";
    for (int i = 0; i < 12; ++i) {
        columns += std::string(i ? "," : "") + R"({"nombre":"F)" + std::to_string(i) + "\"}";
        // Each value is ten times its column index, so a lookup that hits the wrong column shows
        // at once: F7 must give 70 and F11 must give 110.
        row += std::string(i ? "," : "") + std::to_string(i * 10);
    }
    TConectorDatosReg c;
    // The row text has its opening bracket but no closing one, so the pieces joined here give
    // [[0,...,110],[0,...,110]], two equal rows.
    c.SendDataLine(P(columns + "]"), P("[" + row + "]," + row + "]]"));
    const Array records = c.GetRegistrosDetalle();
    ASSERT_EQ(records.size(), 2u);
    for (const Value& record : records) {
        ASSERT_EQ(record.AsHash().size(), 12u);
        EXPECT_EQ(J(record.AsHash().Get("LINEAS.F11")), "110");
        EXPECT_EQ(J(record.AsHash().Get("LINEAS.F0")), "0");
        // Flattened records are keyed by the full name only. The bare name works in DetalleVar, as
        // the F7 lookup below shows.
        EXPECT_FALSE(record.AsHash().Has("F11"));
    }
    EXPECT_EQ(
        J(c.GetData().Get("DetalleVar").AsHash().Get("LINEAS").AsArray()[1].AsHash().Get("F7")),
        R"({"tipo":"texto","valor":70})");
    // Records are independent: changing one leaves the other alone.
    records[0].AsHash().Set("LINEAS.F0", 99);
    EXPECT_EQ(J(records[1].AsHash().Get("LINEAS.F0")), "0");
}

TEST(TConectorDatosReg, RecordsFollowDetailDataChangedThroughGetData) {
    TConectorDatosReg c;
    // This is a handle on the connector's own hash, so Set changes what the getters read without a
    // send. It works here because no cache is filled yet.
    Hash datos = c.GetData();
    datos.Set("DetalleVar",
              P(R"({"T":[{"A":1},{"B":{"valor":2,"tipo":"n"}},"x",{},{"A":{"tipo":"n"}},{"A":3}],)"
                R"("U":"not an array","V":[{"C":[1]}]})"));
    // A hash with a valor key is unwrapped and one without it is passed on whole, so {"tipo":"n"}
    // stays a hash. The text "x" and the empty hash next to it leave one empty record between
    // them, and U, being no array, gives none.
    EXPECT_EQ(J(c.GetRegistrosDetalle()),
              R"([{"T.A":1},{"T.B":2},{},{"T.A":{"tipo":"n"}},{"T.A":3},{"V.C":[1]}])");
    EXPECT_EQ(J(c.GetVariables()), R"({"T.A":1})");
}

// ---- variables and caches ----

TEST(TConectorDatosReg, VariablesHoldTheFirstDetailRecordOnly) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":"A"},{"grupo":"LINEAS","nombre":"X"}])"), P(R"([["a","var"]])"));
    c.SendDataLine(P(R"([{"nombre":"X"},{"nombre":"Y"}])"), P(R"([["x1","y1"],["x2","y2"]])"));
    // A detail field overwrites the variable of the same name in its place.
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":"a","LINEAS.X":"x1","LINEAS.Y":"y1"})");

    // The new send replaces all earlier records, so LINEAS.Y disappears from the variables along
    // with the old value of X.
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P(R"([["x3"]])"));
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":"a","LINEAS.X":"x3"})");

    // The text row leaves an empty record at index 0. GetVariables takes that one and does not
    // look for the first filled record, so "x4" is not used. The variable's own "var" shows again,
    // because detail values overwrite it only in the merged result, not in DataVar.
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P(R"(["skipped",["x4"]])"));
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":"a","LINEAS.X":"var"})");
}

// With two groups, the first record is the first of G1 alone; G2.B stays out of the variables
// although it came in the same row. The answer must not depend on whether the record cache was
// filled beforehand.
TEST(TConectorDatosReg, FirstRecordComesFromTheCacheOrTheDetailData) {
    const char* columns = R"([{"grupo":"G1","nombre":"A"},{"grupo":"G2","nombre":"B"}])";
    for (bool recordsFirst : {false, true}) {
        SCOPED_TRACE(recordsFirst);
        TConectorDatosReg c;
        c.SendDataLine(P(columns), P(R"([[1,2],[3,4]])"));
        if (recordsFirst) c.GetRegistrosDetalle();
        EXPECT_EQ(J(c.GetVariables()), R"({"G1.A":1})");
    }
}

TEST(TConectorDatosReg, CachedResultsAreSharedUntilNewDataIsSent) {
    TConectorDatosReg c;
    c.SendDataVar(P(R"([{"nombre":"A"}])"), P("[[1]]"));
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P("[[1],[2]]"));
    const Hash variables = c.GetVariables();
    const Array records = c.GetRegistrosDetalle();
    // The getters hand out the cached object itself, so a caller that changes it changes what the
    // next call returns.
    EXPECT_TRUE(c.GetVariables().SameAs(variables));
    EXPECT_TRUE(c.GetRegistrosDetalle().SameAs(records));
    ASSERT_TRUE(c.hVariablesCache.has_value());
    EXPECT_TRUE(c.hVariablesCache->SameAs(variables));

    // Variables clear only the variable cache.
    c.SendDataVar(P(R"([{"nombre":"A"}])"), P("[[5]]"));
    EXPECT_FALSE(c.hVariablesCache.has_value());
    // Detail records do not depend on DataVar, so their cache stays valid after new variables are
    // sent.
    EXPECT_TRUE(c.GetRegistrosDetalle().SameAs(records));
    EXPECT_EQ(J(c.GetVariables()), R"({"DATOS.A":5,"LINEAS.X":1})");
    // The old result still holds 1: a send drops the cached hash and a new one is built, so hashes
    // already handed out are not altered.
    EXPECT_EQ(J(variables), R"({"DATOS.A":1,"LINEAS.X":1})");

    // Detail rows clear both and reset the cursor.
    c.NextLine();
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P("[[7]]"));
    EXPECT_FALSE(c.hVariablesCache.has_value());
    EXPECT_FALSE(c.aRegistrosDetalleCache.has_value());
    EXPECT_EQ(c.nIndiceLineActual, 0);
    EXPECT_FALSE(c.GetRegistrosDetalle().SameAs(records));
    EXPECT_EQ(J(c.GetRegistrosDetalle()), R"([{"LINEAS.X":7}])");
    EXPECT_EQ(J(records), R"([{"LINEAS.X":1},{"LINEAS.X":2}])");
}

// Sends replace the values under the six keys and keep the hash itself, so a handle taken before
// them sees the new data. The key order also stays that of the empty layout.
TEST(TConectorDatosReg, DataHashIsTheSameObjectAcrossSends) {
    TConectorDatosReg c;
    const Hash datos = c.GetData();
    c.SendDataVar(P(R"([{"nombre":"A"}])"), P("[[1]]"));
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P("[[1]]"));
    EXPECT_TRUE(c.GetData().SameAs(datos));
    EXPECT_EQ(J(datos.Get("DetalleVar")), R"({"LINEAS":[{"X":{"tipo":"texto","valor":1}}]})");
    const std::vector<std::string> keys = {"DataVar", "DetalleVar",  "_StructVar",
                                           "_RegVar", "_StructLine", "_RegLine"};
    ASSERT_EQ(datos.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(datos.KeyAt(i), keys[i]);
}

// ---- cursor and single values ----

// A name asked for and the JSON of the answer.
struct NameCase {
    // Held as a Value so that a case can ask with null as well as with text.
    Value name;
    const char* value;
};

TEST(TConectorDatosReg, CursorWalksTheDetailRecords) {
    TConectorDatosReg c;
    c.SendDataLine(P(R"([{"nombre":"X"}])"), P(R"([["a"],["b"]])"));
    EXPECT_EQ(c.GetTotalLine(), 2);
    std::vector<std::string> seen;
    for (c.ResetLine(); !c.EofLine(); c.NextLine()) seen.push_back(J(c.GetCurrentLine()));
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"LINEAS.X":"a"})", R"({"LINEAS.X":"b"})"}));
    // The loop leaves the index at 2, one past the last record, where the current line is an empty
    // hash.
    EXPECT_EQ(c.nIndiceLineActual, 2);
    EXPECT_EQ(J(c.GetCurrentLine()), "{}");
    EXPECT_EQ(&c.ResetLine().NextLine(), &c);
    EXPECT_EQ(J(c.GetCurrentLine()), R"({"LINEAS.X":"b"})");
    // EofLine checks the upper end only, so an index of -1 is not the end, yet it has no record
    // and gives {}.
    c.nIndiceLineActual = -1;
    EXPECT_EQ(J(c.GetCurrentLine()), "{}");
    EXPECT_FALSE(c.EofLine());
}

TEST(TConectorDatosReg, LineValuesComeFromTheCurrentRecord) {
    TConectorDatosReg c;
    EXPECT_EQ(J(c.GetLineValue("X", "def")), R"("def")");
    EXPECT_EQ(J(c.GetLineValue("X")), "null");

    c.SendDataLine(P(R"([{"grupo":"G1","nombre":"X"},{"grupo":"G2","nombre":"Y"}])"),
                   P(R"([["x1","y1"],["x2","y2"]])"));
    // The current record is {"G1.X":"x1"}. A bare name is completed with the current group, so "X"
    // is looked up as G1.X. Names are case-sensitive, and Y belongs to another record, so "x", "Y"
    // and "G2.Y" all give the default.
    const std::vector<NameCase> cases = {
        {"X", R"("x1")"},     {"G1.X", R"("x1")"},  {"x", R"("def")"},     {"Y", R"("def")"},
        {"G2.Y", R"("def")"}, {"G1.Y", R"("def")"}, {Value(), R"("def")"}, {"", R"("def")"},
    };
    for (const NameCase& k : cases) {
        SCOPED_TRACE(J(k.name));
        EXPECT_EQ(J(c.GetLineValue(k.name, "def")), k.value);
    }
    c.NextLine();
    EXPECT_EQ(J(c.GetLineValue("X", "def")), R"("x2")");
    // Records 3 and 4 belong to G2.
    c.NextLine();
    // Index 2 equals the two rows sent, so the cursor is at its end, but the list has four records
    // and index 2 is the first of G2. That is why G2.Y still answers "y1", while the bare X, read
    // as G1.X, does not.
    EXPECT_TRUE(c.EofLine());
    EXPECT_EQ(J(c.GetLineValue("X", "def")), R"("def")");
    EXPECT_EQ(J(c.GetLineValue("G2.Y", "def")), R"("y1")");
}

TEST(TConectorDatosReg, VarValuesComeFromDataVariablesOnly) {
    TConectorDatosReg c;
    EXPECT_EQ(J(c.GetVarValue("A", 0)), "0");
    c.SendDataVar(
        P(R"([{"nombre":"A"},{"grupo":"CLI","nombre":"NOM"},{"grupo":"A.B","nombre":"C"}])"),
        P(R"([["a","Ana","first"]])"));
    // Sent so that L and LINEAS.L have a value in the detail data, which GetVarValue must not
    // return.
    c.SendDataLine(P(R"([{"nombre":"L"}])"), P(R"([["line"]])"));
    // A field whose own name holds a dot spells the same variable as group A.B's field C.
    Hash dataVar = c.GetData().Get("DataVar").AsHash();
    dataVar.Set("A", Hash{{"B.C", Hash{{"tipo", "texto"}, {"valor", "second"}}}});
    // An edit through the hash does not drop the cache as a send does, so it is cleared by hand
    // before GetVariables is compared below.
    c.hVariablesCache.reset();
    // A name without a dot is completed with the default group, so "A" finds DATOS.A, while "NOM"
    // misses because it lives in CLI. An empty part on either side of the dot gives the default.
    const std::vector<NameCase> cases = {
        {"DATOS.A", R"("a")"},
        {"A", R"("a")"},
        {"CLI.NOM", R"("Ana")"},
        {"NOM", R"("def")"},
        {"cli.nom", R"("def")"},
        {"CLI.X", R"("def")"},
        {"LINEAS.L", R"("def")"},
        {"L", R"("def")"},
        {"A.B", R"("def")"},
        // The later group wins, as in GetVariables.
        {"A.B.C", R"("second")"},
        {"", R"("def")"},
        {".A", R"("def")"},
        {"DATOS.", R"("def")"},
    };
    for (const NameCase& k : cases) {
        SCOPED_TRACE(J(k.name));
        EXPECT_EQ(J(c.GetVarValue(k.name, "def")), k.value);
    }
    EXPECT_EQ(J(c.GetVariables().Get("A.B.C")), R"("second")");
    // The default group is read at lookup time, so changing it takes effect without sending again:
    // "NOM" now means CLI.NOM.
    c.cGrupoVarDefecto = "CLI";
    EXPECT_EQ(J(c.GetVarValue("NOM", "def")), R"("Ana")");
}

}  // namespace
}  // namespace qv
