// The settings dialog against a temporary autostart folder: what it shows, and what a click stores.
#include "system/SystemFixture.h"

#include "ui/settings/frmSet.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSystemTrayIcon>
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
    EXPECT_EQ(dlg.width(), 307);
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.chkAutoStart->geometry(), QRect(8, 16, 285, 21));
    EXPECT_EQ(dlg.cmdOk->geometry(), QRect(244, 124, 61, 21));
    // The later settings grow the dialog below 确定, each control whole inside it.
    const QWidget* added[] = {dlg.chkRemind,      dlg.spnRemindDays,   dlg.chkTray,
                              dlg.chkCloseToTray, dlg.chkCheckRelease, dlg.chkShowAge,
                              dlg.chkShortMonth,  dlg.cmdExport,       dlg.cmdImport};
    int bottom = 0;
    for (const QWidget* w : added) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GT(w->y(), dlg.cmdOk->geometry().bottom());
        EXPECT_TRUE(dlg.rect().contains(w->geometry()));
        bottom = std::max(bottom, w->geometry().bottom());
    }
    EXPECT_GT(dlg.height(), bottom);
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    dlg.show();
    QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The reminder, tray, release-check and list settings over a settings file of the test's own.
class FrmSetPrefs : public SystemFixture {
protected:
    QString iniPath() const { return m_tmp.filePath(QStringLiteral("prefs.ini")); }
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    }
    QString stored(const QString& key) const
    {
        return store()->value(QStringLiteral("设置/") + key).toString();
    }
    void setStored(const QString& key, const QString& value) const
    {
        store()->setValue(QStringLiteral("设置/") + key, value);
    }
    static std::vector<QCheckBox*> boxes(const frmSet& dlg)
    {
        return {dlg.chkRemind,       dlg.chkTray,    dlg.chkCloseToTray,
                dlg.chkCheckRelease, dlg.chkShowAge, dlg.chkShortMonth};
    }
};

TEST_F(FrmSetPrefs, EmptyStoreShowsDefaultsAndWritesNothing)
{
    auto settings = store();
    {
        frmSet dlg(*settings);
        EXPECT_TRUE(dlg.chkRemind->isChecked());
        EXPECT_EQ(dlg.spnRemindDays->value(), 3);
        EXPECT_EQ(dlg.spnRemindDays->text(), QStringLiteral("提前 3 天"));
        EXPECT_EQ(dlg.spnRemindDays->minimum(), 0);
        EXPECT_EQ(dlg.spnRemindDays->maximum(), 30);
        EXPECT_TRUE(dlg.chkTray->isChecked());
        EXPECT_FALSE(dlg.chkCloseToTray->isChecked());
        EXPECT_TRUE(dlg.chkCheckRelease->isChecked());
        EXPECT_FALSE(dlg.chkShowAge->isChecked());
        EXPECT_FALSE(dlg.chkShortMonth->isChecked());
        EXPECT_EQ(dlg.chkRemind->text(), QStringLiteral("提前提醒"));
        EXPECT_EQ(dlg.chkTray->text(), QStringLiteral("显示托盘图标"));
        EXPECT_EQ(dlg.chkCloseToTray->text(), QStringLiteral("关闭窗口时隐藏到托盘"));
        EXPECT_EQ(dlg.chkCheckRelease->text(), QStringLiteral("启动时检查新版本"));
        EXPECT_EQ(dlg.chkShowAge->text(), QStringLiteral("显示年龄和周年"));
        EXPECT_EQ(dlg.chkShortMonth->text(), QStringLiteral("没有该日的年份提前一天"));
        EXPECT_EQ(dlg.cmdExport->text(), QStringLiteral("导出…"));
        EXPECT_EQ(dlg.cmdImport->text(), QStringLiteral("导入…"));
    }
    EXPECT_TRUE(settings->allKeys().isEmpty());
}

TEST_F(FrmSetPrefs, ChangesAreStoredAtOnceAndShownAgain)
{
    auto settings = store();
    {
        frmSet dlg(*settings);
        for (QCheckBox* box : boxes(dlg)) {
            if (box->isEnabled())
                box->click();
        }
        dlg.spnRemindDays->setValue(0);
    }
    EXPECT_EQ(stored(QStringLiteral("Remind")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("RemindDays")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("CheckRelease")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("ShowAge")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("ShortMonth")), QStringLiteral("1"));

    // Read back by a fresh dialog over the file itself.
    auto reread = store();
    frmSet dlg(*reread);
    EXPECT_FALSE(dlg.chkRemind->isChecked());
    EXPECT_FALSE(dlg.spnRemindDays->isEnabled()); // no days to choose without reminders
    EXPECT_EQ(dlg.spnRemindDays->value(), 0);
    EXPECT_FALSE(dlg.chkCheckRelease->isChecked());
    EXPECT_TRUE(dlg.chkShowAge->isChecked());
    EXPECT_TRUE(dlg.chkShortMonth->isChecked());
    dlg.chkRemind->click();
    EXPECT_TRUE(dlg.spnRemindDays->isEnabled());
    EXPECT_EQ(stored(QStringLiteral("Remind")), QStringLiteral("1"));
}

TEST_F(FrmSetPrefs, TrayBoxesWhereATrayExistsOrNot)
{
    setStored(QStringLiteral("Tray"), QStringLiteral("0"));
    setStored(QStringLiteral("CloseToTray"), QStringLiteral("1"));
    auto settings = store();
    frmSet dlg(*settings);
    EXPECT_FALSE(dlg.chkTray->isChecked());
    EXPECT_TRUE(dlg.chkCloseToTray->isChecked());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(dlg.chkTray->isEnabled());
        EXPECT_EQ(dlg.chkTray->toolTip(), frmSet::kNoTrayTip);
        EXPECT_FALSE(dlg.chkCloseToTray->isEnabled());
        return;
    }
    // Hiding on close needs the icon.
    EXPECT_FALSE(dlg.chkCloseToTray->isEnabled());
    dlg.chkTray->click();
    EXPECT_TRUE(dlg.chkCloseToTray->isEnabled());
    EXPECT_EQ(stored(QStringLiteral("Tray")), QStringLiteral("1"));
}

TEST_F(FrmSetPrefs, BadStoredValuesShowTheDefaultsAndStayUntilChanged)
{
    const struct {
        const char* key;
        const char* value;
    } bad[] = {{"Remind", "2"},           {"Remind", "yes"},  {"RemindDays", "31"}, {"RemindDays", "-1"},
               {"RemindDays", "abc"},     {"RemindDays", ""}, {"Tray", "-1"},       {"CloseToTray", "x"},
               {"CheckRelease", "1.5e9"}, {"ShowAge", "真"},  {"ShortMonth", " "}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        QFile::remove(iniPath());
        setStored(QString::fromLatin1(c.key), QString::fromUtf8(c.value));
        auto settings = store();
        {
            frmSet dlg(*settings);
            EXPECT_TRUE(dlg.chkRemind->isChecked());
            EXPECT_EQ(dlg.spnRemindDays->value(), 3);
            EXPECT_TRUE(dlg.chkTray->isChecked());
            EXPECT_FALSE(dlg.chkCloseToTray->isChecked());
            EXPECT_TRUE(dlg.chkCheckRelease->isChecked());
            EXPECT_FALSE(dlg.chkShowAge->isChecked());
            EXPECT_FALSE(dlg.chkShortMonth->isChecked());
        }
        EXPECT_EQ(stored(QString::fromLatin1(c.key)), QString::fromUtf8(c.value));
    }
}

} // namespace
} // namespace memvela::test
