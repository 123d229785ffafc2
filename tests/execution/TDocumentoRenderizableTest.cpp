/*
 * Tests a document that gathers pages of drawable records and can move them out of memory into
 * temporary files. Each test fills a document with helper-made pages, switches spooling on
 * directly or through the record limit, and reads the pages back to compare them with freshly
 * built ones. A stored page leaves a stub in aPaginas that names its file, so the tests look there
 * to tell stored pages from those in memory. Patches, marked records, page moves, hand-over to a
 * host, failed disk access and cleanup are checked on that same state. The fixture supplies the
 * spool directory, and the tests list its files to see what was written or removed.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "tests/tools/SpoolDirTest.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Both texts are compared whole, so a change of wording in the engine must be made here too. The
// first is expected when a page could not be written, the second when a stored page could not be
// read.
constexpr std::string_view kSaveError = "No se ha podido guardar una pagina temporal del informe.";
constexpr std::string_view kLoadError =
    "No se ha podido recuperar una pagina temporal del informe.";

// Values are compared through their JSON text, which shows kinds, key order and decimals.
std::string J(const Value& v) {
    return JsonWrite(v);
}

// A text that does not parse is recorded as a failure with its position, but the test goes on with
// whatever value the reader returned.
Value P(std::string_view json) {
    JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << r.error.Describe() << " in " << json;
    return r.value;
}

// A renderable record carrying every kind a page file must restore exactly.
Hash Record(int page, int i) {
    // The page and index form the id and part of the text, so a record read from the wrong page or
    // position compares unequal.
    const std::string n = std::to_string(page) + "_" + std::to_string(i);
    // Every third record gets 40 extra characters, so records differ in stored length. For i = 7
    // there is no padding, because 7 % 3 is 1, and x is 17.50.
    return Hash{{"id", "obj_" + n},
                {"tipo", "texto"},
                {"x", Value::Num(10.5 + i, 2)},
                {"y", i},
                {"ancho", Value::Num(190, 1)},
                {"alto", Value::Num(4.23, 2)},
                {"texto", "Línea ñ " + n + std::string(i % 3 == 0 ? 40 : 0, 'x')},
                {"formula", ""},
                {"ajusteLinea", true},
                {"permiteSaltoPagina", false},
                {"runs", Array{Hash{{"cText", "a"}}, Hash{{"cText", "b"}}}},
                {"vacio", Value()},
                {"fecha", MakeDate(2026, 12, 13)},
                {"sello", MakeTimestamp(MakeDate(2026, 1, 2), 3, 4, 5, 678)},
                {"grande", Value::Int(std::numeric_limits<std::int64_t>::max())},
                {"negativo", Value::Num(-0.125, 3)},
                {"zIndex", page}};
}

// Two calls with the same arguments give equal but separate records, so an expected page built
// here shares nothing with the one given to the document.
Array Records(int page, int count) {
    Array a;
    for (int i = 0; i < count; ++i) a.Add(Record(page, i));
    return a;
}

// The same small record repeated: for pages where only the count matters.
Array Lines(int count) {
    // One record is built and added count times, which keeps the pages of tens of thousands of
    // records cheap to make.
    const Value line = Hash{{"tipo", "linea"}};
    Array a;
    a.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) a.Add(line);
    return a;
}

// page starts at 1, as in GetPagina, and the name is taken from the stub itself, so asking for it
// does not load the page. Use it only for a page that is stored.
std::string PageFile(const TDocumentoRenderizable& doc, std::size_t page) {
    return std::string(HGet(doc.aPaginas[page - 1], "__qvPageFile", Value()).AsStringView());
}

// Counts the entries of aPaginas that name a file. Pages kept in memory have no such string and
// add nothing, so the result can be lower than the number of pages.
std::size_t StoredCount(const TDocumentoRenderizable& doc) {
    std::size_t n = 0;
    for (const Value& e : doc.aPaginas) n += HGet(e, "__qvPageFile", Value()).IsString() ? 1 : 0;
    return n;
}

// An unreadable file fails the test here, so a comparison of bytes cannot pass unnoticed because
// both sides came back empty.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
}

using TDocumentoRenderizableTest = test::SpoolDirTest;
using test::FileSizeLimit;

// ---- construction, size and paper mode ----

TEST_F(TDocumentoRenderizableTest, ConstructionReadsThePaperSizeLeniently) {
    struct Case {
        Value width, height;
        std::string ancho, alto;
    };
    // Text is read up to where the number ends, with a comma accepted as the decimal sign: "297,5"
    // gives 297.5 and " 12.25mm" gives 12.25. Text with no number, nil and a hash give 0, true
    // counts as 1, and a negative size is kept as it is. Declared decimals survive, so 215.90 does
    // not become 215.9.
    const Case cases[] = {
        {210, 297, "210", "297"},
        {Value::Num(215.90, 2), Value::Num(279.4, 1), "215.90", "279.4"},
        {"297,5", " 12.25mm", "297.5", "12.25"},
        {"abc", "-3", "0", "-3"},
        {true, false, "1", "0"},
        {Value(), Hash{{"a", 1}}, "0", "0"},
    };
    for (const Case& c : cases) {
        TDocumentoRenderizable doc(c.width, c.height);
        EXPECT_EQ(NumberText(doc.nAncho), c.ancho) << J(c.width);
        EXPECT_EQ(NumberText(doc.nAlto), c.alto) << J(c.height);
        EXPECT_EQ(doc.cPaperHeightMode, "fixed");
        EXPECT_FALSE(doc.IsPageSpooling());
        EXPECT_EQ(doc.TotalPaginas(), 0);
        EXPECT_EQ(doc.TotalObjetos(), 0);
        EXPECT_EQ(doc.nAutoSpoolObjectLimit, 0);
        EXPECT_FALSE(doc.HasPageSpoolError());
        EXPECT_EQ(J(doc.GetDataTables()), "[]");

        // SetTamano must read its arguments just as the constructor does, and it returns the
        // document itself so that calls can be chained.
        TDocumentoRenderizable resized;
        EXPECT_EQ(&resized.SetTamano(c.width, c.height), &resized);
        EXPECT_EQ(NumberText(resized.nAncho), c.ancho);
        EXPECT_EQ(NumberText(resized.nAlto), c.alto);
    }
    TDocumentoRenderizable doc;
    EXPECT_EQ(&doc.Create(), &doc);
    EXPECT_EQ(&doc.Init(100, 50), &doc);
    EXPECT_EQ(NumberText(doc.nAncho), "100");
}

TEST_F(TDocumentoRenderizableTest, PaperHeightModeIsContentOnlyForThatWord) {
    // Blanks around the word and its case do not matter, but a blank inside it does, and so does
    // an extra letter. An array that holds the word is not the word.
    const std::pair<Value, std::string> cases[] = {
        {"content", "content"}, {" Content ", "content"},    {"\tCONTENT\n", "content"},
        {"contents", "fixed"},  {"con tent", "fixed"},       {"fixed", "fixed"},
        {"", "fixed"},          {Value(), "fixed"},          {1, "fixed"},
        {true, "fixed"},        {Array{"content"}, "fixed"},
    };
    for (const auto& [mode, expected] : cases) {
        TDocumentoRenderizable doc;
        // Starting from "content" makes a "fixed" result meaningful: it shows that the call
        // changed the mode and did not just leave the default in place.
        doc.SetPaperHeightMode("content");
        EXPECT_EQ(&doc.SetPaperHeightMode(mode), &doc);
        EXPECT_EQ(doc.cPaperHeightMode, expected) << J(mode);
    }
    // Init keeps the mode; End resets it.
    TDocumentoRenderizable doc;
    doc.SetPaperHeightMode("content").Init(1, 1);
    EXPECT_EQ(doc.cPaperHeightMode, "content");
    doc.End();
    EXPECT_EQ(doc.cPaperHeightMode, "fixed");
}

// ---- pages in memory ----

TEST_F(TDocumentoRenderizableTest, PagesInMemoryHoldTheCallersArrays) {
    // A value that is not an array still adds a page, but an empty one. That gives three pages
    // here while the record total stays at the three of the first page.
    TDocumentoRenderizable doc(210, 297);
    Array objects = Records(1, 3);
    doc.AddPagina(objects);
    doc.AddPagina("not an array");
    doc.AddPagina(Array());
    EXPECT_EQ(doc.TotalPaginas(), 3);
    EXPECT_EQ(doc.TotalObjetos(), 3);

    const Hash first = doc.GetPagina(1);
    // SameAs asks whether both are the very same array, not whether their contents are equal, so a
    // copy made by AddPagina would fail here.
    EXPECT_TRUE(first.Get("objetos").AsArray().SameAs(objects));
    EXPECT_EQ(J(doc.GetPagina(2)), R"({"objetos":[]})");
    // Readers get the page record itself, so a change in place is seen by the document.
    EXPECT_TRUE(doc.GetPagina(1).SameAs(first));

    // With no stored page there is nothing to load, so the list handed out is aPaginas itself.
    // Once pages are spooled a new list is built instead.
    const Array pages = doc.GetPaginas();
    EXPECT_TRUE(pages.SameAs(doc.aPaginas));
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

TEST_F(TDocumentoRenderizableTest, PageNumbersOutsideTheDocumentReadAsEmptyPages) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Array{Hash{{"id", "a"}}});
    doc.AddPagina(Array{Hash{{"id", "b"}}});
    // The range is checked before the fraction is dropped. With two pages, 1.9 lies inside and
    // reads page 1, while 2.5 is above 2 and reads as empty rather than as page 2, and 0.5 is
    // below 1. Text and booleans are not converted to page numbers.
    const std::pair<Value, std::string> cases[] = {
        {1, R"({"objetos":[{"id":"a"}]})"},
        {2, R"({"objetos":[{"id":"b"}]})"},
        {Value::Num(1.9, 1), R"({"objetos":[{"id":"a"}]})"},
        {0, R"({"objetos":[]})"},
        {-1, R"({"objetos":[]})"},
        {3, R"({"objetos":[]})"},
        {Value::Num(0.5, 1), R"({"objetos":[]})"},
        {Value::Num(2.5, 1), R"({"objetos":[]})"},
        {Value::Num(1e300, 0), R"({"objetos":[]})"},
        {"1", R"({"objetos":[]})"},
        {true, R"({"objetos":[]})"},
        {Value(), R"({"objetos":[]})"},
    };
    // The second pass spools the same document, so the same numbers must give the same text
    // whether the page comes from memory or from its file.
    for (const bool spooled : {false, true}) {
        if (spooled) doc.EnablePageSpooling();
        for (const auto& [n, expected] : cases) {
            EXPECT_EQ(J(doc.GetPagina(n)), expected) << J(n) << (spooled ? " spooled" : "");
        }
    }
    // Asking for a page that does not exist is not a disk failure, so it must leave the spool
    // error unset.
    EXPECT_FALSE(doc.HasPageSpoolError());
    doc.End();
}

// ---- spooling ----

TEST_F(TDocumentoRenderizableTest, SpooledPagesReadBackExactly) {
    // Pages 1 and 2 are added before spooling starts and are written by EnablePageSpooling, while
    // page 3 is written as it is added. Both routes, and an empty page, must give three stored
    // pages.
    TDocumentoRenderizable doc(210, 297);
    doc.AddPagina(Records(1, 40));
    doc.AddPagina(Array());
    // Taken while the pages are still in memory, as the text that the stored pages must reproduce.
    const std::string before = J(doc.GetPaginas());
    EXPECT_EQ(&doc.EnablePageSpooling(), &doc);
    EXPECT_TRUE(doc.IsPageSpooling());
    doc.AddPagina(Records(3, 5));

    ASSERT_EQ(StoredCount(doc), 3u);
    for (std::size_t p = 1; p <= 3; ++p) {
        // A stub holds nothing but its file name.
        EXPECT_EQ(doc.aPaginas[p - 1].AsHash().size(), 1u);
        const std::string path = PageFile(doc, p);
        EXPECT_TRUE(path.starts_with(dir_ + "/qvd_ir_")) << path;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask removes the file type bits from the mode. What is left must be 0600, so that
        // other users of the machine cannot read report pages from a shared temporary directory.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(SpoolFiles().size(), 3u);

    EXPECT_VALUE_EQ(doc.GetPagina(1), (Hash{{"objetos", Records(1, 40)}}));
    // The expected text is spliced together: the closing bracket of the old list is cut off, page
    // 3 is opened by hand, the opening bracket of its records is dropped because it was already
    // written, and the page and the list are closed.
    EXPECT_EQ(J(doc.GetPaginas()), before.substr(0, before.size() - 1) + R"(,{"objetos":[)" +
                                       J(Records(3, 5)).substr(1) + "}]");
    EXPECT_VALUE_EQ(doc.GetPagina(1).Get("objetos").AsArray()[7], Record(1, 7));
    EXPECT_VALUE_EQ(doc.GetPagina(3), (Hash{{"objetos", Records(3, 5)}}));
    EXPECT_EQ(J(doc.GetPagina(2)), R"({"objetos":[]})");
    // Kinds the JSON text does not show (dates, timestamps, exact integers) survive too.
    const Hash record = doc.GetPagina(1).Get("objetos").AsArray()[0].AsHash();
    EXPECT_TRUE(record.Get("fecha").IsDate());
    EXPECT_TRUE(record.Get("sello").IsTimestamp());
    // A double holds every whole number exactly only up to 2^53, so the largest 64-bit integer
    // shows whether the value passed through floating point on its way to disk and back.
    EXPECT_EQ(record.Get("grande").AsNumber().i, std::numeric_limits<std::int64_t>::max());

    // Every read is a fresh page record from disk.
    EXPECT_FALSE(doc.GetPagina(1).SameAs(doc.GetPagina(1)));
    const Array pages = doc.GetPaginas();
    // The stubs must not reach the caller, so the list is a new one with each page loaded, and
    // aPaginas keeps its stubs.
    EXPECT_FALSE(pages.SameAs(doc.aPaginas));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_VALUE_EQ(pages[2], (Hash{{"objetos", Records(3, 5)}}));
    // 40 records, none and 5. The total still covers pages whose records are no longer in memory.
    EXPECT_EQ(doc.TotalObjetos(), 45);
    EXPECT_FALSE(doc.HasPageSpoolError());

    doc.End();
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

// With spooling on, AddPagina writes the page at once. Later changes to the caller's array and to
// a record inside it must not show, unlike with a page in memory, which shares the array.
TEST_F(TDocumentoRenderizableTest, ASpooledPageNoLongerHoldsTheCallersRecords) {
    TDocumentoRenderizable doc;
    doc.EnablePageSpooling();
    Array objects = Records(1, 2);
    doc.AddPagina(objects);
    objects[0].HashPtr()->Set("texto", "changed later");
    objects.Add(Record(1, 9));
    EXPECT_VALUE_EQ(doc.GetPagina(1), (Hash{{"objetos", Records(1, 2)}}));
    EXPECT_EQ(doc.TotalObjetos(), 2);
}

// A second call must leave pages that are already stored alone: the same path and a single file
// show that nothing was written again under another name.
TEST_F(TDocumentoRenderizableTest, EnablingTwiceWritesNothingNew) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Lines(2));
    doc.EnablePageSpooling();
    const std::string path = PageFile(doc, 1);
    doc.EnablePageSpooling();
    EXPECT_EQ(PageFile(doc, 1), path);
    EXPECT_EQ(SpoolFiles().size(), 1u);
}

// While pages are in memory GetPaginas hands out aPaginas itself, so swapping stubs into that same
// list would change what a caller already holds. The old list must go on showing full pages while
// the document shows a stub.
TEST_F(TDocumentoRenderizableTest, AListHandedOutBeforeSpoolingKeepsItsPages) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Lines(2));
    const Array pages = doc.GetPaginas();
    doc.EnablePageSpooling();
    EXPECT_EQ(J(pages), R"([{"objetos":[{"tipo":"linea"},{"tipo":"linea"}]}])");
    EXPECT_EQ(StoredCount(doc), 1u);
}

TEST_F(TDocumentoRenderizableTest, AutomaticSpoolingStartsAtTheRecordLimit) {
    struct Case {
        Value limit;
        std::vector<int> pages;
        bool spooling;
        std::size_t stored;
    };
    // Spooling starts when the total reaches the limit: 30000 + 20000 does, 30000 + 19999 does
    // not. With a limit of 3 the third page starts it, the two earlier pages are stored as well,
    // and the fourth follows. 2.9 counts as 2, so two single-record pages are enough. Zero or less
    // means no limit, and text or nil leaves it at its initial 0.
    const Case cases[] = {
        {50000, {30000, 20000}, true, 2},
        {50000, {30000, 19999}, false, 0},
        {3, {1, 1, 1, 1}, true, 4},
        {3, {1, 1}, false, 0},
        {Value::Num(2.9, 1), {1, 1}, true, 2},
        {0, {60000}, false, 0},
        {-5, {60000}, false, 0},
        {"1", {5}, false, 0},
        {Value(), {5}, false, 0},
    };
    for (const Case& c : cases) {
        TDocumentoRenderizable doc;
        EXPECT_EQ(&doc.SetAutoPageSpooling(c.limit), &doc);
        std::int64_t total = 0;
        for (int count : c.pages) {
            doc.AddPagina(Lines(count));
            total += count;
        }
        EXPECT_EQ(doc.IsPageSpooling(), c.spooling) << J(c.limit);
        EXPECT_EQ(StoredCount(doc), c.stored) << J(c.limit);
        // Moving pages to disk must not change the record total, whichever page set it off.
        EXPECT_EQ(doc.TotalObjetos(), total);
        EXPECT_EQ(doc.GetPagina(1).Get("objetos").AsArray().size(),
                  static_cast<std::size_t>(c.pages[0]));
        EXPECT_FALSE(doc.HasPageSpoolError());
    }
}

TEST_F(TDocumentoRenderizableTest, AutoLimitIgnoresNonNumbersAndKeepsItsIntegerPart) {
    // A number replaces the limit, cut to its integer part and never below 0, so 10.9 gives 10 and
    // -5 gives 0. Text, nil and booleans leave the earlier 7.
    const std::pair<Value, std::int64_t> cases[] = {
        {10, 10}, {Value::Num(10.9, 1), 10}, {-5, 0}, {0, 0}, {"100", 7}, {Value(), 7}, {true, 7},
    };
    for (const auto& [limit, expected] : cases) {
        TDocumentoRenderizable doc;
        // Setting 7 first tells an ignored value, which leaves 7, from one that resets the limit
        // to 0.
        doc.SetAutoPageSpooling(7).SetAutoPageSpooling(limit);
        EXPECT_EQ(doc.nAutoSpoolObjectLimit, expected) << J(limit);
    }
}

// The limit is reached with page 50, since 50 pages of 1000 records make 50000. Fifty pages are
// stored together at that point and the last ten as they arrive.
TEST_F(TDocumentoRenderizableTest, SixtyThousandRecordsSpoolReadBackAndTakePatches) {
    TDocumentoRenderizable doc(210, 297);
    doc.SetAutoPageSpooling(50000);
    for (int p = 1; p <= 60; ++p) doc.AddPagina(Records(p, 1000));
    EXPECT_TRUE(doc.IsPageSpooling());
    EXPECT_EQ(doc.TotalObjetos(), 60000);
    EXPECT_EQ(StoredCount(doc), 60u);
    EXPECT_EQ(SpoolFiles().size(), 60u);

    // Patch positions start at 1, so 1000 is the last record of the page, which is expected[999]
    // below.
    EXPECT_TRUE(doc.SetParchesTextoPagina(
        60, Array{Hash{{"nIndex", 1000}, {"uTexto", "Pagina 60 de 60"}}}));
    for (int p = 1; p <= 60; ++p) {
        Array expected = Records(p, 1000);
        if (p == 60) expected[999].HashPtr()->Set("texto", "Pagina 60 de 60");
        // The whole page is compared, so a patch that reached another record or another page would
        // show. The assertion ends the test at the first page that differs.
        ASSERT_VALUE_EQ(doc.GetPagina(p), (Hash{{"objetos", expected}})) << "page " << p;
    }
    EXPECT_FALSE(doc.HasPageSpoolError());
    doc.End();
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

// ---- text patches ----

TEST_F(TDocumentoRenderizableTest, TextPatchesApplyOnEveryLoadAndOnlyWhereTheyFit) {
    TDocumentoRenderizable doc;
    // The page mixes records with an entry that is not a hash and one without text, so that a
    // patch can meet each kind.
    doc.AddPagina(P(R"([{"texto":"a"},"no hash",{"texto":"c"},{"tipo":"linea"},{"texto":"e"}])"));
    doc.AddPagina(Lines(1));
    doc.EnablePageSpooling();
    const std::string path = PageFile(doc, 1);
    const std::string bytes = ReadBytes(path);

    // Positions start at 1 and lose their fraction, so 3.7 patches the third record, and 7.50
    // keeps its two decimals. Position 2 is not a hash and is skipped, as are 0, 6, -1, 1e300 and
    // the text "5". The patch without uTexto changes nothing, so record 5 keeps "e". Record 4 had
    // no text and gains one.
    const Value patches = P(R"([
        {"nIndex": 1, "uTexto": "A"},
        {"nIndex": 2, "uTexto": "B"},
        {"nIndex": 0, "uTexto": "zero"},
        {"nIndex": 6, "uTexto": "beyond"},
        {"nIndex": -1, "uTexto": "negative"},
        {"nIndex": 1e300, "uTexto": "huge"},
        {"nIndex": "5", "uTexto": "text index"},
        {"nIndex": 5},
        {"uTexto": "no index"},
        "not a hash",
        {"nIndex": 3.7, "uTexto": 7.50},
        {"nIndex": 4, "uTexto": "D"}
    ])");
    // The list is accepted as a whole: entries that fit no record do not make the call fail.
    EXPECT_TRUE(doc.SetParchesTextoPagina(1, patches));
    const std::string patched =
        R"({"objetos":[{"texto":"A"},"no hash",{"texto":7.50},{"tipo":"linea","texto":"D"},{"texto":"e"}]})";
    EXPECT_EQ(J(doc.GetPagina(1)), patched);
    // The second read must match the first, because the patches stay beside the stub and are
    // applied each time the page is loaded, not used up by one read.
    EXPECT_EQ(J(doc.GetPagina(1)), patched);
    EXPECT_EQ(J(doc.GetPaginas()[0]), patched);
    // Patches are never written into the file.
    EXPECT_EQ(ReadBytes(path), bytes);

    // New patches replace the earlier ones.
    EXPECT_TRUE(
        doc.SetParchesTextoPagina(Value::Num(1.2, 1), Array{Hash{{"nIndex", 5}, {"uTexto", "E"}}}));
    // Records 1, 3 and 4 are back to what the file holds, which shows that the new list replaced
    // the old one and was not added to it. The page number 1.2 was taken as 1.
    EXPECT_EQ(
        J(doc.GetPagina(1)),
        R"({"objetos":[{"texto":"a"},"no hash",{"texto":"c"},{"tipo":"linea"},{"texto":"E"}]})");
    EXPECT_EQ(J(doc.GetPagina(2)), R"({"objetos":[{"tipo":"linea"}]})");
    EXPECT_FALSE(doc.HasPageSpoolError());
}

// Marked records are kept beside a stored page, so they can be read without the page:
// only pages stored from memory have them, and a page stored again takes new ones.
TEST_F(TDocumentoRenderizableTest, StoredPagesKeepTheirMarkedRecords) {
    TDocumentoRenderizable doc(210, 297);
    // The mark is in place before any page is stored, since the marked records are picked out at
    // that moment. Here they are the records whose id starts with "pie".
    doc.SetMarcaRegistros([](const Hash& r) { return ValueToText(r.Get("id")).starts_with("pie"); });
    doc.AddPagina(Array{Hash{{"id", "a"}}, Hash{{"id", "pie1"}, {"texto", "1 de ?"}}});
    Array marcados;
    EXPECT_FALSE(doc.GetRegistrosMarcados(1, marcados));  // in memory
    doc.EnablePageSpooling();
    // Spooling is on by now, so this page is stored as it is added and its marked records are
    // available without a further call.
    doc.AddPagina(Array{Hash{{"id", "pie2"}}, Hash{{"id", "b"}}, Hash{{"id", "pie2b"}}});
    ASSERT_TRUE(doc.GetRegistrosMarcados(1, marcados));
    // nIndex is the place of the record in its page, starting at 1, and is the same position a
    // text patch uses. "pie1" is the second record, hence 2.
    EXPECT_EQ(JsonWrite(Value(marcados)), R"j([{"nIndex":2,"hRegistro":{"id":"pie1","texto":"1 de ?"}}])j");
    ASSERT_TRUE(doc.GetRegistrosMarcados(2, marcados));
    EXPECT_EQ(JsonWrite(Value(marcados)), R"j([{"nIndex":1,"hRegistro":{"id":"pie2"}},{"nIndex":3,"hRegistro":{"id":"pie2b"}}])j");
    EXPECT_FALSE(doc.GetRegistrosMarcados(3, marcados));
    // Storing the page again must drop the marks of the old content: pie2 and pie2b go, and the
    // single new record takes position 1.
    ASSERT_TRUE(doc.SetPagina(2, Hash{{"objetos", Array{Hash{{"id", "pie3"}}}}}));
    ASSERT_TRUE(doc.GetRegistrosMarcados(2, marcados));
    EXPECT_EQ(JsonWrite(Value(marcados)), R"j([{"nIndex":1,"hRegistro":{"id":"pie3"}}])j");
    doc.End();
}

// Pages offered to a host as they settle: taken pages leave stubs that keep only their
// marked records (patched as finalization goes), refused ones stay and spool, a page that
// came stored is read back once and its file removed, and pages added later among those
// offered are drawn with the rest, in their place.
TEST_F(TDocumentoRenderizableTest, PagesTakenByAHostLeaveTheirMarkedRecords) {
    TDocumentoRenderizable doc(210, 297);
    doc.SetMarcaRegistros([](const Hash& r) { return ValueToText(r.Get("id")).starts_with("pie"); });
    std::vector<std::string> tomadas;
    std::vector<std::vector<std::int64_t>> marcas;
    int ofrecidas = 0;
    // The callback receives the full page and the positions of its marked records. Returning true
    // takes the page, so the document lets go of it, and false leaves it there. The counter is 1
    // on the second call, so that page is refused.
    doc.SetEntrega([&](const TDocumentoRenderizable&, const Hash& pagina, const std::vector<std::int64_t>& m) {
        if (ofrecidas++ == 1) return false;  // the second page offered is refused
        tomadas.push_back(J(Value(pagina)));
        marcas.push_back(m);
        return true;
    });
    // The marked record stands between two unmarked ones, so its position is 2 in every page, and
    // a patch to position 1 aims at a record that is not kept.
    const auto pagina = [](const std::string& n) {
        return Array{Hash{{"id", "a" + n}}, Hash{{"id", "pie" + n}, {"texto", n + " de ?"}}, Hash{{"id", "b" + n}}};
    };
    doc.AddPagina(pagina("1"));
    doc.AddPagina(pagina("2"));
    // A page that came stored from elsewhere: what an execution that spooled hands on.
    TDocumentoRenderizable origen(210, 297);
    origen.EnablePageSpooling();
    origen.AddPagina(pagina("3"));
    // The path is read before the move, because AnexarPaginas empties origen and its stub could no
    // longer be asked for it.
    const std::string fichero = PageFile(origen, 1);
    ASSERT_TRUE(doc.AnexarPaginas(origen));
    doc.AddPagina(pagina("4"));
    doc.EnablePageSpooling();  // only the page refused is stored: the others are offered or taken

    doc.EntregarHasta(3);
    EXPECT_EQ(ofrecidas, 3);
    doc.EntregarHasta(2);  // offered already
    EXPECT_EQ(ofrecidas, 3);
    // Three pages were offered but only two taken, so tomadas[1] is page 3, not page 2.
    ASSERT_EQ(tomadas.size(), 2u);
    EXPECT_EQ(tomadas[1], J(Value(Hash{{"objetos", pagina("3")}})));
    EXPECT_EQ(marcas[0], (std::vector<std::int64_t>{2}));
    EXPECT_FALSE(fs::exists(fichero));
    EXPECT_EQ(StoredCount(doc), 1u);  // the refused page
    // OrdenEntrega counts taken pages from 0 and gives -1 for any other. Page 3 is the second one
    // taken, so its order is 1: the refused page uses up no number.
    EXPECT_EQ(doc.OrdenEntrega(1), 0);
    EXPECT_EQ(doc.OrdenEntrega(2), -1);
    EXPECT_EQ(doc.OrdenEntrega(3), 1);
    EXPECT_EQ(doc.OrdenEntrega(4), -1);  // not offered yet: it stays in memory
    EXPECT_EQ(HGet(doc.aPaginas[3], "__qvPageFile", Value()).IsNil(), true);

    // Reading a taken page back is an error, never a blank page drawn in its place.
    std::string error;
    doc.LeerPagina(1, error);
    EXPECT_EQ(error, "La pagina 1 se entrego mientras se hacia: no queda en el documento.");
    // Page 2 was refused and is still in the document, so it reads normally, and a good read
    // clears the message left by the one before.
    EXPECT_EQ(J(Value(doc.LeerPagina(2, error))), J(Value(Hash{{"objetos", pagina("2")}})));
    EXPECT_EQ(error, "");

    // Finalization patches the marked records of taken pages as it does stored ones.
    ASSERT_TRUE(doc.SetParchesTextoPagina(1, Array{Hash{{"nIndex", 2}, {"uTexto", "1 de 4"}}, Hash{{"nIndex", 1}, {"uTexto", "x"}}}));
    // The patch at position 1 aims at "a1", which went away with the page. It has no effect and
    // does not make the call fail, while the marked record at position 2 takes its text.
    Array marcados;
    ASSERT_TRUE(doc.GetRegistrosMarcados(1, marcados));
    EXPECT_EQ(J(Value(marcados)), R"j([{"nIndex":2,"hRegistro":{"id":"pie1","texto":"1 de 4"}}])j");
    // A second patch replaces the text set by the first, so the text can be set again when the
    // page total changes.
    ASSERT_TRUE(doc.SetParchesTextoPagina(1, Array{Hash{{"nIndex", 2}, {"uTexto", "1 de 5"}}}));
    ASSERT_TRUE(doc.GetRegistrosMarcados(1, marcados));
    EXPECT_EQ(J(Value(marcados)), R"j([{"nIndex":2,"hRegistro":{"id":"pie1","texto":"1 de 5"}}])j");

    // A page added after page 1 is not offered; the taken pages keep their order.
    doc.InsertarPaginas({{1, pagina("x")}});
    EXPECT_EQ(doc.TotalPaginas(), 5);
    EXPECT_EQ(doc.OrdenEntrega(2), -1);
    EXPECT_EQ(doc.OrdenEntrega(4), 1);
    // Of the five pages only the last is offered. Pages 1 and 4 were taken, page 3 was refused and
    // is not offered twice, and page 2 was inserted among pages already offered.
    doc.EntregarHasta(5);
    EXPECT_EQ(ofrecidas, 4);  // page 4 of before, now page 5
    EXPECT_EQ(doc.OrdenEntrega(5), 2);
    doc.End();
    EXPECT_EQ(doc.OrdenEntrega(1), -1);
}

TEST_F(TDocumentoRenderizableTest, TextPatchesAreRefusedForInMemoryPagesAndBadArguments) {
    TDocumentoRenderizable doc;
    doc.AddPagina(P(R"([{"texto":"a"}])"));
    const Value patch = Array{Hash{{"nIndex", 1}, {"uTexto", "X"}}};
    // In memory: the caller patches the page in place instead.
    EXPECT_FALSE(doc.SetParchesTextoPagina(1, patch));
    EXPECT_EQ(J(doc.aPaginas), R"([{"objetos":[{"texto":"a"}]}])");

    doc.EnablePageSpooling();
    // The page must be a number from 1 to the page count, here 1, and the patches must be an
    // array. A single patch given as a bare hash is refused, not wrapped in a list.
    const std::pair<Value, Value> refused[] = {
        {0, patch}, {2, patch},   {"1", patch}, {Value(), patch}, {1, Hash{{"nIndex", 1}}},
        {1, "X"},   {1, Value()},
    };
    for (const auto& [n, patches] : refused) {
        EXPECT_FALSE(doc.SetParchesTextoPagina(n, patches)) << J(n) << " " << J(patches);
    }
    // A stub with only its file name has one key, so this shows that no refused call left patches
    // behind.
    EXPECT_EQ(doc.aPaginas[0].AsHash().size(), 1u);
    EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[{"texto":"a"}]})");
    // An empty list is a valid set of patches and leaves the page as stored.
    EXPECT_TRUE(doc.SetParchesTextoPagina(1, Array()));
    EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[{"texto":"a"}]})");
}

// ---- moving and inserting pages ----

TEST_F(TDocumentoRenderizableTest, MovedPagesKeepOrderFilesPatchesAndCounts) {
    struct Case {
        const char* name;
        bool origenSpools;
        bool destinoSpools;
    } cases[] = {{"memory to memory", false, false},
                 {"stored to memory", true, false},
                 {"memory to stored", false, true},
                 {"stored to stored", true, true}};
    for (const Case& c : cases) {
        {
            // Both documents live in this inner block, so they are destroyed before the check that
            // no file is left over.
            TDocumentoRenderizable destino, origen;
            destino.AddPagina(Lines(1));
            if (c.destinoSpools) destino.EnablePageSpooling();
            origen.AddPagina(Lines(2));
            origen.AddPagina(Records(2, 3));
            if (c.origenSpools) {
                origen.EnablePageSpooling();
                // The patch is held by the stub, not by the file, so it must travel with the page.
                // A move that carried only the path would lose it.
                ASSERT_TRUE(origen.SetParchesTextoPagina(2, Array{Hash{{"nIndex", 1}, {"uTexto", "parcheado"}}}));
            }
            // Read before the move, with any patch applied, because origen no longer has the page
            // afterwards.
            const Hash segunda = origen.GetPagina(2);
            std::vector<std::int64_t> vistas;
            EXPECT_TRUE(destino.AnexarPaginas(origen, [&](std::int64_t n) {
                vistas.push_back(n);
                return true;
            })) << c.name;
            // The callback gets the page number in the destination, which already had one page, so
            // the two pages moved report 2 and 3.
            EXPECT_EQ(vistas, (std::vector<std::int64_t>{2, 3})) << c.name;
            EXPECT_EQ(origen.TotalPaginas(), 0) << c.name;
            EXPECT_EQ(destino.TotalPaginas(), 3) << c.name;
            // One record of its own plus the 2 and 3 moved in.
            EXPECT_EQ(destino.TotalObjetos(), 6) << c.name;
            EXPECT_EQ(destino.IsPageSpooling(), c.origenSpools || c.destinoSpools) << c.name;
            EXPECT_EQ(J(destino.GetPagina(2)), J(Hash{{"objetos", Lines(2)}})) << c.name;
            EXPECT_EQ(J(destino.GetPagina(3)), J(segunda)) << c.name;
            // The files now belong to the destination: ending origen leaves them.
            origen.End();
            EXPECT_EQ(J(destino.GetPagina(3)), J(segunda)) << c.name;
            EXPECT_FALSE(destino.HasPageSpoolError()) << c.name;
            // A stored page turns spooling on in the destination, and the page it held in memory
            // is then stored as well. That makes three files whenever either document was
            // spooling.
            EXPECT_EQ(SpoolFiles().size(), destino.IsPageSpooling() ? 3u : 0u) << c.name;
        }
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(TDocumentoRenderizableTest, AMoveStoppedByItsCallerLeavesTheRestWithOrigen) {
    TDocumentoRenderizable destino, origen;
    for (int i = 1; i <= 4; ++i) origen.AddPagina(Lines(i));
    // The callback runs once the page has moved: it accepts page 1 and refuses page 2, which has
    // already changed sides. Two pages stay in destino, and what was page 3 becomes the first of
    // origen.
    EXPECT_FALSE(destino.AnexarPaginas(origen, [](std::int64_t n) { return n < 2; }));
    EXPECT_EQ(destino.TotalPaginas(), 2);
    ASSERT_EQ(origen.TotalPaginas(), 2);
    EXPECT_EQ(J(origen.GetPagina(1)), J(Hash{{"objetos", Lines(3)}}));
}

TEST_F(TDocumentoRenderizableTest, TruncatingDropsTheLaterPagesWithTheirFiles) {
    for (const bool spool : {false, true}) {
        TDocumentoRenderizable doc;
        for (int i = 1; i <= 4; ++i) doc.AddPagina(Lines(i));
        if (spool) doc.EnablePageSpooling();
        // The pages hold 1, 2, 3 and 4 records. Keeping two leaves 1 + 2 = 3, and the files of the
        // pages dropped go with them.
        doc.TruncarPaginas(2);
        EXPECT_EQ(doc.TotalPaginas(), 2) << spool;
        EXPECT_EQ(doc.TotalObjetos(), 3) << spool;
        EXPECT_EQ(J(doc.GetPagina(2)), J(Hash{{"objetos", Lines(2)}})) << spool;
        EXPECT_EQ(SpoolFiles().size(), spool ? 2u : 0u) << spool;
        doc.TruncarPaginas(5);  // nothing beyond the end
        EXPECT_EQ(doc.TotalPaginas(), 2) << spool;
    }
}

TEST_F(TDocumentoRenderizableTest, InsertedPagesLandAfterTheirPage) {
    for (const bool spool : {false, true}) {
        TDocumentoRenderizable doc;
        for (int i = 1; i <= 3; ++i) doc.AddPagina(Array{Hash{{"texto", "p" + std::to_string(i)}}});
        if (spool) doc.EnablePageSpooling();
        const auto pagina = [](const char* t) { return Array{Hash{{"texto", t}}}; };
        // Positions refer to the pages as they were before the call, with 0 meaning ahead of the
        // first. The earlier insertions therefore do not shift the 3, and two pages for the same
        // position keep the order given.
        doc.InsertarPaginas({{0, pagina("a0")}, {1, pagina("a1")}, {1, pagina("b1")}, {3, pagina("a3")}});
        std::string textos;
        for (std::int64_t i = 1; i <= doc.TotalPaginas(); ++i) {
            // Joins the text of the first record of each page, so a single comparison shows the
            // order of the whole document.
            textos += ValueToText((*doc.GetPagina(i).Get("objetos").ArrayPtr())[0].AsHash().Get("texto")) + " ";
        }
        EXPECT_EQ(textos, "a0 p1 a1 b1 p2 p3 a3 ") << spool;
        EXPECT_EQ(doc.TotalObjetos(), 7) << spool;
        EXPECT_EQ(SpoolFiles().size(), spool ? 7u : 0u);
    }
}

// ---- replacing pages ----

TEST_F(TDocumentoRenderizableTest, ReplacingASpooledPageRewritesItsFileAndDropsPatches) {
    struct Case {
        const char* name;
        bool setPagina;
        std::int64_t total;
    };
    // Page 2 goes from 3 records to 4. SetPagina adjusts the total, 5 - 3 + 4 = 6, while
    // ActualizarContenidoPagina replaces the content and leaves the total at 5.
    const Case cases[] = {{"SetPagina", true, 6}, {"ActualizarContenidoPagina", false, 5}};
    for (const Case& c : cases) {
        TDocumentoRenderizable doc;
        doc.AddPagina(Lines(2));
        doc.AddPagina(Lines(3));
        doc.EnablePageSpooling();
        const std::string path = PageFile(doc, 2);
        // These patches were made for the old content. If they outlived the replacement, "old"
        // would appear over "n1" when the page is next loaded.
        ASSERT_TRUE(doc.SetParchesTextoPagina(2, Array{Hash{{"nIndex", 1}, {"uTexto", "old"}}}));

        const Hash page{
            {"objetos", P(R"([{"texto":"n1"},{"texto":"n2"},{"texto":"n3"},{"texto":"n4"}])")}};
        const bool ok =
            c.setPagina ? doc.SetPagina(2, page) : doc.ActualizarContenidoPagina(2, page);
        EXPECT_TRUE(ok) << c.name;
        // The same path shows that the existing file was rewritten, so no second file is left for
        // the page.
        EXPECT_EQ(PageFile(doc, 2), path) << c.name;
        EXPECT_FALSE(doc.aPaginas[1].AsHash().Has("__qvTextPatches")) << c.name;
        EXPECT_VALUE_EQ(doc.GetPagina(2), page) << c.name;
        EXPECT_EQ(doc.TotalObjetos(), c.total) << c.name;
        EXPECT_EQ(SpoolFiles().size(), 2u) << c.name;
        EXPECT_FALSE(doc.HasPageSpoolError()) << c.name;
    }
}

TEST_F(TDocumentoRenderizableTest, ReplacingAnInMemoryPageStoresThePageItself) {
    for (const bool setPagina : {true, false}) {
        TDocumentoRenderizable doc;
        doc.AddPagina(Lines(2));
        // The extra key shows that the page record is kept as given, and not rebuilt from its
        // "objetos" alone.
        const Hash page{{"objetos", Lines(5)}, {"extra", 1}};
        EXPECT_TRUE(setPagina ? doc.SetPagina(1, page) : doc.ActualizarContenidoPagina(1, page));
        EXPECT_TRUE(doc.GetPagina(1).SameAs(page));
        EXPECT_EQ(doc.TotalObjetos(), setPagina ? 5 : 2);
        // A page without an "objetos" array counts as empty.
        EXPECT_TRUE(doc.SetPagina(1, Hash{{"objetos", "x"}}));
        // SetPagina takes off the records the current page holds and adds those of the new one. In
        // the first pass that is 5 - 5 + 0 = 0. In the second the total was still 2 although the
        // page held 5, so 2 - 5 + 0 = -3.
        EXPECT_EQ(doc.TotalObjetos(), setPagina ? 0 : -3);
    }
}

TEST_F(TDocumentoRenderizableTest, ReplacingWithBadArgumentsChangesNothing) {
    const Value page = Hash{{"objetos", Lines(1)}};
    // Page numbers follow the same rule as for reading, so 2.5 is outside a document of two pages.
    // The new page must be a hash: a bare array of records is refused too.
    const std::pair<Value, Value> cases[] = {
        {0, page},   {3, page},       {-1, page},   {Value::Num(2.5, 1), page},
        {"1", page}, {Value(), page}, {1, Value()}, {1, Lines(1)},
        {1, "page"},
    };
    for (const bool spooled : {false, true}) {
        TDocumentoRenderizable doc;
        doc.AddPagina(Lines(2));
        doc.AddPagina(Lines(3));
        if (spooled) doc.EnablePageSpooling();
        // aPaginas is compared directly, so in the spooled pass this covers the stubs and their
        // file names as well as the page count.
        const std::string before = J(doc.aPaginas);
        for (const auto& [n, p] : cases) {
            EXPECT_FALSE(doc.SetPagina(n, p)) << J(n) << " " << J(p);
            EXPECT_FALSE(doc.ActualizarContenidoPagina(n, p)) << J(n) << " " << J(p);
        }
        EXPECT_EQ(J(doc.aPaginas), before);
        EXPECT_EQ(doc.TotalObjetos(), 5);
    }
}

// ---- spool failures ----

TEST_F(TDocumentoRenderizableTest, DamagedPageFilesReadAsEmptyPagesWithTheLoadError) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the damage functions capture nothing and get
        // the path as their argument.
        void (*damage)(const std::string& path);
    };
    const Case cases[] = {
        {"flipped byte",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             // One bit changes in the middle and the length stays the same, so the size of the
             // file cannot give the damage away.
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x20);
             WriteWholeFile(p, b);
         }},
        {"truncated",
         [](const std::string& p) {
             const std::string b = ReadBytes(p);
             WriteWholeFile(p, b.substr(0, b.size() - 5));
         }},
        {"extended", [](const std::string& p) { WriteWholeFile(p, ReadBytes(p) + "x"); }},
        {"emptied", [](const std::string& p) { WriteWholeFile(p, ""); }},
        {"not a page",
         [](const std::string& p) { WriteWholeFile(p, SerializeValue(Value("texto"))); }},
        {"objetos not an array",
         [](const std::string& p) {
             // The bytes are a well-formed serialized hash, so only a check of the page's own
             // shape can refuse it.
             WriteWholeFile(p, SerializeValue(Hash{{"objetos", "x"}}));
         }},
        {"JSON instead", [](const std::string& p) { WriteWholeFile(p, R"({"objetos":[]})"); }},
        {"deleted", [](const std::string& p) { DeleteFile(p); }},
        {"replaced by a directory",
         [](const std::string& p) {
             // A directory now stands where the file was, so the path exists but cannot be read as
             // a page. It is removed by the rmdir at the end of the loop, which simply fails in
             // the cases where no directory is there.
             DeleteFile(p);
             ::mkdir(p.c_str(), 0700);
         }},
    };
    for (const Case& c : cases) {
        TDocumentoRenderizable doc;
        doc.AddPagina(Records(1, 3));
        doc.AddPagina(Records(2, 2));
        doc.EnablePageSpooling();
        const std::string path = PageFile(doc, 1);
        c.damage(path);

        // The caller gets an empty page in place of damaged content, so the spool error is the
        // only sign that something was lost.
        EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[]})") << c.name;
        EXPECT_TRUE(doc.HasPageSpoolError()) << c.name;
        EXPECT_EQ(doc.GetPageSpoolError(), kLoadError) << c.name;
        // The other pages are unharmed, and the error stays until the document resets.
        EXPECT_VALUE_EQ(doc.GetPagina(2), (Hash{{"objetos", Records(2, 2)}})) << c.name;
        EXPECT_EQ(doc.GetPageSpoolError(), kLoadError) << c.name;
        const Array pages = doc.GetPaginas();
        EXPECT_EQ(J(pages[0]), R"({"objetos":[]})") << c.name;
        EXPECT_EQ(pages.size(), 2u);
        doc.End();
        EXPECT_FALSE(doc.HasPageSpoolError()) << c.name;
        ::rmdir(path.c_str());
    }
}

TEST_F(TDocumentoRenderizableTest, ReplacingAPageWhoseFileVanishedUsesANewFile) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Lines(2));
    doc.EnablePageSpooling();
    const std::string old = PageFile(doc, 1);
    DeleteFile(old);
    EXPECT_TRUE(doc.SetPagina(1, Hash{{"objetos", Lines(4)}}));
    // The old page could not be read to be counted.
    EXPECT_EQ(doc.GetPageSpoolError(), kLoadError);
    // The 2 records of the lost page could not be counted and so were not taken off: 2 + 4 = 6.
    EXPECT_EQ(doc.TotalObjetos(), 6);
    EXPECT_NE(PageFile(doc, 1), old);
    EXPECT_FALSE(FileExists(old));
    EXPECT_EQ(
        J(doc.GetPagina(1)),
        R"({"objetos":[{"tipo":"linea"},{"tipo":"linea"},{"tipo":"linea"},{"tipo":"linea"}]})");
    EXPECT_EQ(SpoolFiles().size(), 1u);
}

TEST_F(TDocumentoRenderizableTest, AnUnwritableTempDirectoryKeepsPagesInMemoryWithTheSaveError) {
    const std::string unwritable = UnwritableDirectory();
    // Some accounts, such as root, can write nearly everywhere. Without a directory that refuses
    // files there is no failure to test, so the test is skipped.
    if (unwritable.empty()) GTEST_SKIP() << "no directory refuses new files here";

    TDocumentoRenderizable doc;
    doc.AddPagina(Records(1, 2));
    // The directory changes only around these two steps, so one page fails when spooling is
    // enabled and the other when it is added.
    UseTmpdir(unwritable);
    doc.EnablePageSpooling();
    doc.AddPagina(Records(2, 1));
    UseTmpdir(dir_);

    // A failed write does not turn spooling off. Both pages stay whole in memory, and the document
    // goes on trying to store those that follow.
    EXPECT_TRUE(doc.IsPageSpooling());
    EXPECT_EQ(doc.GetPageSpoolError(), kSaveError);
    EXPECT_EQ(StoredCount(doc), 0u);
    EXPECT_VALUE_EQ(doc.GetPagina(1), (Hash{{"objetos", Records(1, 2)}}));
    EXPECT_VALUE_EQ(doc.GetPagina(2), (Hash{{"objetos", Records(2, 1)}}));
    EXPECT_EQ(doc.TotalObjetos(), 3);
    // In-memory pages of a spooling document take no patches.
    EXPECT_FALSE(doc.SetParchesTextoPagina(1, Array()));

    // Later pages are still tried on disk; the error stays.
    doc.AddPagina(Records(3, 1));
    EXPECT_TRUE(doc.SetPagina(1, Hash{{"objetos", Records(4, 1)}}));
    // Page 3 was stored as it was added and page 1 when it was replaced. Page 2 has not been
    // touched since its write failed, so it is still in memory.
    EXPECT_EQ(StoredCount(doc), 2u);
    EXPECT_VALUE_EQ(doc.GetPagina(1), (Hash{{"objetos", Records(4, 1)}}));
    EXPECT_VALUE_EQ(doc.GetPagina(3), (Hash{{"objetos", Records(3, 1)}}));
    EXPECT_EQ(doc.GetPageSpoolError(), kSaveError);
    EXPECT_EQ(doc.TotalObjetos(), 3);
}

TEST_F(TDocumentoRenderizableTest, AFailedWriteRemovesTheFileAndKeepsThePage) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Lines(1));
    doc.EnablePageSpooling();
    const std::string first = PageFile(doc, 1);
    const Hash big{{"objetos", Records(1, 20)}};
    {
        // The limit holds only inside this block, so the checks that follow run without it.
        FileSizeLimit full(64);
        doc.AddPagina(Records(2, 20));  // a new file that cannot be filled
        doc.SetPagina(1, big);          // the rewrite of an existing file
    }
    EXPECT_EQ(doc.GetPageSpoolError(), kSaveError);
    EXPECT_EQ(StoredCount(doc), 0u);
    EXPECT_FALSE(FileExists(first));
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
    // The rewrite failed, so the new page is held in memory as the caller's own record. The old
    // file is gone, since its content belonged to the page that was replaced.
    EXPECT_TRUE(doc.GetPagina(1).SameAs(big));
    EXPECT_VALUE_EQ(doc.GetPagina(2), (Hash{{"objetos", Records(2, 20)}}));
    // The single line of page 1 gave way to 20 records, and page 2 has another 20.
    EXPECT_EQ(doc.TotalObjetos(), 40);
}

// Reading for drawing tells a page that cannot be read back from one kept in memory after
// an earlier failed write: the sticky spool error does not make every page unreadable.
TEST_F(TDocumentoRenderizableTest, ReadingForDrawingFailsOnlyForItsOwnPage) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Records(1, 1));
    doc.EnablePageSpooling();
    {
        FileSizeLimit full(64);
        doc.AddPagina(Records(2, 20));  // kept in memory
    }
    doc.AddPagina(Records(3, 1));
    ASSERT_EQ(doc.GetPageSpoolError(), kSaveError);
    // Starting with some text shows that a good read clears the message and does not just leave it
    // untouched.
    std::string error = "x";
    for (int n = 1; n <= 3; ++n) {
        EXPECT_VALUE_EQ(doc.LeerPagina(n, error), (Hash{{"objetos", Records(n, n == 2 ? 20 : 1)}}));
        EXPECT_EQ(error, "") << n;
    }
    // Only page 3 loses its file, so the error must name the failure to read back, even though the
    // document already carries a save error.
    DeleteFile(PageFile(doc, 3));
    EXPECT_VALUE_EQ(doc.LeerPagina(3, error), (Hash{{"objetos", Array()}}));
    EXPECT_EQ(error, TDocumentoRenderizable::kErrorRecuperar);
    doc.LeerPagina(4, error);
    EXPECT_EQ(error, "Pagina 4 fuera del documento");
}

// Pages moved in from a run are written on the writer's thread: they read back whole, and a
// write that fails leaves the page in memory, with the error, once the write is collected.
TEST_F(TDocumentoRenderizableTest, MovedInPagesAreWrittenBehindTheCaller) {
    TDocumentoRenderizable destino;
    destino.EnablePageSpooling();
    TDocumentoRenderizable origen;
    origen.AddPagina(Records(1, 5));
    origen.AddPagina(Records(2, 5));
    EXPECT_TRUE(destino.AnexarPaginas(origen));
    // The stubs are in place as soon as the move returns, so a page counts as stored even if its
    // write has not been collected yet.
    EXPECT_EQ(StoredCount(destino), 2u);
    EXPECT_VALUE_EQ(destino.GetPagina(1), (Hash{{"objetos", Records(1, 5)}}));
    EXPECT_VALUE_EQ(destino.GetPagina(2), (Hash{{"objetos", Records(2, 5)}}));

    TDocumentoRenderizable otro;
    otro.AddPagina(Records(3, 20));
    {
        FileSizeLimit full(64);
        destino.AnexarPaginas(otro);
        // The write happens on another thread, so it must be collected while the limit is still in
        // force. Leaving the block earlier could let the write succeed and the test would prove
        // nothing.
        destino.Sincronizar();
    }
    EXPECT_EQ(destino.GetPageSpoolError(), kSaveError);
    // The stub of the failed page has been replaced by the page itself, which leaves only the
    // first two stored.
    EXPECT_EQ(StoredCount(destino), 2u);
    EXPECT_VALUE_EQ(destino.GetPagina(3), (Hash{{"objetos", Records(3, 20)}}));
    EXPECT_EQ(SpoolFiles().size(), 2u);
    EXPECT_EQ(destino.TotalObjetos(), 30);
}

TEST_F(TDocumentoRenderizableTest, AMissingTmpdirFallsBackToTheSystemDirectory) {
    TDocumentoRenderizable doc;
    doc.AddPagina(Lines(1));
    // TMPDIR names a directory that does not exist only while the page is stored. The path is
    // fixed in the stub by then, so later reads do not depend on the variable.
    UseTmpdir(dir_ + "/missing");
    doc.EnablePageSpooling();
    UseTmpdir(dir_);
    const std::string path = PageFile(doc, 1);
    EXPECT_TRUE(path.starts_with("/tmp/qvd_ir_")) << path;
    EXPECT_FALSE(doc.HasPageSpoolError());
    EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[{"tipo":"linea"}]})");
    doc.End();
    EXPECT_FALSE(FileExists(path));
}

// A hash that merely looks like a stub is a page record: its file is never read,
// rewritten or deleted.
TEST_F(TDocumentoRenderizableTest, AForeignFileNamedByAPageIsLeftAlone) {
    const std::string outside = dir_ + "/outside.txt";
    ASSERT_TRUE(WriteWholeFile(outside, "keep"));
    // It carries the same key a stub uses, next to an "objetos" array, so a document that went by
    // the key alone would treat the outside file as its own.
    const Hash forged{{"__qvPageFile", outside}, {"objetos", Array()}};
    {
        TDocumentoRenderizable doc;
        doc.AddPagina(Lines(1));
        EXPECT_TRUE(doc.SetPagina(1, forged));
        EXPECT_TRUE(doc.GetPagina(1).SameAs(forged));
        doc.EnablePageSpooling();
        // Spooling must write the record to a file of the document's own. The record comes back
        // with its "__qvPageFile" key intact, as ordinary data.
        EXPECT_NE(PageFile(doc, 1), outside);
        EXPECT_EQ(J(doc.GetPagina(1)), J(forged));
        EXPECT_TRUE(doc.SetPagina(1, Hash{{"objetos", Lines(2)}}));
        // aPaginas can be changed from outside, so the lookalike gets in here without passing
        // through AddPagina or SetPagina.
        doc.aPaginas.Add(forged);
        EXPECT_TRUE(doc.ActualizarContenidoPagina(2, Hash{{"objetos", Lines(3)}}));
        EXPECT_FALSE(doc.HasPageSpoolError());
        // The lookalike is present once when End drops the pages and again when the destructor
        // runs, the two moments at which the document deletes files.
        doc.aPaginas.Add(forged);
        doc.End();
        doc.aPaginas.Add(forged);
    }
    EXPECT_EQ(ReadBytes(outside), "keep");
}

// ---- release ----

TEST_F(TDocumentoRenderizableTest, EveryWayOfDroppingPagesRemovesTheirFiles) {
    const std::pair<const char*, void (*)(std::unique_ptr<TDocumentoRenderizable>&)> cases[] = {
        {"End", [](std::unique_ptr<TDocumentoRenderizable>& d) { d->End(); }},
        {"destructor", [](std::unique_ptr<TDocumentoRenderizable>& d) { d.reset(); }},
        {"Init", [](std::unique_ptr<TDocumentoRenderizable>& d) { d->Init(1, 1); }},
        {"Create", [](std::unique_ptr<TDocumentoRenderizable>& d) { d->Create(); }},
    };
    for (const auto& [name, drop] : cases) {
        auto doc = std::make_unique<TDocumentoRenderizable>(210, 297);
        // With a limit of 2 and one record per page, the second page starts spooling, so all four
        // pages are on disk before they are dropped.
        doc->SetAutoPageSpooling(2);
        for (int p = 1; p <= 4; ++p) doc->AddPagina(Records(p, 1));
        // Replacing a page must not leave a file behind that the cleanup no longer knows of, so
        // there are still four.
        doc->SetPagina(2, Hash{{"objetos", Lines(1)}});
        ASSERT_EQ(SpoolFiles().size(), 4u) << name;
        drop(doc);
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << name;
        // In the destructor case there is no document left to ask, and the list of files is the
        // only check.
        if (doc) {
            EXPECT_EQ(doc->TotalPaginas(), 0) << name;
            EXPECT_EQ(doc->TotalObjetos(), 0) << name;
            EXPECT_FALSE(doc->IsPageSpooling()) << name;
        }
    }
}

TEST_F(TDocumentoRenderizableTest, EndResetsEverythingAndLeavesAWorkingDocument) {
    TDocumentoRenderizable doc(210, 297);
    doc.SetPaperHeightMode("content").SetAutoPageSpooling(1).SetDataTables(
        Array{Hash{{"cId", "t"}}});
    doc.AddPagina(Lines(2));
    // Removing the file and then reading the page is what raises the spool error, so that End has
    // one to clear.
    DeleteFile(PageFile(doc, 1));
    doc.GetPagina(1);
    ASSERT_TRUE(doc.HasPageSpoolError());

    doc.End();
    EXPECT_EQ(J(doc.aPaginas), "[]");
    EXPECT_EQ(NumberText(doc.nAncho), "0");
    EXPECT_EQ(NumberText(doc.nAlto), "0");
    EXPECT_EQ(doc.cPaperHeightMode, "fixed");
    EXPECT_FALSE(doc.IsPageSpooling());
    EXPECT_EQ(doc.TotalObjetos(), 0);
    EXPECT_EQ(doc.nAutoSpoolObjectLimit, 0);
    EXPECT_EQ(doc.GetPageSpoolError(), "");
    EXPECT_EQ(J(doc.GetDataTables()), "[]");

    // After End the old page number is out of range, so it reads as an empty page and not as an
    // error.
    EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[]})");
    doc.AddPagina(Lines(1));
    // End also cleared the automatic limit, so adding the page did not spool it and spooling has
    // to be asked for again.
    doc.EnablePageSpooling();
    EXPECT_EQ(StoredCount(doc), 1u);
    EXPECT_EQ(J(doc.GetPagina(1)), R"({"objetos":[{"tipo":"linea"}]})");
    doc.End();
}

TEST_F(TDocumentoRenderizableTest, CreateResetsPagesButKeepsSizeModeAndLimit) {
    TDocumentoRenderizable doc(210, 297);
    // Create drops what belongs to one run, that is the pages, the spooling state and the data
    // tables, and keeps the settings made here: size, mode and limit. End clears those too.
    doc.SetPaperHeightMode("content").SetAutoPageSpooling(1).SetDataTables(Array{1});
    doc.AddPagina(Lines(2));
    ASSERT_TRUE(doc.IsPageSpooling());
    doc.Create();
    EXPECT_EQ(doc.TotalPaginas(), 0);
    EXPECT_EQ(doc.TotalObjetos(), 0);
    EXPECT_FALSE(doc.IsPageSpooling());
    EXPECT_EQ(J(doc.GetDataTables()), "[]");
    EXPECT_EQ(NumberText(doc.nAncho), "210");
    EXPECT_EQ(doc.cPaperHeightMode, "content");
    EXPECT_EQ(doc.nAutoSpoolObjectLimit, 1);
}

// ---- data tables ----

TEST_F(TDocumentoRenderizableTest, DataTablesAreFoundByTheirExactId) {
    TDocumentoRenderizable doc;
    const Value tables = P(R"([
        "not a hash",
        {"cName": "no id"},
        {"cId": "Tabla1", "cName": "first"},
        {"cId": "tabla1", "cName": "lower"},
        {"cId": "Tabla1", "cName": "second"},
        {"cId": 7, "cName": "number"}
    ])");
    EXPECT_EQ(&doc.SetDataTables(tables), &doc);
    EXPECT_TRUE(doc.GetDataTables().SameAs(tables.AsArray()));
    // The id must match in kind as well as in value: 7 finds the number and "7" finds nothing.
    // Case and trailing blanks count, and of two tables with the same id the first is returned.
    // Nil does not match the table that has no id.
    const std::pair<Value, std::string> cases[] = {
        {"Tabla1", R"({"cId":"Tabla1","cName":"first"})"},
        {"tabla1", R"({"cId":"tabla1","cName":"lower"})"},
        {7, R"({"cId":7,"cName":"number"})"},
        {"TABLA1", "null"},
        {"Tabla1 ", "null"},
        {"7", "null"},
        {Value(), "null"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(J(doc.GetDataTable(id)), expected) << J(id);

    // A value that is not an array empties the list, so the tables set before can no longer be
    // found.
    doc.SetDataTables("x");
    EXPECT_EQ(J(doc.GetDataTables()), "[]");
    EXPECT_EQ(J(doc.GetDataTable("Tabla1")), "null");
}

}  // namespace
}  // namespace qv
