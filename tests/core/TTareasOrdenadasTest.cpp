/*
 * Exercises TTareasOrdenadas by running numbered items through three callbacks: one starts an
 * item, one works on it with a worker's number, and one uses the result. Correr wires these
 * callbacks to a Registro and a list of used indexes, which the tests compare with the expected
 * order once the run returns or throws. The cases cover complete runs, a stop requested by the
 * using callback, and an exception from the working one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/TTareasOrdenadas.h"

namespace qv {
namespace {

std::atomic<int> vivos{0};  // items alive: none may outlive Ejecutar

struct Item {
    // SIZE_MAX means the step has not run; the indexes here stay below 200, so none can match it
    // by chance.
    std::size_t empezado = SIZE_MAX;
    std::size_t hecho = SIZE_MAX;
    int trabajador = -1;
    Item() { ++vivos; }
    ~Item() { --vivos; }
    // With copying deleted, each construction is paired with one destruction, which keeps vivos
    // exact.
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

struct Registro {
    std::mutex m;
    std::vector<std::size_t> empezados;
    std::set<int> trabajadores;
    std::size_t maxAdelanto = 0;  // how far making ran ahead of using
    // Index after the last item used, so also the count used so far; guarded by m because workers
    // read it.
    std::size_t usando = 0;
};

bool Correr(std::size_t n, int trabajadores, std::size_t ventana, Registro& r, std::vector<std::size_t>& usados,
            std::size_t pararEn = SIZE_MAX, std::size_t fallaEn = SIZE_MAX) {
    return TTareasOrdenadas<Item>::Ejecutar(
        n, trabajadores, ventana,
        [&r](std::size_t i, Item& it) {
            std::lock_guard<std::mutex> lock(r.m);  // also checks empezar is never run twice at once
            r.empezados.push_back(i);
            it.empezado = i;
        },
        [&r, fallaEn](std::size_t i, int w, Item& it) {
            // Thrown before hecho is set, so if the failed item were still passed on for use, the
            // check on hecho would fail.
            if (i == fallaEn) throw std::runtime_error("item " + std::to_string(i));
            // Uneven work, so that items finish out of order.
            if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            it.hecho = i;
            it.trabajador = w;
            // Locked only after the sleep, so that the workers' uneven work can overlap.
            std::lock_guard<std::mutex> lock(r.m);
            r.trabajadores.insert(w);
            // The min stops the unsigned subtraction from wrapping: item 7 with usando at 3 gives
            // 4, and with usando at 8 gives 0.
            r.maxAdelanto = std::max(r.maxAdelanto, i - std::min(i, r.usando));
        },
        [&usados, &r, pararEn](std::size_t i, Item& it) {
            EXPECT_EQ(it.empezado, i);
            EXPECT_EQ(it.hecho, i);
            usados.push_back(i);
            {
                std::lock_guard<std::mutex> lock(r.m);
                r.usando = i + 1;
            }
            return i != pararEn;
        });
}

TEST(TTareasOrdenadas, EveryItemIsMadeOnceAndUsedInOrder) {
    // Includes no items, more workers than items, and windows smaller than the number of workers.
    const struct {
        std::size_t n;
        int trabajadores;
        std::size_t ventana;
    } casos[] = {{0, 1, 2}, {0, 3, 6}, {1, 4, 8}, {7, 1, 2}, {50, 2, 4}, {50, 4, 2}, {200, 3, 1}, {13, 8, 16}};
    for (const auto& c : casos) {
        Registro r;
        std::vector<std::size_t> usados;
        EXPECT_TRUE(Correr(c.n, c.trabajadores, c.ventana, r, usados)) << c.n << "/" << c.trabajadores;
        std::vector<std::size_t> esperados(c.n);
        for (std::size_t i = 0; i < c.n; ++i) esperados[i] = i;
        EXPECT_EQ(usados, esperados);
        // Started one at a time, in order.
        EXPECT_EQ(r.empezados, esperados);
        for (int w : r.trabajadores) EXPECT_TRUE(w >= 0 && w < std::max(1, c.trabajadores));
        // Never further ahead than the window (or one per worker when it is smaller).
        const std::size_t limite = std::max<std::size_t>(c.ventana, static_cast<std::size_t>(c.trabajadores));
        // For {50, 4, 2} the limit is 4, the worker count.
        if (c.trabajadores > 1) {
            EXPECT_LE(r.maxAdelanto, limite) << c.n << "/" << c.trabajadores;
        }
        EXPECT_EQ(vivos.load(), 0);
    }
}

TEST(TTareasOrdenadas, StoppingUsesNothingMoreAndDropsWhatWasMadeAhead) {
    for (int trabajadores : {1, 2, 4}) {
        Registro r;
        std::vector<std::size_t> usados;
        // Item 5 is recorded before its callback returns false, so it still appears in usados.
        EXPECT_FALSE(Correr(100, trabajadores, 8, r, usados, 5));
        EXPECT_EQ(usados, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << trabajadores;
        // Workers stop taking items: at most a window beyond the last one used was begun.
        EXPECT_LE(r.empezados.size(), 6u + 8u) << trabajadores;
        EXPECT_EQ(vivos.load(), 0);
    }
}

TEST(TTareasOrdenadas, AFailureIsThrownAtItsTurnAfterTheItemsBeforeIt) {
    for (int trabajadores : {1, 3}) {
        Registro r;
        std::vector<std::size_t> usados;
        try {
            Correr(40, trabajadores, 6, r, usados, SIZE_MAX, 9);
            ADD_FAILURE() << "no exception with " << trabajadores << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 9");
        }
        // Items 0 to 8 were used before the failure at 9 surfaced.
        EXPECT_EQ(usados.size(), 9u) << trabajadores;
        EXPECT_EQ(vivos.load(), 0);
    }
}

}  // namespace
}  // namespace qv
