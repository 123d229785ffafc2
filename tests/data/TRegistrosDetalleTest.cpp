// Records built as a table reads them: each read gives the record its row gives, and a
// forward walk with a look at each neighbour builds every record once.
#include <gtest/gtest.h>

#include <vector>

#include "engine/data/TRegistrosDetalle.h"

namespace qv {
namespace {

struct Contados {
    std::vector<int> veces;
    explicit Contados(std::size_t n) : veces(n, 0) {}
    TRegistrosDetalle::Constructor Constructor() {
        return [this](std::size_t i) {
            ++veces.at(i);
            return Value(Hash{{"L.N", Value::Int(static_cast<std::int64_t>(i))}});
        };
    }
};

std::int64_t N(const Value& registro) { return registro.AsHash().Get("L.N").AsNumber().Trunc(); }

TEST(TRegistrosDetalle, AForwardWalkWithItsNeighboursBuildsEachRecordOnce) {
    const std::size_t total = 3 * TRegistrosDetalle::kVentana + 7;
    Contados c(total);
    TRegistrosDetalle r(total, c.Constructor());
    for (std::size_t i = 0; i < total; ++i) {
        if (i > 0) {
            EXPECT_EQ(N(r.At(i - 1)), static_cast<std::int64_t>(i - 1));
        }
        EXPECT_EQ(N(r.At(i)), static_cast<std::int64_t>(i));
        if (i + 1 < total) {
            EXPECT_EQ(N(r.At(i + 1)), static_cast<std::int64_t>(i + 1));
        }
    }
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(c.veces[i], 1) << i;
    EXPECT_TRUE(r.At(total).IsNil());
    EXPECT_TRUE(r.At(static_cast<std::size_t>(-1)).IsNil());
}

TEST(TRegistrosDetalle, ARecordAskedForOutOfOrderIsTheOneItsRowGives) {
    const std::size_t total = 2 * TRegistrosDetalle::kVentana;
    Contados c(total);
    TRegistrosDetalle r(total, c.Constructor());
    // Forward, then back past the window (a page made again), a jump ahead, then on.
    const std::vector<std::size_t> lecturas = {0, 1, 2, total - 1, 1, 2, 3, 0, TRegistrosDetalle::kVentana + 5,
                                               TRegistrosDetalle::kVentana + 6, 4};
    for (std::size_t i : lecturas) EXPECT_EQ(N(r.At(i)), static_cast<std::int64_t>(i)) << i;
    // What a read gave stays as it was while the window moves on.
    const Value guardado = r.At(10);
    for (std::size_t i = 11; i < total; ++i) r.At(i);
    EXPECT_EQ(N(guardado), 10);

    const Array todos = r.Todos();
    ASSERT_EQ(todos.size(), total);
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(N(todos[i]), static_cast<std::int64_t>(i));
    EXPECT_EQ(TRegistrosDetalle(0, c.Constructor()).Todos().size(), 0u);
}

}  // namespace
}  // namespace qv
