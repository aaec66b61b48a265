#pragma once
// Included into every test program ahead of its own sources (see tests/CMakeLists.txt).
// A wait for a condition ends as soon as the condition holds, so a long limit costs a
// passing test nothing; Qt's 5 s runs out on a machine shared by several sanitizer
// builds. QTRY_* and QTest::qWaitFor without a limit of their own get this one.
#include <QtCore/qtestsupport_core.h>
#include <QtTest/qtestcase.h>

#include <utility>

#define MIRELO_WAIT_MS 30000

namespace QTest {
template <typename Functor>
[[nodiscard]] bool patientWaitFor(Functor predicate, int timeout = MIRELO_WAIT_MS)
{
    return qWaitFor(std::move(predicate), timeout);
}
}  // namespace QTest
#define qWaitFor patientWaitFor

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, MIRELO_WAIT_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, MIRELO_WAIT_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, MIRELO_WAIT_MS)
