#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "tests/tools/SpoolDirTest.h"
#include "tools/qvreport/DocumentJson.h"

namespace qv {
namespace {

class JsonDocument : public test::SpoolDirTest {};

// A page of table rows: records of one kind, a few values apart, and a record of
// another kind between them.
Array Rows(int page, int rows) {
    Array objetos;
    for (int i = 0; i < rows; ++i) {
        objetos.Add(Hash{{"id", "fila_" + std::to_string(page) + "_" + std::to_string(i)},
                         {"tipo", "texto"},
                         {"texto", i % 3 == 0 ? "igual" : "fila " + std::to_string(i)},
                         {"x", Value::Num(10.5, 2)},
                         {"y", Value::Num(20 + 5.25 * i, 2)}});
        if (i == 2) objetos.Add(Hash{{"id", "linea"}, {"tipo", "linea"}, {"x", 1}, {"y", 2}, {"grosor", 0.1}});
    }
    return objetos;
}

// Pages go to the threads a few at a time: every count of pages around those batches,
// with one worker and with several, spooled or in memory, gives the whole hash's text.
TEST_F(JsonDocument, EveryCountOfPagesAndWorkersWritesTheWholeHash) {
    for (const bool spool : {false, true}) {
        for (const int pages : {0, 1, 3, 4, 5, 9}) {
            TDocumentoRenderizable doc(Value::Num(210, 0), Value::Int(297));
            if (spool) doc.EnablePageSpooling();
            for (int p = 0; p < pages; ++p) doc.AddPagina(Rows(p, p % 2 ? 7 : 0));
            doc.SetDataTables(JsonRead(R"([{"cId":"t","aFilas":[["a",1.25]]}])").value);
            const Value whole(qvreport::DocumentHash(doc));
            for (const int workers : {1, 2, 3, 8}) {
                for (const bool pretty : {false, true}) {
                    std::ostringstream out;
                    qvreport::WriteDocumentJson(out, doc, pretty, workers);
                    EXPECT_EQ(out.str(), JsonWrite(whole, pretty) + "\n")
                        << pages << " pages, " << workers << " workers" << (spool ? ", spooled" : "")
                        << (pretty ? ", pretty" : "");
                }
            }
        }
    }
}

// The texts patched into a spooled page when it loads land on their records only, the
// first record of a kind included (the others of its kind are read back from it).
TEST_F(JsonDocument, PatchedTextsChangeTheirRecordsOnly) {
    for (const int record : {1, 2, 4, 7}) {
        TDocumentoRenderizable doc(Value::Num(210, 0), Value::Int(297));
        doc.EnablePageSpooling();
        const Array rows = Rows(0, 6);
        doc.AddPagina(rows);
        const Array patches{Hash{{"nIndex", record}, {"uTexto", "Pagina 1 de 1"}}};
        ASSERT_TRUE(doc.SetParchesTextoPagina(Value::Int(1), Value(patches)));
        Array expected;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Hash r = rows[i].AsHash().Clone();
            if (static_cast<int>(i) + 1 == record) r.Set("texto", "Pagina 1 de 1");
            expected.Add(r);
        }
        const Hash whole{{"nAncho", doc.nAncho},
                         {"nAlto", doc.nAlto},
                         {"cPaperHeightMode", doc.cPaperHeightMode},
                         {"aPaginas", Array{Hash{{"objetos", expected}}}},
                         {"aDataTables", Array()}};
        for (const int workers : {1, 2}) {
            std::ostringstream out;
            qvreport::WriteDocumentJson(out, doc, false, workers);
            EXPECT_EQ(out.str(), JsonWrite(Value(whole)) + "\n") << "record " << record << ", " << workers << " workers";
        }
    }
}

// A page whose file cannot be read back is written empty and leaves the document's error,
// as GetPagina does, however many threads decode the pages; the others are whole.
TEST_F(JsonDocument, APageThatCannotBeReadBackIsEmptyAndTheDocumentSaysSo) {
    for (const int workers : {1, 2, 3}) {
        TDocumentoRenderizable doc(Value::Num(210, 0), Value::Int(297));
        doc.EnablePageSpooling();
        for (int p = 0; p < 6; ++p) doc.AddPagina(Rows(p, 4));
        doc.Sincronizar();
        const std::string path(doc.aPaginas[2].AsHash().Get("__qvPageFile").AsStringView());
        ASSERT_EQ(std::remove(path.c_str()), 0);
        Array paginas;
        for (int p = 0; p < 6; ++p) paginas.Add(Hash{{"objetos", p == 2 ? Array() : Rows(p, 4)}});
        const Hash whole{{"nAncho", doc.nAncho},
                         {"nAlto", doc.nAlto},
                         {"cPaperHeightMode", doc.cPaperHeightMode},
                         {"aPaginas", paginas},
                         {"aDataTables", Array()}};
        std::ostringstream out;
        qvreport::WriteDocumentJson(out, doc, false, workers);
        EXPECT_EQ(out.str(), JsonWrite(Value(whole)) + "\n") << workers << " workers";
        EXPECT_EQ(doc.GetPageSpoolError(), TDocumentoRenderizable::kErrorRecuperar) << workers << " workers";
    }
}

}  // namespace
}  // namespace qv
