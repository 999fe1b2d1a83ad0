// Small helpers the records tests share: a date by its parts, a file's bytes, two records' fields.
#pragma once

#include "calendar/DateValue.h"
#include "records/clsInfoDate.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace memvela {

inline Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every stored field but the name, which callers compare as their case needs.
inline void ExpectSameDateFields(const clsInfoDate& actual, const clsInfoDate& expected)
{
    EXPECT_EQ(actual.DateType, expected.DateType);
    EXPECT_EQ(actual.tYear, expected.tYear);
    EXPECT_EQ(actual.tMonth, expected.tMonth);
    EXPECT_EQ(actual.tDay, expected.tDay);
    EXPECT_EQ(actual.isGL, expected.isGL);
    EXPECT_EQ(actual.GLDate, expected.GLDate);
    EXPECT_EQ(actual.NextGLDate, expected.NextGLDate);
}

} // namespace memvela
