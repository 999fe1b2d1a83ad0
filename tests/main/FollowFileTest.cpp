// The window over a data file that others change while it runs: replaced by a rename (as sync tools
// and imports do) or rewritten in place, a conflict copy beside it, a file caught half-written.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "sync/ConflictCopies.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/DataFileFollower.h"
#include "ui/main/frmMain.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdio>

namespace memvela {
namespace {

// Countdown birthdays, nearest first on 2026-12-13: 甲 in January, 乙 in February ...
QByteArray fileOf(const QStringList& names)
{
    QString text;
    for (const QString& n : names) {
        const int month = 1 + int(QStringLiteral("甲乙丙丁戊己庚辛").indexOf(n.front()));
        text += QStringLiteral("1,%1,2000,%2,1,1,2000-%2-1,2027-%2-1\r\n").arg(n).arg(month);
    }
    return GbkText().Encode(text);
}

class FollowFile : public testing::Test {
protected:
    void SetUp() override
    {
        write(path(), fileOf({"甲", "乙", "丙"}));
        frmMain::Options options;
        options.dataFilePath = path();
        options.settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
        options.lockFilePath = m_dir.filePath(QStringLiteral("Memvela.lock"));
        options.clock = &m_clock;
        options.releaseUrl = QStringLiteral("http://127.0.0.1:1/");
        options.quitOnClose = false;
        m_window = std::make_unique<frmMain>(options);
        ASSERT_TRUE(m_window->Load());
        m_window->show();
    }

    QString path() const { return m_dir.filePath(QStringLiteral("数据.txt")); }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void replace(const QByteArray& bytes)
    {
        const QString temp = m_dir.filePath(QStringLiteral(".incoming"));
        write(temp, bytes);
        ASSERT_EQ(std::rename(QFile::encodeName(temp), QFile::encodeName(path())), 0);
    }

    QString rows() const
    {
        QStringList names;
        for (int i = 0; i < m_window->lv().ItemCount(); ++i)
            names << m_window->lv().GetItemText(i, 1).section(u' ', 0, 0).left(1);
        return names.join(u' ');
    }
    QString selectedRows() const
    {
        QStringList names;
        for (int i = 0; i < m_window->lv().ItemCount(); ++i) {
            if (m_window->lv().IsItemSelected(i))
                names << m_window->lv().GetItemText(i, 1).left(1);
        }
        return names.join(u' ');
    }
    // The bound only ends a run that hangs; how fast a change shows is measured by the benchmark.
    bool shows(const char* expected) const
    {
        return QTest::qWaitFor([&] { return rows() == QString::fromUtf8(expected); }, 10000);
    }
    QString fileNames() const
    {
        Records r(path(), m_clock);
        r.LoadData();
        QStringList names;
        for (int i = 0; i < r.CountdownItems().Count(); ++i)
            names << r.CountdownItems().ItemAt(i)->Tip;
        return names.join(u' ');
    }

    QTemporaryDir m_dir;
    MockClock m_clock{*MakeDate(2026, 12, 13)};
    std::unique_ptr<frmMain> m_window;
};

class FollowFileWays : public FollowFile, public testing::WithParamInterface<bool> {};

// Small files are looked at at once, large ones on another thread: the same outcome either way.
TEST_P(FollowFileWays, ChangesByOthersShowWithTheSameRowsSelectedAndAnAddKeepsThemAll)
{
    if (GetParam())
        m_window->follower()->SetBackgroundFrom(0);
    ASSERT_EQ(rows(), "甲 乙 丙");
    QTreeView* list = m_window->lv().listView();
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const int view = m_window->ShowType();

    replace(fileOf({"丁", "甲", "乙", "丙"})); // renamed over, as a sync tool does
    ASSERT_TRUE(shows("甲 乙 丙 丁"));
    EXPECT_EQ(selectedRows(), "乙");

    {
        // 甲 deleted on another computer (its deletion comes beside the file), then the file rewritten
        // in place there.
        Records there(path(), m_clock);
        ASSERT_TRUE(there.LoadData());
        ASSERT_TRUE(there.RemoveEntries({there.CountdownItems().ItemAt(0).get()}));
        ASSERT_EQ(there.CountdownItems().Count(), 3);
    }
    write(path(), fileOf({"乙", "丙", "丁", "戊"}));
    ASSERT_TRUE(shows("乙 丙 丁 戊"));
    EXPECT_EQ(selectedRows(), "乙") << "the same entry, now in another row";
    EXPECT_EQ(m_window->ShowType(), view);

    // An add in the window after both: the file holds everything.
    ASSERT_TRUE(m_window->records().AddEntry(std::make_shared<clsInfoDate>(clsInfoDate{
        QStringLiteral("己"), 1, 2000, 6, 1, 1, *MakeDate(2000, 6, 1), *MakeDate(2027, 6, 1), 0})));
    m_window->ShowList();
    EXPECT_EQ(fileNames(), QStringLiteral("乙 丙 丁 戊 己"));
    EXPECT_EQ(rows(), "乙 丙 丁 戊 己");
}

INSTANTIATE_TEST_SUITE_P(NowAndOnAnotherThread, FollowFileWays, testing::Bool());

TEST_F(FollowFile, AConflictCopyIsMergedPutAwayAndAnnouncedInALine)
{
    const QString copy = m_dir.filePath(QStringLiteral("数据.sync-conflict-20261213-101010-ABCDEF1.txt"));
    write(copy, fileOf({"甲", "乙", "丁"}));
    ASSERT_TRUE(shows("甲 乙 丙 丁"));
    EXPECT_EQ(fileNames(), QStringLiteral("甲 乙 丙 丁"));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(FindConflictCopies(path()).isEmpty());
    EXPECT_TRUE(m_window->lblNotice->isVisible());
    EXPECT_EQ(m_window->lblNotice->text(), QStringLiteral("已合并另一台电脑上的 1 项"));
}

// Missing from a version without a deletion anywhere (an older program's file, a copy that another
// copy of the same name replaced): kept, and the file gets them back.
TEST_F(FollowFile, EntriesMissingFromAVersionWithoutADeletionStay)
{
    write(path(), fileOf({"甲", "丁"}));
    ASSERT_TRUE(shows("甲 乙 丙 丁"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileNames() == QStringLiteral("甲 乙 丙 丁"); }, 10000));
}

TEST_F(FollowFile, AHalfWrittenFileIsNotTakenAndTheUserIsToldOnce)
{
    const QByteArray half = fileOf({"甲", "乙"}) + "1,丙,20";
    write(path(), half);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->lblNotice->isVisible(); }, 10000));
    EXPECT_EQ(rows(), "甲 乙 丙");
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), half) << "the file is left as it is";

    // Finished: taken.
    write(path(), fileOf({"甲", "乙", "丙", "丁"}));
    ASSERT_TRUE(shows("甲 乙 丙 丁"));
}

} // namespace
} // namespace memvela
