/*
 * Checks the setting that splits one detail stream into logical documents: a detail group and the
 * fields whose change starts a new document. The setting comes from the host through
 * SetLogicalDocumentBreak or from the template when OpenJob reads it, and both end in
 * hLogicalDocumentBreak in the same normalised form, or as an empty hash when there is no usable
 * break. A separate flag records that the break was disabled. No document is run here; only the
 * stored setting and the flag are read.
 */
#include <gtest/gtest.h>

#include "engine/facade/TQvEngine.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;

// Group and fields are trimmed and put in capitals, and a field loses everything up to its last
// dot, so b.c.factura becomes FACTURA. Duplicates are dropped after that, so "a" and "A" make one
// field. List items that are not text are skipped, but one malformed name rejects the whole
// setting.
TEST(TQvEngineLogicalBreak, SettingIsNormalised) {
    struct Case {
        Value group, fields;
        const char* expected;
    } cases[] = {
        {"LINEAS", "LINEAS.CLIENTE", R"({"cDetailGroup":"LINEAS","aFields":["CLIENTE"]})"},
        {" lineas ", "cliente", R"({"cDetailGroup":"LINEAS","aFields":["CLIENTE"]})"},
        {"LINEAS", "CLIENTE+FACTURA",
         R"({"cDetailGroup":"LINEAS","aFields":["CLIENTE","FACTURA"]})"},
        {"LINEAS", " a.cliente + b.c.factura ",
         R"({"cDetailGroup":"LINEAS","aFields":["CLIENTE","FACTURA"]})"},
        {"LINEAS", Array{"A", "A", "B"}, R"({"cDetailGroup":"LINEAS","aFields":["A","B"]})"},
        {"LINEAS", Array{"a", "A"}, R"({"cDetailGroup":"LINEAS","aFields":["A"]})"},
        {"LINEAS", Array{1, "Cod_2", Value()}, R"({"cDetailGroup":"LINEAS","aFields":["COD_2"]})"},
        {"LINEAS", "A+A", R"({"cDetailGroup":"LINEAS","aFields":["A"]})"},
        // Invalid settings mean no break at all.
        {"LINEAS", "CLI ENTE", "{}"},
        {"LINEAS", "CLI-ENTE", "{}"},
        {"LINEAS", Array{"A", "B C"}, "{}"},
        {"LINEAS", "A+", "{}"},
        {"LINEAS", "LINEAS.", "{}"},
        {"LINEAS", "", "{}"},
        {"LINEAS", "A\xC3\xB1O", "{}"},
        {"LINEAS", " documento ", "{}"},
        {"LINEAS", Array{}, "{}"},
        {"LINEAS", Array{1, 2}, "{}"},
        {"LINEAS", 12, "{}"},
        {"LINEAS", Value(), "{}"},
        {"LINEAS", Hash{{"A", "A"}}, "{}"},
        {"", "A", "{}"},
        {Value(), "A", "{}"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        // Disabled first, to show that the setter clears the flag even when the new setting is
        // invalid and leaves no break.
        e.DisableLogicalDocumentBreak();
        EXPECT_EQ(&e.SetLogicalDocumentBreak(c.group, c.fields), &e);
        EXPECT_EQ(J(e.hLogicalDocumentBreak), c.expected) << J(c.group) << " " << J(c.fields);
        EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
    }
}

// A missing group falls back to ZAFOQUERY, while an explicit null means no break. The source
// expression supplies the fields where aFields is an empty list or a plain text: "L.A+L.B" gives A
// and B.
TEST(TQvEngineLogicalBreak, OpenJobLoadsTheTemplatesBreak) {
    struct Case {
        const char* entry;
        const char* expected;
    } cases[] = {
        {R"({"cDetailGroup": "lineas", "aFields": ["LINEAS.CLIENTE", "FACTURA"]})",
         R"({"cDetailGroup":"LINEAS","aFields":["CLIENTE","FACTURA"]})"},
        {R"({"aFields": ["A"]})", R"({"cDetailGroup":"ZAFOQUERY","aFields":["A"]})"},
        {R"({"cDetailGroup": "L", "aFields": [], "cSourceExpression": "L.A+L.B"})",
         R"({"cDetailGroup":"L","aFields":["A","B"]})"},
        {R"({"cDetailGroup": "L", "aFields": "X", "cSourceExpression": "Y"})",
         R"({"cDetailGroup":"L","aFields":["Y"]})"},
        {R"({"cDetailGroup": "L"})", "{}"},
        {R"({"cDetailGroup": null, "aFields": ["A"]})", "{}"},
        {R"({"cDetailGroup": "L", "cSourceExpression": "DOCUMENTO"})", "{}"},
        {R"("L:A")", "{}"},
        {"[]", "{}"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        // Planted so that an unusable template entry can be seen to clear the host's setting, not
        // merely to be ignored.
        e.SetLogicalDocumentBreak("OTRO", "X");
        e.SetPlantillaContent(std::string(R"({"hLogicalDocumentBreak": )") + c.entry + "}");
        e.OpenJob();
        EXPECT_EQ(J(e.hLogicalDocumentBreak), c.expected) << c.entry;
        EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
    }
}

TEST(TQvEngineLogicalBreak, ReloadRules) {
    TQvEngine e;
    e.SetPlantillaContent(R"({"hLogicalDocumentBreak": {"cDetailGroup": "L", "aFields": ["A"]}})");
    e.OpenJob();
    // The host's setting replaces the template's until the next OpenJob.
    e.SetLogicalDocumentBreak("L", "B");
    // The host's call replaces the field list and does not add to it: B stands alone, without the
    // template's A.
    EXPECT_EQ(J(e.hLogicalDocumentBreak), R"({"cDetailGroup":"L","aFields":["B"]})");
    EXPECT_EQ(&e.DisableLogicalDocumentBreak(), &e);
    EXPECT_TRUE(e.lLogicalDocumentBreakDisabled);
    // Reopening with the same source undoes both host calls at once: the flag falls and field A
    // returns in place of B.
    e.OpenJob();
    EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
    EXPECT_EQ(J(e.hLogicalDocumentBreak), R"({"cDetailGroup":"L","aFields":["A"]})");
    // A template without a break clears a setting made before OpenJob.
    e.SetPlantillaContent("{}");
    // The order matters: a host setting has to follow OpenJob to last, because opening reads the
    // break from the template again.
    e.SetLogicalDocumentBreak("L", "B");
    e.OpenJob();
    EXPECT_EQ(J(e.hLogicalDocumentBreak), "{}");
    // Init forgets both.
    e.SetLogicalDocumentBreak("L", "B");
    e.DisableLogicalDocumentBreak();
    // Init needs no template or job to reset the break and its flag.
    e.Init();
    EXPECT_EQ(J(e.hLogicalDocumentBreak), "{}");
    EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
}

}  // namespace
}  // namespace qv
