#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/Sha256.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::TempDir;
using testing_tools::RunQvreport;

const std::string kInvoices = std::string(QV_SOURCE_DIR) + "/examples/invoices/";

std::vector<Hash> Indice(const std::string& dir) {
    std::string texto;
    ReadWholeFile(dir + "/index.jsonl", texto);
    return testing_tools::JsonLines(texto);
}

std::string Orden(const std::string& args) {
    return "run '" + kInvoices + "template.json' -d '" + kInvoices + "data.json' " + args;
}

TEST(QvreportBurst, EachDocumentIsAFileListedWithItsDigestAndShardsMakeTheSameSet) {
    TempDir dir;
    const auto r = RunQvreport(Orden("--burst '" + dir / "all" + "'"));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, "qvreport: --burst: 3 documents written to " + dir / "all" + "\n");
    const std::vector<Hash> todos = Indice(dir / "all");
    ASSERT_EQ(todos.size(), 3u);
    std::set<std::string> unica;
    for (const Hash& h : todos) {
        const std::string fichero(h.Get("cFichero").AsStringView());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(dir / "all/" + fichero, bytes)) << fichero;
        EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
        EXPECT_EQ(JsonWrite(h.Get("nBytes")), std::to_string(bytes.size()));
        EXPECT_EQ(std::string(h.Get("cSha256").AsStringView()), Sha256::Of(bytes));
        unica.insert(fichero + " " + std::string(h.Get("cSha256").AsStringView()));
    }
    EXPECT_EQ(JsonWrite(todos[0].Get("cFichero")), R"("2026-001.pdf")");
    EXPECT_EQ(JsonWrite(todos[1].Get("nPrimerRegistro")), "13");

    // Three shards, each run on its own as on three machines, make the same files.
    std::set<std::string> partes;
    for (int k = 0; k < 3; ++k) {
        const std::string d = dir / ("s" + std::to_string(k));
        ASSERT_EQ(RunQvreport(Orden("--burst '" + d + "' --shard " + std::to_string(k) + "/3")).code, 0);
        for (const Hash& h : Indice(d))
            partes.insert(std::string(h.Get("cFichero").AsStringView()) + " " + std::string(h.Get("cSha256").AsStringView()));
    }
    EXPECT_EQ(partes, unica);
}

TEST(QvreportBurst, NamesAreSafeForFilesAndNeverOverwriteEachOther) {
    TempDir dir;
    const struct {
        const char* formula;
        std::vector<std::string> ficheros;
    } casos[] = {
        {"'../a/b: ' + Left(LINEAS.FACTURA, 4)", {"_a_b__2026.pdf", "_a_b__2026-2.pdf", "_a_b__2026-3.pdf"}},
        {"''", {"documento.pdf", "documento-2.pdf", "documento-3.pdf"}},
        {"Right(LINEAS.FACTURA, 3)", {"001.pdf", "002.pdf", "003.pdf"}},
    };
    int i = 0;
    for (const auto& c : casos) {
        const std::string d = dir / std::to_string(i++);
        const auto r = RunQvreport(Orden("--burst '" + d + "' --burst-name \"" + c.formula + "\""));
        ASSERT_EQ(r.code, 0) << r.text;
        std::vector<std::string> ficheros;
        for (const Hash& h : Indice(d)) ficheros.emplace_back(h.Get("cFichero").AsStringView());
        EXPECT_EQ(ficheros, c.ficheros) << c.formula;
        for (const std::string& f : ficheros) EXPECT_TRUE(std::filesystem::exists(d + "/" + f)) << f;
    }
}

TEST(QvreportBurst, WhatCannotBeBurstIsRefusedWithAReason) {
    TempDir dir;
    const struct {
        std::string args;
        std::string mensaje;
    } casos[] = {
        {Orden("--burst '" + dir / "x" + "' -o out.pdf"),
         "qvreport: --burst writes one file per document into its directory: -o is not used with it\n"},
        {Orden("--burst '" + dir / "x" + "' --format png"),
         "qvreport: --burst writes one file per document into its directory: its --format is pdf or json\n"},
        {Orden("--shard 3/3 -o '" + dir / "x.json" + "'"),
         "qvreport: --shard 3/3: give K/N with 0 <= K < N (0/4 is the first of four)\n"},
        {Orden("--shard 1 -o '" + dir / "x.json" + "'"), "qvreport: --shard 1: give K/N with 0 <= K < N (0/4 is the first of four)\n"},
        {Orden("--no-break --burst '" + dir / "x" + "'"),
         "qvreport: --burst needs logical documents: the template's break (hLogicalDocumentBreak) or --break GROUP:FIELD\n"},
    };
    for (const auto& c : casos) {
        const auto r = RunQvreport(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.text, c.mensaje) << c.args;
    }
    // A shard without --burst is one document of only its invoices.
    const auto r = RunQvreport(Orden("--shard 2/3 -o '" + dir / "s.json" + "'"));
    ASSERT_EQ(r.code, 0) << r.text;
    std::string json;
    ReadWholeFile(dir / "s.json", json);
    const std::string paginas = JsonWrite(JsonRead(json).value.AsHash().Get("aPaginas"));
    EXPECT_NE(paginas.find("2026-003"), std::string::npos);
    EXPECT_EQ(paginas.find("2026-001"), std::string::npos);
}

}  // namespace
}  // namespace qv
