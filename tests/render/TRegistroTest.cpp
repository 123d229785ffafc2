#include <gtest/gtest.h>

#include <string>

#include "engine/render/TRegistro.h"

namespace qv {
namespace {

// Records small and large (scanned, or answered from the record view's own table up to its
// capacity, and past it): every key finds its value, absent keys find nothing.
TEST(TRegistro, EveryKeyIsFoundAtEverySize) {
    for (int n : {3, 8, 9, 30, 64, 65, 200}) {
        SCOPED_TRACE(n);
        Hash h;
        for (int i = 0; i < n; ++i) h.Set("clave" + std::to_string(i), Value::Int(i * 7));
        const render::TRegistro r(h);
        for (int i = 0; i < n; ++i) {
            const std::string k = "clave" + std::to_string(i);
            ASSERT_TRUE(r.Tiene(k)) << k;
            EXPECT_EQ(r.Num(k), i * 7) << k;
        }
        for (const std::string& k : {"clave" + std::to_string(n), std::string("ausente"), std::string()}) {
            EXPECT_FALSE(r.Tiene(k)) << k;
            EXPECT_TRUE(r.Get(k).IsNil()) << k;
            EXPECT_EQ(r.Num(k, -1), -1) << k;
        }
    }
}

}  // namespace
}  // namespace qv
