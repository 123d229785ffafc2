/*
 * Lets gtest compare two Value operands by content: the macros hand over both expressions' source
 * text with the values, and a message is built only when DeepEquals fails. The ASSERT form also
 * leaves the calling function at a mismatch.
 */
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/core/Value.h"

namespace qv::test {

// Deep equality that shows both sides as JSON when they differ.
inline ::testing::AssertionResult ValoresIguales(const char* expr_a, const char* expr_b, const Value& a,
                                                 const Value& b) {
    if (DeepEquals(a, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expr_a << " differs from " << expr_b << "\n  "
                                         << ::testing::PrintToString(a) << "\n  " << ::testing::PrintToString(b);
}

}  // namespace qv::test

#define EXPECT_VALUE_EQ(a, b) EXPECT_PRED_FORMAT2(::qv::test::ValoresIguales, a, b)
#define ASSERT_VALUE_EQ(a, b) ASSERT_PRED_FORMAT2(::qv::test::ValoresIguales, a, b)
