// The settings dialog against a temporary autostart folder: what it shows, and what a click stores.
#include "system/SystemFixture.h"

#include "ui/settings/frmSet.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace memvela::test {
namespace {

using FrmSet = SystemFixture;

TEST_F(FrmSet, NoEntryShowsUncheckedAndWritesNothing)
{
    EXPECT_EQ(read(), kNoRegValue);
    frmSet dlg;
    EXPECT_FALSE(dlg.chkAutoStart->isChecked());
    EXPECT_FALSE(QFileInfo::exists(AutostartDir()));
}

TEST_F(FrmSet, CheckingStoresThePathAndUncheckingRemovesIt)
{
    frmSet dlg;
    dlg.chkAutoStart->click();
    EXPECT_EQ(read(), dlg.ExePath());
    EXPECT_EQ(dlg.ExePath(), QStringLiteral("/opt/Memvela Apps/memvela"));

    dlg.chkAutoStart->click();
    EXPECT_FALSE(entryExists());

    // The entry went away behind the dialog's back: unchecking again changes nothing.
    dlg.chkAutoStart->click();
    QFile::remove(entryPath());
    dlg.chkAutoStart->click();
    EXPECT_FALSE(entryExists());
    EXPECT_TRUE(QDir(AutostartDir()).entryList(QDir::Files).isEmpty());

    frmSet reopened;
    EXPECT_FALSE(reopened.chkAutoStart->isChecked());
}

TEST_F(FrmSet, SamePathInOtherLetterCaseShowsCheckedAndIsRewritten)
{
    writeEntry("[Desktop Entry]\nType=Application\nName=Memvela\nExec=\"/OPT/memvela apps/MEMVELA\"\n");
    frmSet dlg;
    EXPECT_TRUE(dlg.chkAutoStart->isChecked());
    EXPECT_EQ(read(), QStringLiteral("/opt/Memvela Apps/memvela")); // exact case, not just equal ignoring it
}

TEST_F(FrmSet, EntriesNotStartingThisProgramShowUncheckedAndStayAsTheyAre)
{
    const char* entries[] = {
        "[Desktop Entry]\nExec=/opt/elsewhere/memvela\n",
        "[Desktop Entry]\nExec=\n",
        "[Desktop Entry]\nExec=\"/opt/Memvela Apps/memvela\"\nHidden=true\n",
        "[Desktop Entry]\nExec=\"/opt/Memvela Apps/memvela\" --min\n",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        writeEntry(entry);
        {
            frmSet dlg;
            EXPECT_FALSE(dlg.chkAutoStart->isChecked());
        }
        EXPECT_EQ(entryContent(), QByteArray(entry));
    }

    // Checking then puts this program in place of the other one.
    frmSet dlg;
    dlg.chkAutoStart->click();
    EXPECT_EQ(read(), dlg.ExePath());
}

TEST_F(FrmSet, LayoutAndOkButton)
{
    QWidget owner;
    frmSet dlg(&owner);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Memvela设置"));
    EXPECT_EQ(dlg.chkAutoStart->text(), QStringLiteral("开机后自动启动Memvela"));
    EXPECT_EQ(dlg.cmdOk->text(), QStringLiteral("确定"));
    EXPECT_EQ(dlg.size(), QSize(307, 149));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.chkAutoStart->geometry(), QRect(8, 16, 285, 21));
    EXPECT_EQ(dlg.cmdOk->geometry(), QRect(244, 124, 61, 21));
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    dlg.show();
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace
} // namespace memvela::test
