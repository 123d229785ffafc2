/*
 * Pins how an engine takes its template, as text or as a file name, and how it tells template
 * formats apart. Setting one source clears the other and drops the ask strings already found,
 * which are worked out again on demand. A name is looked up in the current directory and then in
 * lbl, and OpenJob writes the resolved name back. The file tests therefore change the working
 * directory of the process and must restore it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/FileSystem.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;
namespace fs = std::filesystem;

// The marker counts when it fills its line exactly, and the cut also drops the line breaks before
// it. So "{}\n\n\r\n[UserSection]" leaves "{}", while a trailing space or a leading x keeps the
// whole text. Values that are not text give an empty template.
TEST(TQvEngineTemplate, UserSectionIsCutOnlyWhenAloneOnItsLine) {
    struct Case {
        Value in;
        const char* out;
    } cases[] = {
        {"{\"a\": 1}\r\n[UserSection]\r\nCampo=1\r\n", "{\"a\": 1}"},
        {"{}\n\n\r\n[UserSection]", "{}"},
        {"[UserSection]\n{}", ""},
        {"{}\n[UserSection] \nresto", "{}\n[UserSection] \nresto"},
        {"{}\nx[UserSection]\nresto", "{}\nx[UserSection]\nresto"},
        {"{\"c\": \"[UserSection]\"}", "{\"c\": \"[UserSection]\"}"},
        // A marker that does not count is skipped and the search goes on.
        {"{}\n[UserSection]x\n[UserSection]\r\nresto", "{}\n[UserSection]x"},
        {"{}\n[usersection]\n", "{}\n[usersection]\n"},
        {"", ""},
        {Value(12), ""},
        {Value(), ""},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        // A name is set first so that the checks below prove the content setter clears it and
        // switches the mode.
        e.SetPlantillaName("antes.json");
        EXPECT_EQ(&e.SetPlantillaContent(c.in), &e);
        EXPECT_EQ(e.GetPlantillaContent(), c.out) << J(c.in);
        EXPECT_EQ(e.cPlantillaContent, c.out);
        EXPECT_EQ(e.cPlantilla, "");
        EXPECT_EQ(e.cPlantillaMode, "PlantillaContent");
    }
}

// In Windows-1252 the bytes C3 B1 are two characters, so converting them to UTF-8 would give four
// bytes; the same two must come back.
TEST(TQvEngineTemplate, ContentIsNotConvertedFromTheInputEncoding) {
    TQvEngine e;  // Windows-1252 input
    e.SetPlantillaContent("{\"t\": \"\xC3\xB1\"}");
    EXPECT_EQ(e.GetPlantillaContent(), "{\"t\": \"\xC3\xB1\"}");
}

TEST(TQvEngineTemplate, SourceChangesForgetTheAskStrings) {
    TQvEngine e;
    facade_test::OpenEmptyJob(e);
    EXPECT_TRUE(e.lAskStringsAnalizados);
    e.hAskStrings.Set("Cliente", Hash{});
    e.SetPlantillaName(Value(7));
    EXPECT_EQ(e.cPlantilla, "");
    EXPECT_EQ(e.cPlantillaContent, "");
    EXPECT_EQ(e.cPlantillaMode, "PlantillaName");
    EXPECT_FALSE(e.lAskStringsAnalizados);
    EXPECT_TRUE(e.hAskStrings.empty());
    // Asking for the list runs the analysis again, which sets the flag back to true even when
    // nothing is found.
    EXPECT_EQ(J(e.GetAskStrings()), "{}");
    EXPECT_TRUE(e.lAskStringsAnalizados);
}

// Runs in a fresh directory, so relative names and the "lbl" folder resolve there.
class TemplateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id keeps test processes running at the same time in separate directories.
        dir_ = fs::path(TempDirectory()) / ("qv_facade_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "lbl");
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leave the directory before deleting it, or the process would be left with a working
        // directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper on failure, so the
    // calling test carries on.
    static void Write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(WriteWholeFile(path, text));
    }
    fs::path old_, dir_;
};

TEST_F(TemplateFiles, NameIsResolvedHereThenInTheLblFolder) {
    Write("aqui.json", "{\"nPaperWidth\": 100}\n[UserSection]\nx");
    Write("lbl/etiqueta.json", R"({"cDocumentKind": "label"})");
    Write("lbl/aqui.json", "{}");
    struct Case {
        const char* name;
        const char* resolved;
        const char* content;
    } cases[] = {
        // The file's content is answered unchanged, user section included.
        {"aqui.json", "aqui.json", "{\"nPaperWidth\": 100}\n[UserSection]\nx"},
        {"etiqueta.json", "lbl/etiqueta.json", R"({"cDocumentKind": "label"})"},
        {"falta.json", "falta.json", ""},
        {"lbl", "lbl", ""},
    };
    for (const Case& c : cases) {
        TQvEngine e(Value(c.name));
        // Reading the content does not store the resolved path: cPlantilla goes from etiqueta.json
        // to lbl/etiqueta.json only in OpenJob. A missing file or a directory gives empty content
        // and keeps its name.
        EXPECT_EQ(e.GetPlantillaContent(), c.content) << c.name;
        EXPECT_EQ(e.cPlantilla, c.name);
        e.OpenJob();
        EXPECT_EQ(e.cPlantilla, c.resolved) << c.name;
    }
    TQvEngine empty;
    EXPECT_EQ(empty.GetPlantillaContent(), "");
}

TEST_F(TemplateFiles, OpenJobReadsTheNamedFile) {
    Write("lbl/etiqueta.json",
          R"({"cDocumentKind": "label", "hLogicalDocumentBreak": {"aFields": ["A"]}})");
    TQvEngine e;
    e.OpenJob("etiqueta.json");
    EXPECT_EQ(e.cPlantilla, "lbl/etiqueta.json");
    EXPECT_EQ(e.cPlantillaMode, "PlantillaName");
    ASSERT_NE(e.oPlantillaRuntime, nullptr);
    EXPECT_EQ(J(e.oPlantillaRuntime->GetData().Get("cDocumentKind")), R"("label")");
    // The template names no detail group, so the ZAFOQUERY default is filled in.
    EXPECT_EQ(J(e.hLogicalDocumentBreak), R"({"cDetailGroup":"ZAFOQUERY","aFields":["A"]})");
}

TEST(TQvEngineTemplate, TypeDetection) {
    // Leading blank lines, indentation, CRLF and the case of the UNITS line all vary here, and the
    // text must still count as QV12. Section headings get no such leeway on case: [label
    // description] is rejected.
    const std::string qv12 =
        "\r\n  [Label description]\r\nName=Sobres\r\n[Description]\r\n[Layout]\r\n Units=SCM-units "
        "\r\n";
    struct Case {
        Value text;
        const char* type;
    } cases[] = {
        {R"({"cFormatVersion": "1.0", "aObjects": []})", "QVVELGAR"},
        {"{\"cFormatVersion\": \"1.0\", \"aObjects\": [], \"n\": \"Ca\xC3\xB1\xC3\xB3n\"}",
         "QVVELGAR"},
        {R"({"cFormatVersion": 2, "aObjects": [{}]})", "QVVELGAR"},
        {R"({"cFormatVersion": "  ", "aObjects": []})", "DESCONOCIDO"},
        {R"({"cFormatVersion": "1.0", "aObjects": {}})", "DESCONOCIDO"},
        {R"({"aObjects": []})", "DESCONOCIDO"},
        {R"([{"cFormatVersion": "1.0", "aObjects": []}])", "DESCONOCIDO"},
        // Malformed UTF-8 is not a QVVELGAR template.
        {"{\"cFormatVersion\": \"1.0\", \"aObjects\": [], \"n\": \"\xF1\"}", "DESCONOCIDO"},
        {qv12, "QV12"},
        {"[List description]\n[Description]\n[Layout]\nUNITS=SCM-UNITS", "QV12"},
        {"[Label description]\n[Description]\nUNITS=SCM-UNITS", "DESCONOCIDO"},
        {"[Label description]\n[Description]\n[Layout]", "DESCONOCIDO"},
        {"[label description]\n[Description]\n[Layout]\nUNITS=SCM-UNITS", "DESCONOCIDO"},
        {"Nota\n[Label description]\n[Description]\n[Layout]\nUNITS=SCM-UNITS", "DESCONOCIDO"},
        {"[Label description]\n[description]\n[Layout]\nUNITS=SCM-UNITS", "DESCONOCIDO"},
        {"", "DESCONOCIDO"},
        {Value(1), "DESCONOCIDO"},
    };
    TQvEngine e;
    for (const Case& c : cases) {
        EXPECT_EQ(e.GetTipoPlantilla(c.text), c.type) << J(c.text);
    }
    EXPECT_TRUE(e.IsPlantillaQV12(qv12));
    EXPECT_FALSE(e.IsPlantillaQvVelgar(qv12));
    EXPECT_TRUE(e.IsPlantillaQvVelgar(R"({"cFormatVersion": "1.0", "aObjects": []})"));
    EXPECT_FALSE(e.IsPlantillaQV12(R"({"cFormatVersion": "1.0", "aObjects": []})"));
}

}  // namespace
}  // namespace qv
