#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/TColaAcotada.h"

namespace qv {
namespace {

// Items arrive in order and never more than the capacity wait at once; closing lets the
// consumer take what is left and then says so.
TEST(TColaAcotada, ItemsComeInOrderWithinTheCapacity) {
    for (const std::size_t capacidad : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        TColaAcotada<int> cola(capacidad);
        std::atomic<int> dentro{0}, maximo{0};
        std::thread productor([&] {
            for (int i = 0; i < 500; ++i) {
                const int n = ++dentro;
                int m = maximo.load();
                while (n > m && !maximo.compare_exchange_weak(m, n)) {
                }
                int v = i;
                ASSERT_TRUE(cola.Poner(std::move(v)));
            }
            cola.Cerrar();
        });
        std::vector<int> recibidos;
        int v = 0;
        while (cola.Tomar(v)) {
            --dentro;
            recibidos.push_back(v);
        }
        productor.join();
        ASSERT_EQ(recibidos.size(), 500u) << capacidad;
        for (int i = 0; i < 500; ++i) EXPECT_EQ(recibidos[static_cast<std::size_t>(i)], i);
        // Counted before each item goes in: the capacity, one being put, one just taken.
        EXPECT_LE(maximo.load(), static_cast<int>(capacidad) + 2) << capacidad;
    }
}

TEST(TColaAcotada, ClosingWakesAWaitingProducerAndDropsWhenAsked) {
    TColaAcotada<int> cola(1);
    int uno = 1;
    ASSERT_TRUE(cola.Poner(std::move(uno)));
    std::thread productor([&] {
        int dos = 2;
        EXPECT_FALSE(cola.Poner(std::move(dos)));  // waits on a full queue until it closes
    });
    cola.Cerrar();
    productor.join();
    int v = 0;
    EXPECT_TRUE(cola.Tomar(v));  // what was put before stays
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(cola.Tomar(v));

    TColaAcotada<int> otra(4);
    for (int i = 0; i < 3; ++i) {
        int x = i;
        ASSERT_TRUE(otra.Poner(std::move(x)));
    }
    otra.Cerrar(true);
    EXPECT_FALSE(otra.Tomar(v));
}

}  // namespace
}  // namespace qv
