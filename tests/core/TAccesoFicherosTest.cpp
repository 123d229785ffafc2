#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/core/FileSystem.h"
#include "engine/core/TAccesoFicheros.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {
namespace {

using TAccesoFicherosTest = test::SpoolDirTest;

// Paths are judged by where they really lead: "..", links out of a root and a root
// that only shares a prefix with the path do not get in.
TEST_F(TAccesoFicherosTest, OnlyRealPathsBelowARootAreReadable) {
    const std::string raiz = dir_ + "/raiz", vecina = dir_ + "/raiz2";
    ::mkdir(raiz.c_str(), 0700);
    ::mkdir(vecina.c_str(), 0700);
    ::mkdir((raiz + "/sub").c_str(), 0700);
    ASSERT_TRUE(WriteWholeFile(raiz + "/sub/a.txt", "a"));
    ASSERT_TRUE(WriteWholeFile(vecina + "/b.txt", "b"));
    ASSERT_EQ(::symlink((vecina + "/b.txt").c_str(), (raiz + "/enlace.txt").c_str()), 0);
    ASSERT_EQ(::symlink((raiz + "/sub/a.txt").c_str(), (vecina + "/hacia_dentro.txt").c_str()), 0);

    TAccesoFicheros libre;
    EXPECT_FALSE(libre.Restringido());
    EXPECT_TRUE(libre.Permitido(vecina + "/b.txt"));

    TAccesoFicheros acceso;
    EXPECT_FALSE(acceso.AnadirRaiz(raiz + "/sub/a.txt"));  // a file
    EXPECT_FALSE(acceso.AnadirRaiz(dir_ + "/falta"));
    ASSERT_TRUE(acceso.AnadirRaiz(raiz + "/sub/.."));
    ASSERT_EQ(acceso.Raices().size(), 1u);
    EXPECT_EQ(acceso.Raices()[0].find(".."), std::string::npos);
    const struct {
        std::string ruta;
        bool permitido;
    } cases[] = {
        {raiz + "/sub/a.txt", true},
        {raiz + "/sub/../sub/a.txt", true},
        {vecina + "/hacia_dentro.txt", true},  // a link from outside to a file inside
        {raiz + "/sub/../../raiz2/b.txt", false},
        {raiz + "/enlace.txt", false},  // a link from inside to a file outside
        {vecina + "/b.txt", false},     // same prefix, other directory
        {raiz + "/falta.txt", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(acceso.Permitido(c.ruta), c.permitido) << c.ruta;

    TAccesoFicheros todo;
    ASSERT_TRUE(todo.AnadirRaiz("/"));
    EXPECT_TRUE(todo.Permitido(vecina + "/b.txt"));
}

TEST(TAccesoFicheros, RefusalsAreNotedOnceAndTakenOnce) {
    TAccesoFicheros acceso;
    for (int i = 0; i < 3; ++i) acceso.AnotarRechazo("/x");
    for (std::size_t i = 0; i < 2 * TAccesoFicheros::kMaxRechazos; ++i) acceso.AnotarRechazo("/y" + std::to_string(i));
    const std::vector<std::string> rechazos = acceso.TomarRechazos();
    ASSERT_EQ(rechazos.size(), TAccesoFicheros::kMaxRechazos);
    EXPECT_EQ(rechazos[0], "/x");
    EXPECT_EQ(rechazos[1], "/y0");
    EXPECT_TRUE(acceso.TomarRechazos().empty());
}

}  // namespace
}  // namespace qv
