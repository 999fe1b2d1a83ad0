// A records object over a data file in a folder of its own, today fixed, and small entry builders.
#pragma once

#include "mock/MockClock.h"
#include "records/EntryDate.h"
#include "records/Records.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {

inline Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

class ExchangeFixture : public testing::Test {
protected:
    // Members are built in declaration order (m_dir, m_clock, m_records), so the temporary folder
    // exists before dataPath() is handed to m_records. Every test's "today" is fixed at
    // 2026-12-13.
    ExchangeFixture() : m_clock(D(2026, 12, 13)), m_records(dataPath(), m_clock) {}

    QString dataPath() const { return m_dir.filePath(QStringLiteral("数据.txt")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An entry as the editor files it.
    clsInfoDate& add(int32_t type, const QString& tip, int y, int m, int d, int isGL)
    {
        auto r = std::make_shared<clsInfoDate>();
        r->DateType = type;
        r->Tip = tip;
        r->tYear = int16_t(y);
        r->tMonth = int16_t(m);
        r->tDay = int16_t(d);
        r->isGL = int16_t(isGL);
        // An entry whose date EntryGLDate cannot give is filed with kZeroDate as its Gregorian
        // date.
        r->GLDate = EntryGLDate(y, m, d, isGL).value_or(kZeroDate);
        r->NextGLDate = D(1970, 1, 1);
        // EXPECT rather than ASSERT, so a refused entry fails the test but add still returns.
        EXPECT_TRUE(m_records.AddEntry(r));
        return *r;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty bytes, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A failed ASSERT here returns from writeAll only; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    MockClock m_clock;
    Records m_records;
};

} // namespace memvela
