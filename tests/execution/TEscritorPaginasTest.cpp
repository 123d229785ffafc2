#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <thread>

#include "engine/core/FileSystem.h"
#include "engine/core/TRelevo.h"
#include "engine/core/ValueSerializer.h"
#include "engine/execution/TEscritorPaginas.h"
#include "tests/support/ValueAssert.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {
namespace {

using TEscritorPaginasTest = test::SpoolDirTest;

Value Pagina(int n) {
    return Value(Hash{{"objetos", Array{Hash{{"tipo", "texto"}, {"texto", "pagina " + std::to_string(n)}}}}});
}

// Pages go out one at a time: each written file reads back as its page, what `marcar`
// picks comes back with it, and the next page's file is made ready once.
TEST_F(TEscritorPaginasTest, WritesEachPageAndHandsBackWhatItPicked) {
    TEscritorPaginas escritor;
    std::string error;
    for (int n = 1; n <= 3; ++n) {
        const std::string ruta = dir_ + "/p" + std::to_string(n);
        Value pagina = Pagina(n);
        ASSERT_TRUE(escritor.Empezar(pagina, ruta, [](const Value&) { return Array{"marca"}; }, "qvd_ir_", error))
            << error;
        EXPECT_TRUE(pagina.IsNil());  // the writer's now
        Value devuelta;
        std::string escrita;
        Array marcados;
        EXPECT_TRUE(escritor.Esperar(devuelta, escrita, &marcados, &error)) << error;
        EXPECT_EQ(escrita, ruta);
        EXPECT_TRUE(devuelta.IsNil());
        EXPECT_VALUE_EQ(Value(marcados), Value(Array{"marca"}));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(ruta, bytes));
        const DeserializeResult leida = DeserializeValue(bytes);
        ASSERT_TRUE(leida.ok);
        EXPECT_VALUE_EQ(leida.value, Pagina(n));
        DeleteFile(ruta);
    }
    const std::string preparado = escritor.TomarArchivoPreparado();
    EXPECT_FALSE(preparado.empty());
    EXPECT_EQ(escritor.TomarArchivoPreparado(), "");
    DeleteFile(preparado);
}

// A page is refused while the last write is still to be collected, and stays the
// caller's: no write's result is dropped.
TEST_F(TEscritorPaginasTest, ASecondPageWaitsForTheFirstResult) {
    TEscritorPaginas escritor;
    std::string error;
    Value primera = Pagina(1), segunda = Pagina(2);
    ASSERT_TRUE(escritor.Empezar(primera, dir_ + "/a", nullptr, "", error));
    EXPECT_FALSE(escritor.Empezar(segunda, dir_ + "/b", nullptr, "", error));
    EXPECT_EQ(error, "a result is still to be taken");
    EXPECT_VALUE_EQ(segunda, Pagina(2));
    Value p;
    std::string ruta;
    EXPECT_TRUE(escritor.Esperar(p, ruta));
    EXPECT_EQ(ruta, dir_ + "/a");
    EXPECT_TRUE(escritor.Empezar(segunda, dir_ + "/b", nullptr, "", error));
    EXPECT_TRUE(escritor.Esperar(p, ruta));
    EXPECT_FALSE(escritor.Esperar(p, ruta));  // nothing in flight
}

// A page that cannot be written comes back with the reason; so does one whose thread
// cannot start.
TEST_F(TEscritorPaginasTest, PagesThatAreNotWrittenComeBack) {
    TEscritorPaginas escritor;
    std::string error;
    Value pagina = Pagina(1);
    const std::string imposible = dir_ + "/no/existe";
    ASSERT_TRUE(escritor.Empezar(pagina, imposible, nullptr, "qvd_ir_", error));
    Value devuelta;
    std::string ruta;
    EXPECT_FALSE(escritor.Esperar(devuelta, ruta, nullptr, &error));
    EXPECT_EQ(error, "no se pudo escribir " + imposible);
    EXPECT_VALUE_EQ(devuelta, Pagina(1));
    EXPECT_EQ(escritor.TomarArchivoPreparado(), "");  // none made for a failed write

    const ArrancadorHilos antes = Arrancador();
    Arrancador() = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    TEscritorPaginas sinHilo;
    Value otra = Pagina(2);
    const bool empezada = sinHilo.Empezar(otra, dir_ + "/c", nullptr, "", error);
    Arrancador() = antes;
    EXPECT_FALSE(empezada);
    EXPECT_EQ(error, std::make_error_code(std::errc::resource_unavailable_try_again).message());
    EXPECT_VALUE_EQ(otra, Pagina(2));
}

// Destroyed with a write in flight, the writer finishes it (the file is whole) and deletes
// the file it made ready that nobody took.
TEST_F(TEscritorPaginasTest, DestroyedMidWriteItFinishesAndCleansUp) {
    const std::string ruta = dir_ + "/p";
    {
        TEscritorPaginas escritor;
        std::string error;
        Value pagina = Pagina(1);
        ASSERT_TRUE(escritor.Empezar(pagina, ruta, nullptr, "qvd_ir_", error));
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(ruta, bytes));
    EXPECT_TRUE(DeserializeValue(bytes).ok);
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv
