#pragma once

// Force-included into every test source. Qt's QTRY_ macros report to QTest's own result
// bookkeeping, which GoogleTest never sees: a failed wait would return from the test and
// count as a pass. These versions wait the same way and fail the GoogleTest test.

#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                \
    EXPECT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, (timeout))) << "waited for: " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                     \
    do {                                                                                       \
        (void)QTest::qWaitFor([&]() { return (expr) == (expected); }, (timeout));              \
        EXPECT_TRUE((expr) == (expected)) << "waited for: " #expr " == " #expected;            \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
