// The settings dialog against a temporary autostart folder: what it shows, and what a click stores.
#include "system/SystemFixture.h"

#include "ui/publish/CalDavGroup.h"
#include "ui/settings/frmSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QUrl>

#include <functional>

namespace memvela::test {
namespace {

using FrmSet = SystemFixture;

// Opening the dialog with no autostart entry only reads: the box is unchecked and the autostart
// folder is not even created.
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
    // Checking writes an entry whose program path, as read() gives it, is the dialog's ExePath,
    // here a path with a space in it.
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
    // No file of any name is left in the autostart folder.
    EXPECT_TRUE(QDir(AutostartDir()).entryList(QDir::Files).isEmpty());

    frmSet reopened;
    EXPECT_FALSE(reopened.chkAutoStart->isChecked());
}

TEST_F(FrmSet, SamePathInOtherLetterCaseShowsCheckedAndIsRewritten)
{
    // The quoted Exec path differs from ExePath in letter case only, with a space inside the
    // quotes.
    writeEntry("[Desktop Entry]\nType=Application\nName=Memvela\nExec=\"/OPT/memvela apps/MEMVELA\"\n");
    frmSet dlg;
    EXPECT_TRUE(dlg.chkAutoStart->isChecked());
    // Opening the dialog alone, with no click, rewrote the entry.
    EXPECT_EQ(read(), QStringLiteral("/opt/Memvela Apps/memvela")); // exact case, not just equal ignoring it
}

TEST_F(FrmSet, EntriesNotStartingThisProgramShowUncheckedAndStayAsTheyAre)
{
    // An entry for another path, an empty Exec, one marked Hidden and one with an extra argument:
    // none of them counts as this program's.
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

// The controls in their groups, in reading order, whole inside the dialog at any font size.
TEST_F(FrmSet, GroupsTabOrderAndNothingClipped)
{
    // With an owner widget, the dialog is checked for its title and texts, for 关闭 as the default
    // button, and for having no minimise or maximise button.
    QWidget owner;
    frmSet dlg(&owner);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Memvela设置"));
    EXPECT_EQ(dlg.chkAutoStart->text(), QStringLiteral("开机后自动启动Memvela"));
    EXPECT_EQ(dlg.cmdClose->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(dlg.cmdClose->isDefault());
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // Each group with its title and its controls in the order Tab should reach them; the calendar
    // group's controls belong to the CalDavGroup widget inside the dialog.
    const struct {
        const QGroupBox* group;
        const char16_t* title;
        std::vector<QWidget*> members;
    } groups[] = {
        {dlg.grpStart, u"启动", {dlg.chkAutoStart, dlg.chkCheckRelease}},
        {dlg.grpRemind,
         u"提醒",
         {dlg.chkRemind, dlg.spnRemindDays, dlg.chkRemindTime, dlg.tmRemindTime, dlg.chkTray,
          dlg.chkCloseToTray}},
        {dlg.grpList, u"列表", {dlg.chkShowAge, dlg.chkShowLunar, dlg.chkShortMonth}},
        {dlg.grpData, u"数据", {dlg.cmdExport, dlg.cmdImport, dlg.txtDataFile, dlg.cmdOpenFolder}},
        {dlg.grpCalDav,
         u"同步到日历",
         {dlg.grpCalDav->txtCalDavUrl, dlg.grpCalDav->txtCalDavUser, dlg.grpCalDav->txtCalDavPassword,
          dlg.grpCalDav->chkCalDav, dlg.grpCalDav->cmdCalDavTest}},
    };
    std::vector<QWidget*> reading;
    for (const auto& g : groups) {
        EXPECT_EQ(g.group->title(), QString::fromUtf16(g.title));
        for (QWidget* w : g.members) {
            // Each control must sit somewhere inside its group's box, at any depth.
            EXPECT_TRUE(g.group->isAncestorOf(w)) << w->objectName().toStdString();
            reading.push_back(w);
        }
    }
    reading.push_back(dlg.cmdClose);

    // Tab walks the controls in reading order, 关闭 last, and comes back round to the first.
    dlg.show();
    dlg.activateWindow();
    // Focus and Tab only move in an active window, so the test waits for activation before the
    // first key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.chkAutoStart->setFocus();
    for (QWidget* w : reading) {
        if (!w->isEnabled())
            continue; // the tray boxes where the desktop has no tray
        ASSERT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // After 关闭, one more Tab wraps round to the first box.
    EXPECT_EQ(QApplication::focusWidget(), dlg.chkAutoStart);

    // At the usual size the screen (800 x 600) holds it all; at 13 points and larger (the calendar group
    // and the reminder's time take their rows) the groups scroll and 关闭 stays.
    const QSize screen = dlg.screen()->availableGeometry().size();
    // For each size the new font is set, FitToScreen runs, adjustSize fits the dialog to its
    // layout, and processEvents lets the layout settle before anything is measured.
    for (int points : {9, 13, 24}) {
        SCOPED_TRACE(points);
        QFont font = dlg.font();
        font.setPointSize(points);
        dlg.setFont(font);
        dlg.FitToScreen();
        dlg.adjustSize();
        QCoreApplication::processEvents();
        EXPECT_LE(dlg.width(), screen.width());
        EXPECT_LE(dlg.height(), screen.height());
        const QWidget* content = dlg.scrGroups->widget();
        // Never sideways: the longest caption takes two lines when one is too wide for the screen.
        EXPECT_LE(content->width(), dlg.scrGroups->viewport()->width());
        // The content fits without scrolling only at 9 points; at 13 and 24 points it must scroll.
        EXPECT_EQ(content->height() <= dlg.scrGroups->viewport()->height(), points <= 9);
        // Line breaks may be put into the long caption to keep it narrow, but its words stay those
        // of kShortMonthText.
        EXPECT_EQ(dlg.chkShortMonth->text().remove(u'\n'), frmSet::kShortMonthText);
        for (QWidget* w : reading) {
            SCOPED_TRACE(w->objectName().toStdString());
            // 关闭 is checked against the dialog, which it must stay inside, and every other control
            // against the scrolled content, since parts of that may lie out of view.
            const QWidget* frame = w == dlg.cmdClose ? static_cast<const QWidget*>(&dlg) : content;
            EXPECT_TRUE(frame->rect().contains(QRect(w->mapTo(frame, QPoint(0, 0)), w->size())));
            // A line of text may be narrower than it asks for: its text scrolls.
            EXPECT_GE(w->width(),
                      qobject_cast<QLineEdit*>(w) ? w->minimumSizeHint().width() : w->sizeHint().width());
            EXPECT_GE(w->height(), w->minimumSizeHint().height());
        }
        // 关闭 at the bottom right, under the groups.
        const QRect close(dlg.cmdClose->mapTo(&dlg, QPoint(0, 0)), dlg.cmdClose->size());
        // 关闭 starts below the scroll area's last row and ends within 30 pixels of the dialog's
        // right and bottom edges.
        EXPECT_GT(close.top(), dlg.scrGroups->geometry().bottom());
        EXPECT_LT(dlg.rect().right() - close.right(), 30);
        EXPECT_LT(dlg.rect().bottom() - close.bottom(), 30);
    }
}

// Each way closes a fresh, shown dialog with the focus on chkShowAge.
TEST_F(FrmSet, CloseButtonEnterAndEscClose)
{
    const struct {
        const char* how;
        std::function<void(frmSet&)> act;
    } ways[] = {
        {"click", [](frmSet& d) { QTest::mouseClick(d.cmdClose, Qt::LeftButton); }},
        {"Enter on a box", [](frmSet& d) { QTest::keyClick(d.chkShowAge, Qt::Key_Return); }},
        {"Esc", [](frmSet& d) { QTest::keyClick(d.chkShowAge, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        frmSet dlg;
        dlg.show();
        dlg.chkShowAge->setFocus();
        const bool age = dlg.chkShowAge->isChecked();
        way.act(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.chkShowAge->isChecked(), age); // Enter closed the dialog, it toggled nothing
    }
}

// Stands in for the desktop's file manager.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    // Each URL handed to the handler, in order.
    QList<QUrl> opened;
public slots:
    // Must be a slot: QDesktopServices calls the handler by the name "open", which needs Q_OBJECT
    // and the moc file included at the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(FrmSet, DataFileLineAndItsFolder)
{
    frmSet dlg;
    // The path line is read-only, and before any change it shows the default data file, whose name
    // ends in 数据.txt.
    EXPECT_TRUE(dlg.txtDataFile->isReadOnly());
    EXPECT_TRUE(dlg.txtDataFile->text().endsWith(QStringLiteral("数据.txt")));

    const QString path = m_tmp.filePath(QStringLiteral("某个 文件夹/数据.txt"));
    // The shown text uses the platform's separators, while DataFilePath returns the path as it was
    // set; the folder name has a space and Chinese letters in it.
    dlg.SetDataFilePath(path);
    EXPECT_EQ(dlg.txtDataFile->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(dlg.DataFilePath(), path);

    const QString folder = m_tmp.filePath(QStringLiteral("某个 文件夹"));
#ifdef Q_OS_WIN
    // While the handler is set, file URLs go to the opener instead of the desktop; it is unset
    // right after, so later tests reach the desktop again.
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    dlg.cmdOpenFolder->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // One click opens exactly one URL: the folder that holds the data file, not the file.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(folder));
#else
    // xdg-open stands in for the desktop: it notes the folder and ends as a real one would with a file
    // manager (0), without one (3), or is not there at all. Only a folder window that came up is silence.
    const QByteArray searchPath = qgetenv("PATH");
    const struct {
        const char* script; // empty: no xdg-open
        bool failed;
    } cases[] = {{"exit 0", false}, {"exit 3", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        QTemporaryDir bin;
        const QString noted = bin.filePath(QStringLiteral("noted"));
        // The script writes its first argument to noted with printf '%s', which prints the path as
        // it is, then ends with the case's exit status; without execute permission it could not
        // run.
        if (*c.script) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(noted) + "'\n" + c.script +
                         "\n");
            opener.close();
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Only the temporary folder is searched, so the fake xdg-open is found, or no xdg-open at
        // all in the empty case.
        qputenv("PATH", QFile::encodeName(bin.path()));
        QStringList failures;
        // Connected anew for each case and disconnected at its end, since the lambda refers to
        // this iteration's failures list, which goes out of scope.
        QObject::connect(&dlg, &frmSet::OpenFolderFailed, &dlg, [&](const QString& f) { failures << f; });
        dlg.cmdOpenFolder->click();
        qputenv("PATH", searchPath);
        // A failure may be reported after the click returns, so the test waits up to five seconds
        // for it.
        if (c.failed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
        else
            QTest::qWait(300); // time for a failure that must not come
        // The failure names the folder, once, in the platform's separators.
        EXPECT_EQ(failures, c.failed ? QStringList{QDir::toNativeSeparators(folder)} : QStringList{});
        if (*c.script) {
            QFile file(noted);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The fake opener was given the folder path, decoded from the bytes it wrote.
            EXPECT_EQ(QFile::decodeName(file.readAll()), folder);
        }
        QObject::disconnect(&dlg, &frmSet::OpenFolderFailed, &dlg, nullptr);
    }
#endif
}

// The reminder, tray, release-check and list settings over a settings file of the test's own.
class FrmSetPrefs : public SystemFixture {
protected:
    // Each call opens a new QSettings on prefs.ini; destroyed at the end of the statement, the
    // temporary writes what was set to the file, so stored and setStored go through the file
    // itself.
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
    // chkRemindTime is left out: it has a test of its own below.
    static std::vector<QCheckBox*> boxes(const frmSet& dlg)
    {
        return {dlg.chkRemind,  dlg.chkTray,       dlg.chkCloseToTray, dlg.chkCheckRelease,
                dlg.chkShowAge, dlg.chkShortMonth, dlg.chkShowLunar};
    }
};

TEST_F(FrmSetPrefs, EmptyStoreShowsDefaultsAndWritesNothing)
{
    // The same QSettings object outlives the dialog, so its keys can be checked once the dialog is
    // gone.
    auto settings = store();
    {
        frmSet dlg(*settings);
        EXPECT_TRUE(dlg.chkRemind->isChecked());
        // Three days is the default, shown as 提前 3 天, within a range of 0 to 30.
        EXPECT_EQ(dlg.spnRemindDays->value(), 3);
        EXPECT_EQ(dlg.spnRemindDays->text(), QStringLiteral("提前 3 天"));
        EXPECT_EQ(dlg.spnRemindDays->minimum(), 0);
        EXPECT_EQ(dlg.spnRemindDays->maximum(), 30);
        EXPECT_TRUE(dlg.chkTray->isChecked());
        EXPECT_FALSE(dlg.chkCloseToTray->isChecked());
        EXPECT_TRUE(dlg.chkCheckRelease->isChecked());
        EXPECT_FALSE(dlg.chkShowAge->isChecked());
        EXPECT_FALSE(dlg.chkShortMonth->isChecked());
        EXPECT_TRUE(dlg.chkShowLunar->isChecked());
        EXPECT_EQ(dlg.chkShowLunar->text(), QStringLiteral("农历日子同时显示农历日期"));
        EXPECT_EQ(dlg.chkRemind->text(), QStringLiteral("提前提醒"));
        EXPECT_EQ(dlg.chkTray->text(), QStringLiteral("显示托盘图标"));
        EXPECT_EQ(dlg.chkCloseToTray->text(), QStringLiteral("关闭窗口时隐藏到托盘"));
        EXPECT_EQ(dlg.chkCheckRelease->text(), QStringLiteral("启动时检查新版本"));
        EXPECT_EQ(dlg.chkShowAge->text(), QStringLiteral("显示年龄和周年"));
        EXPECT_EQ(dlg.chkShortMonth->text(), QStringLiteral("2月29日和农历三十在没有这一天的年份提前一天"));
        EXPECT_EQ(dlg.cmdExport->text(), QStringLiteral("导出…"));
        EXPECT_EQ(dlg.cmdImport->text(), QStringLiteral("导入…"));
    }
    // The dialog only showed defaults, so it wrote no key.
    EXPECT_TRUE(settings->allKeys().isEmpty());
}

TEST_F(FrmSetPrefs, ChangesAreStoredAtOnceAndShownAgain)
{
    auto settings = store();
    {
        frmSet dlg(*settings);
        // Disabled boxes are skipped: the tray boxes may be, where the desktop has no tray or the
        // tray box was just turned off.
        for (QCheckBox* box : boxes(dlg)) {
            if (box->isEnabled())
                box->click();
        }
        dlg.spnRemindDays->setValue(0);
    }
    // Tray and CloseToTray are not checked: whether their boxes were clicked depends on the tray.
    EXPECT_EQ(stored(QStringLiteral("Remind")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("RemindDays")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("CheckRelease")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("ShowAge")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("ShortMonth")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("ShowLunarDate")), QStringLiteral("0"));

    // Read back by a fresh dialog over the file itself.
    auto reread = store();
    frmSet dlg(*reread);
    EXPECT_FALSE(dlg.chkRemind->isChecked());
    EXPECT_FALSE(dlg.spnRemindDays->isEnabled()); // no days to choose without reminders
    EXPECT_EQ(dlg.spnRemindDays->value(), 0);
    EXPECT_FALSE(dlg.chkCheckRelease->isChecked());
    EXPECT_TRUE(dlg.chkShowAge->isChecked());
    EXPECT_TRUE(dlg.chkShortMonth->isChecked());
    EXPECT_FALSE(dlg.chkShowLunar->isChecked());
    dlg.chkRemind->click();
    EXPECT_TRUE(dlg.spnRemindDays->isEnabled());
    // The click alone stored the value, with the dialog still open.
    EXPECT_EQ(stored(QStringLiteral("Remind")), QStringLiteral("1"));
}

// 提醒时间: off by default (the reminder comes at the start and at midnight); checked, the chosen time is
// stored and read back; reminders off leave nothing to choose.
TEST_F(FrmSetPrefs, RemindTimeIsStoredAndShownAgain)
{
    auto settings = store();
    {
        frmSet dlg(*settings);
        EXPECT_EQ(dlg.chkRemindTime->text(), QStringLiteral("提醒时间"));
        EXPECT_FALSE(dlg.chkRemindTime->isChecked());
        EXPECT_FALSE(dlg.tmRemindTime->isEnabled());
        dlg.chkRemindTime->click();
        EXPECT_TRUE(dlg.tmRemindTime->isEnabled());
        dlg.tmRemindTime->setTime(QTime(7, 45));
    }
    // The time is stored as hours and minutes with two digits each.
    EXPECT_EQ(stored(QStringLiteral("RemindTime")), QStringLiteral("07:45"));
    {
        auto reread = store();
        frmSet dlg(*reread);
        EXPECT_TRUE(dlg.chkRemindTime->isChecked());
        EXPECT_EQ(dlg.tmRemindTime->time(), QTime(7, 45));
        dlg.chkRemind->click();
        EXPECT_FALSE(dlg.chkRemindTime->isEnabled());
        EXPECT_FALSE(dlg.tmRemindTime->isEnabled());
        dlg.chkRemind->click();
        // With reminders on again, unchecking the box clears the stored time to empty.
        dlg.chkRemindTime->click();
    }
    EXPECT_EQ(stored(QStringLiteral("RemindTime")), QString());
    // A value no time reads as unset.
    setStored(QStringLiteral("RemindTime"), QStringLiteral("25:99"));
    auto bad = store();
    frmSet dlg(*bad);
    EXPECT_FALSE(dlg.chkRemindTime->isChecked());
}

TEST_F(FrmSetPrefs, TrayBoxesWhereATrayExistsOrNot)
{
    // Tray off and CloseToTray on are stored before the dialog opens; both are shown as stored
    // even where they cannot be changed.
    setStored(QStringLiteral("Tray"), QStringLiteral("0"));
    setStored(QStringLiteral("CloseToTray"), QStringLiteral("1"));
    auto settings = store();
    frmSet dlg(*settings);
    EXPECT_FALSE(dlg.chkTray->isChecked());
    EXPECT_TRUE(dlg.chkCloseToTray->isChecked());
    // Without a tray both boxes are disabled and the tray box gives the reason in its tooltip; the
    // rest of the test needs a tray.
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

// Each value lies outside what its key accepts: Remind other than 0 or 1, days outside 0 to 30 or
// not a whole number, and other boxes given text, a fraction or a blank.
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
        // Each case starts from no file, so only its one bad key is stored.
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
        // The bad value is still there after the dialog closes: showing a default does not write
        // it back.
        EXPECT_EQ(stored(QString::fromLatin1(c.key)), QString::fromUtf8(c.value));
    }
}

} // namespace
} // namespace memvela::test

#include "FrmSetTest.moc"
