#include "engine/data/TFilasDetalle.h"

#include <gtest/gtest.h>

#include "engine/core/Json.h"

namespace qv {
namespace {

std::string J(const Value& v) {
    return JsonWrite(v);
}

// Records keep only the columns they sent; full rows appear when asked for, and a
// column registered after a record was kept reads nil in it.
TEST(TFilasDetalle, RowsGainEveryColumnOnlyWhenAskedFor) {
    TFilasDetalle filas;
    filas.Agregar({{0, Value(1)}});
    filas.Agregar({{1, Value("x")}});
    EXPECT_EQ(J(filas.Fila(0, 2)), "[1,null]");
    EXPECT_EQ(J(filas.Fila(1, 2)), R"([null,"x"])");
    EXPECT_EQ(J(filas.Fila(2, 2)), "null");

    const Array& densas = filas.Densas(2);
    EXPECT_EQ(J(densas), R"([[1,null],[null,"x"]])");
    EXPECT_TRUE(densas.SameAs(filas.Densas(2)));  // kept, not rebuilt

    // A third column and record: kept rows are padded in place, the new one is built.
    filas.Agregar({{2, Value(true)}, {0, Value(5)}});
    EXPECT_EQ(J(filas.Fila(0, 3)), "[1,null,null]");
    EXPECT_EQ(J(Value(filas.Filas(3))), R"([[1,null,null],[null,"x",null],[5,null,true]])");
    const Array& otra = filas.Densas(3);
    EXPECT_TRUE(otra.SameAs(densas));
    EXPECT_EQ(J(otra), R"([[1,null,null],[null,"x",null],[5,null,true]])");
    EXPECT_EQ(filas.size(), 3u);

    filas.Clear();
    EXPECT_TRUE(filas.empty());
    EXPECT_EQ(J(filas.Densas(3)), "[]");
}

}  // namespace
}  // namespace qv
