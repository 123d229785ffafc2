/*
 * Checks how formula functions are found and what they depend on outside their arguments: the name
 * registry, dispatch through Ejecutar, argument lookup, the pluggable barcode builder and files on
 * disk. Tests that need a TFuncFormulas build their own, so an ended registry or an installed
 * builder does not leak into the next test. The file tests also depend on the working directory,
 * which belongs to the whole process; their fixture switches it before each test and restores it
 * afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/FileSystem.h"
#include "tests/formula/TFuncFormulasTestUtil.h"

namespace qv {
namespace {

using testing_funcs::RunCalls;
using testing_funcs::Shape;

const Value nil;

// The registry maps an upper-case name to its display spelling and follows a life cycle: empty
// after construction, filled by Create, cleared by End, filled again by Init. The other tests call
// Ejecutar without Create, so dispatch must keep working on an object whose registry was never
// filled.
TEST(TFuncFormulas, RegistryListsEveryFunctionWithItsSpelling) {
    TFuncFormulas f;
    EXPECT_FALSE(f.lCreated);
    EXPECT_EQ(&f.Create(), &f);
    EXPECT_TRUE(f.lCreated);
    // Stops the test on a wrong size, because the lookup at index 41 below needs all 42 entries. A
    // new function changes this count, the one after Init and perhaps the first or last key.
    ASSERT_EQ(f.hFunciones.size(), 42u);
    EXPECT_EQ(f.hFunciones.KeyAt(0), "ABS");
    EXPECT_EQ(f.hFunciones.KeyAt(41), "YEAR");
    EXPECT_EQ(f.hFunciones.Get("RT_MEMOREAD").AsStr(), "rt_MemoRead");
    EXPECT_EQ(f.hFunciones.Get("NULL").AsStr(), "NULL");
    EXPECT_EQ(f.hFunciones.Get("CTOD").AsStr(), "CToD");
    EXPECT_EQ(f.hFunciones.Get("STRPOS").AsStr(), "StrPos");
    // Every listed name dispatches to a function.
    for (const auto& e : f.hFunciones) {
        // With no arguments many functions answer their own "no valida" error, which is fine here;
        // only the text for an unknown name counts as a failure.
        const Value answer = f.Ejecutar(Value(e.key), Value(Array{}));
        EXPECT_EQ(Shape(answer).find("no implementada"), std::string::npos) << e.key.str();
    }
    f.End();
    EXPECT_FALSE(f.lCreated);
    EXPECT_TRUE(f.hFunciones.empty());
    f.Init();
    EXPECT_EQ(f.hFunciones.size(), 42u);
}

// Lookup ignores case and outer blanks, so " len " reaches LEN, but the error for an unknown name
// quotes it as it was given: "foo " keeps its trailing blank.
TEST(TFuncFormulas, EjecutarNormalisesNamesAndRejectsUnknownOnes) {
    TFuncFormulas f;
    RunCalls(
        f,
        {
            {"FOO", {1}, "'[Funcion no implementada: FOO]'"},
            {"foo ", {}, "'[Funcion no implementada: foo ]'"},
            {"MID", {"abc", 2}, "'[Funcion no implementada: MID]'"},  // aliases are the evaluator's
            {"", {}, "'[Funcion no implementada: ]'"},
            {" len ", {"abc"}, "n:3"},
            {"Upper", {"abc"}, "'ABC'"},
            {"rt_memoread", {}, "''"},
        });
    // A non-array argument list counts as none.
    EXPECT_EQ(Shape(f.Ejecutar(Value("LEN"), Value("abc"))), "n:0");
    // LEFT cannot work without arguments, so a nil list shows up as its own error, whereas LEN
    // above accepts none and answers 0.
    EXPECT_EQ(Shape(f.Ejecutar(Value("LEFT"), Value())), "'[Funcion Left no valida]'");
    // A name that is not a text goes by its text form.
    EXPECT_EQ(Shape(f.Ejecutar(Value(12), Value(Array{}))), "'[Funcion no implementada: 12]'");
    // The span entry point answers the same.
    const Value args[] = {Value("a-b"), Value("-"), Value("+")};
    // The explicit types select the overload that takes a view of the arguments instead of an
    // Array; the span does not own them, so args must outlive the call.
    EXPECT_EQ(Shape(f.Ejecutar(std::string_view("STRTRAN"), std::span<const Value>(args))),
              "'a+b'");
}

// Valid positions run from 1 to the number of arguments. Position 0 must give the default too, not
// reach for an element before the first.
TEST(TFuncFormulas, ArgAtIsOneBased) {
    const Value args[] = {Value(1), Value(2)};
    const Value def("d");
    EXPECT_EQ(Shape(TFuncFormulas::ArgAt(args, 1, def)), "n:1");
    EXPECT_EQ(Shape(TFuncFormulas::ArgAt(args, 2, def)), "n:2");
    EXPECT_EQ(Shape(TFuncFormulas::ArgAt(args, 0, def)), "'d'");
    EXPECT_EQ(Shape(TFuncFormulas::ArgAt(args, 3, def)), "'d'");
}

TEST(TFuncFormulas, BarcodeAnswersItsErrorHashUntilABuilderIsWiredIn) {
    TFuncFormulas f;
    // Shape writes hash entries in iteration order, so the order of tipo and error is part of what
    // is compared.
    const std::string error = "{tipo: 'barcode', error: 'Funcion Barcode no valida'}";
    RunCalls(f, {
                    {"BARCODE", {"5901234123457", "EAN13"}, error},
                    {"BARCODE", {nil, "EAN13"}, error},
                    {"BARCODE", {"123"}, error},
                    {"BARCODE", {}, error},
                });
    EXPECT_EQ(PlainText(f.Barcode("1", "QR")), "");
    // The builder receives content first and type second; storing them under different keys makes
    // a swap visible in the expected text.
    f.bBarcodeBuilder = [](const Value& content, const Value& type) {
        return Value(Hash{{"tipo", "barcode"}, {"barcodeTipo", type}, {"texto", content}});
    };
    RunCalls(f,
             {
                 {"BARCODE", {"123", "QR"}, "{tipo: 'barcode', barcodeTipo: 'QR', texto: '123'}"},
                 {"BARCODE", {"123"}, error},  // a missing argument never reaches the builder
             });
}

// Gives each file test a scratch tree: top.txt in the working directory, inner.txt under public
// and deep.txt under public/sub. The same relative name can thus be tried both directly and below
// public.
class TFuncFormulasFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // The process id keeps parallel test processes apart. Tests within one process reuse the
        // name in turn, which works because TearDown removes the tree.
        dir_ = std::filesystem::temp_directory_path() / ("qv_funcs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "public" / "sub");
        // Must follow the creation of the folders and precede the writes, whose relative names
        // resolve against this directory.
        std::filesystem::current_path(dir_);
        ASSERT_TRUE(WriteWholeFile("top.txt", "top"));
        // The length is explicit because building the string from the literal alone would stop at
        // the NUL after "in" and lose the last four bytes.
        ASSERT_TRUE(WriteWholeFile("public/inner.txt", std::string("in\0ner\n", 7)));
        ASSERT_TRUE(WriteWholeFile("public/sub/deep.txt", "deep"));
    }
    void TearDown() override {
        // Leave the scratch directory before deleting it; some systems refuse to remove the
        // current directory, and others would leave the process in one that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path previous_, dir_;
};

// A path is trimmed and tried as given, then below public; a leading "public" matches in any case.
// The answer is the path that was found, or an empty text for a folder, a blank or a missing file.
// LOADFILE then returns its second argument as text, so 12 becomes '12', while RT_MEMOREAD has
// just the empty text to offer.
TEST_F(TFuncFormulasFiles, LoadFileFindsFilesAndFallsBackToTheDefault) {
    TFuncFormulas f;
    // Kept in a local variable because the table below stores its c_str(), which would dangle if
    // it came from a temporary.
    const std::string absolute = (dir_ / "top.txt").string();
    const struct {
        Value path;
        const char* found;
    } lookups[] = {
        {Value("top.txt"), "top.txt"},
        {Value("  top.txt "), "top.txt"},
        {Value(absolute), absolute.c_str()},
        {Value("inner.txt"), "public/inner.txt"},
        {Value("sub/deep.txt"), "public/sub/deep.txt"},
        {Value("public/inner.txt"), "public/inner.txt"},
        {Value("PUBLIC/inner.txt"), "public/inner.txt"},
        {Value("Public/sub/deep.txt"), "public/sub/deep.txt"},
        {Value("public"), ""},  // a folder is no file
        {Value("missing.txt"), ""},
        {Value("   "), ""},
        {Value(), ""},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(TFuncFormulas::ResolverRutaFichero(l.path), l.found) << Shape(l.path);
    }
    RunCalls(f, {
                    {"LOADFILE", {"top.txt"}, "'top'"},
                    {"LOADFILE", {"PUBLIC/sub/deep.txt", "none"}, "'deep'"},
                    {"LOADFILE", {"missing.txt", "none"}, "'none'"},
                    {"LOADFILE", {"missing.txt", 12}, "'12'"},
                    {"LOADFILE", {"missing.txt"}, "''"},
                    {"LOADFILE", {}, "''"},
                    {"LOADFILE", {"", "none"}, "'none'"},
                    {"RT_MEMOREAD", {"sub/deep.txt"}, "'deep'"},
                    {"RT_MEMOREAD", {"missing.txt"}, "''"},
                    {"RT_MEMOREAD", {}, "''"},
                });
    // Bytes come back unchanged.
    EXPECT_EQ(f.LoadFile("inner.txt").AsStr().str(), std::string("in\0ner\n", 7));
}

}  // namespace
}  // namespace qv
