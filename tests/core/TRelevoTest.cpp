#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "engine/core/TRelevo.h"

namespace qv {
namespace {

// Makes every thread start fail while it lives.
class SinHilos {
  public:
    SinHilos() : antes_(Arrancador()) {
        Arrancador() = [](std::function<void()>) -> std::thread {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
    ~SinHilos() { Arrancador() = antes_; }
    SinHilos(const SinHilos&) = delete;
    SinHilos& operator=(const SinHilos&) = delete;

  private:
    ArrancadorHilos antes_;
};

TEST(TRelevo, JobsRunInOrderAndNoResultIsDropped) {
    TRelevo<int, int> relevo([](int& n) { return n * 10; });
    std::string error;
    EXPECT_FALSE(relevo.Recibir());  // nothing handed over yet
    for (int n = 1; n <= 50; ++n) {
        int trabajo = n;
        ASSERT_TRUE(relevo.Enviar(std::move(trabajo), error)) << error;
        EXPECT_TRUE(relevo.Ocupado());
        // A second job while the result waits is refused and left to the caller.
        int otro = 99;
        EXPECT_FALSE(relevo.Enviar(std::move(otro), error));
        EXPECT_EQ(error, "a result is still to be taken");
        auto r = relevo.Recibir();
        ASSERT_TRUE(r && r->valor);
        EXPECT_EQ(*r->valor, n * 10);
        EXPECT_FALSE(relevo.Ocupado());
    }
}

// A job that throws gives its message, and the relay goes on with the next job.
TEST(TRelevo, AJobThatThrowsGivesItsMessage) {
    TRelevo<int, int> relevo([](int& n) {
        if (n < 0) throw std::runtime_error("negativo");
        return n;
    });
    std::string error;
    int malo = -1, bueno = 7;
    ASSERT_TRUE(relevo.Enviar(std::move(malo), error));
    auto r = relevo.Recibir();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->valor);
    EXPECT_EQ(r->error, "negativo");
    ASSERT_TRUE(relevo.Enviar(std::move(bueno), error));
    r = relevo.Recibir();
    ASSERT_TRUE(r && r->valor);
    EXPECT_EQ(*r->valor, 7);
}

// A thread that cannot start is said so at the first job, which stays with the caller.
TEST(TRelevo, AThreadThatCannotStartRefusesTheJob) {
    const SinHilos sinHilos;
    TRelevo<std::unique_ptr<int>, int> relevo([](std::unique_ptr<int>& p) { return *p; });
    std::string error;
    auto trabajo = std::make_unique<int>(5);
    EXPECT_FALSE(relevo.Enviar(std::move(trabajo), error));
    EXPECT_EQ(error, std::make_error_code(std::errc::resource_unavailable_try_again).message());
    ASSERT_TRUE(trabajo);
    EXPECT_EQ(*trabajo, 5);
    EXPECT_FALSE(relevo.Ocupado());
}

// The job's values are released on the worker's thread; a relay destroyed with a job in
// flight lets it end first.
TEST(TRelevo, JobsEndAndAreReleasedOnTheWorker) {
    struct Rastro {
        std::shared_ptr<std::atomic<std::thread::id>> soltadoEn = std::make_shared<std::atomic<std::thread::id>>();
        std::shared_ptr<std::atomic<bool>> hecho = std::make_shared<std::atomic<bool>>(false);
        struct Marca {
            std::shared_ptr<std::atomic<std::thread::id>> donde;
            ~Marca() {
                if (donde) donde->store(std::this_thread::get_id());
            }
        };
        std::unique_ptr<Marca> marca;
    };
    Rastro rastro;
    rastro.marca = std::make_unique<Rastro::Marca>(Rastro::Marca{rastro.soltadoEn});
    const auto soltadoEn = rastro.soltadoEn;
    const auto hecho = rastro.hecho;
    {
        TRelevo<Rastro, int> relevo([](Rastro& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            r.hecho->store(true);
            return 1;
        });
        std::string error;
        ASSERT_TRUE(relevo.Enviar(std::move(rastro), error));
    }
    EXPECT_TRUE(hecho->load());
    EXPECT_NE(soltadoEn->load(), std::thread::id());
    EXPECT_NE(soltadoEn->load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace qv
