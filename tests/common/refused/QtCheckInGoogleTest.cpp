// Must not compile: the check that QtTest's checks are refused builds it and expects the refusal.
#include <QTest>
#include <gtest/gtest.h>

TEST(QtChecks, WouldPassSilently)
{
    QVERIFY(1 == 2);
}
