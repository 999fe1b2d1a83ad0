// The window with the age and short-month settings, and exports and imports through its actions.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/ExchangeActions.h"
#include "ui/main/frmMain.h"

#include "ui/settings/frmSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace memvela {
namespace {

// Runs `act` once on the next modal window of type T, as soon as it shows.
template <class T> void WhenModal(std::function<void(T*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll->stop();
        poll->deleteLater();
        act(w);
    });
    poll->start();
}

// Chooses path in a file dialog and accepts it, then runs `then`. A file dialog leaves its name field as
// it is while that field has the focus, and reads its folder on a thread of its own: the focus is taken
// from the field first, and the accept is tried again until the dialog closes.
void AcceptFile(QFileDialog* dialog, const QString& path, std::function<void()> then)
{
    if (QWidget* focus = QApplication::focusWidget(); focus && dialog->isAncestorOf(focus))
        focus->clearFocus();
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which checks the name
    if (dialog->isVisible()) {
        QTimer::singleShot(20, dialog, [=] { AcceptFile(dialog, path, then); });
        return;
    }
    then();
}

class ExchangeWindow : public testing::Test {
protected:
    QTemporaryDir dir;
    MockClock clock{*MakeDate(2026, 12, 13)};

    QString dataPath() const { return dir.filePath(QStringLiteral("数据.txt")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    void SetUp() override
    {
        QFile f(dataPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GbkText().Encode(QStringLiteral("1,奶奶生日,1940,12,14,1,1940-12-14,2026-12-14\r\n"
                                                "1,小明生日,2000,2,29,1,2000-2-29,2028-2-29\r\n")));
    }

    void setSetting(const char* key, const char* value)
    {
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("设置/") + QLatin1String(key), QLatin1String(value));
    }

    std::unique_ptr<frmMain> start()
    {
        frmMain::Options options;
        options.dataFilePath = dataPath();
        options.settingsPath = settingsPath();
        options.lockFilePath = dir.filePath(QStringLiteral("Memvela.lock"));
        options.clock = &clock;
        options.releaseUrl = QStringLiteral("http://127.0.0.1:1/");
        options.quitOnClose = false;
        auto w = std::make_unique<frmMain>(options);
        EXPECT_TRUE(w->Load());
        return w;
    }

    // The entry and, where the age column shows one, its age.
    static QStringList column1(frmMain& w)
    {
        QStringList texts;
        for (int i = 0; i < w.lv().ItemCount(); ++i) {
            const QString age = w.lv().GetItemText(i, 3);
            texts << w.lv().GetItemText(i, 1) + (age.isEmpty() ? QString() : u' ' + age);
        }
        return texts;
    }
};

TEST_F(ExchangeWindow, SettingsTakeEffectAtStartAndWhenTheDialogCloses)
{
    setSetting("ShowAge", "1");
    setSetting("ShortMonth", "1");
    auto w = start();
    EXPECT_TRUE(w->records().ShortMonthRule());
    EXPECT_EQ(column1(*w), (QStringList{"奶奶生日 2026-12-14 86岁", "小明生日 2027-2-28 27岁"}));

    setSetting("ShowAge", "0");
    setSetting("ShortMonth", "0");
    w->ApplySettings();
    EXPECT_FALSE(w->records().ShortMonthRule());
    EXPECT_EQ(column1(*w), (QStringList{"奶奶生日 2026-12-14", "小明生日 2028-2-29"}));
    // The moved next date is saved.
    QFile f(dataPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        GbkText().Decode(f.readAll()).contains(QStringLiteral("1,小明生日,2000,2,29,1,2000-2-29,2028-2-29")));
}

TEST_F(ExchangeWindow, ExportThenImportIntoAnotherWindowsRecords)
{
    auto w = start();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QString error;
    for (const char* name : {"out.csv", "out.ics"})
        EXPECT_TRUE(ExportToFile(w->records(), settings, dir.filePath(QLatin1String(name)), &error)) << name;
    QFile ics(dir.filePath(QStringLiteral("out.ics")));
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ics.readAll().startsWith("BEGIN:VCALENDAR"));
    EXPECT_FALSE(
        ExportToFile(w->records(), settings, dir.filePath(QStringLiteral("missing/out.csv")), &error));
    EXPECT_FALSE(error.isEmpty());

    // Into the window's own records: nothing twice; a vCard adds its birthday and the list shows it.
    EXPECT_EQ(ImportFromFile(w->records(), dir.filePath(QStringLiteral("out.csv"))).duplicates, 2);
    const ImportResult vcf =
        ImportFromFile(w->records(), QStringLiteral(MEMVELA_TEST_DATA_DIR "/exchange/mail_program_v4.vcf"));
    EXPECT_EQ(vcf.added, 3); // 吴八's birthday without a year too
    w->ShowList();
    EXPECT_EQ(w->lv().ItemCount(), 5);
    EXPECT_FALSE(ImportFromFile(w->records(), dir.filePath(QStringLiteral("none.csv"))).ok);
}

TEST_F(ExchangeWindow, SettingsDialogExportsImportsAndShowsAgesAtOnce)
{
    auto w = start();
    const QString csv = dir.filePath(QStringLiteral("entries.csv"));
    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("类型,名称,年,月,日,历法\n纪念日,认识,2016,12,16,公历\n");
    table.close();

    QString told;
    QStringList ages;
    const QString ics = dir.filePath(QStringLiteral("cal"));
    QString exported;
    QStringList folders; // where each file dialog opened
    WhenModal<frmSet>([&](frmSet* set) {
        // Export: a name without a suffix takes the chosen format's; a message says what was written.
        WhenModal<QFileDialog>([&, set](QFileDialog* save) {
            folders << save->directory().absolutePath();
            AcceptFile(save, ics, [&, set] { WhenModal<QMessageBox>([&, set](QMessageBox* done) {
                exported = done->text();
                done->accept();
                // Import through the same dialog, then the message.
                WhenModal<QFileDialog>([&, set](QFileDialog* open) {
                    folders << open->directory().absolutePath();
                    AcceptFile(open, csv, [&, set] {
                        WhenModal<QMessageBox>([&, set](QMessageBox* box) {
                            told = box->text();
                            box->accept();
                            set->chkShowAge->click();
                            ages = column1(*w);
                            set->cmdClose->click();
                        });
                    });
                });
                // Once the export has returned.
                QTimer::singleShot(0, set, [set] { set->cmdImport->click(); });
            }); });
        });
        set->cmdExport->click();
    });
    w->cmdSet->click();

    QFile written(ics + QStringLiteral(".ics"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray icsText = written.readAll();
    EXPECT_EQ(icsText.count("BEGIN:VEVENT"), 2) << icsText.toStdString();
    EXPECT_EQ(exported,
              QStringLiteral("已导出 2 项到 ") + QDir::toNativeSeparators(ics + QStringLiteral(".ics")));
    EXPECT_EQ(told, QStringLiteral("导入 1 项"));
    EXPECT_EQ(ages,
              (QStringList{"奶奶生日 2026-12-14 86岁", "认识 2026-12-16 10周年", "小明生日 2028-2-29 28岁"}));
    EXPECT_EQ(w->records().CountdownItems().Count(), 3);

    // The first dialog opens in the documents folder (the home folder without one), not the working
    // folder; the next one where the user went, and so do the dialogs of a later start.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(folders, (QStringList{QFileInfo(documents).isDir() ? documents : QDir::homePath(),
                                    QFileInfo(dir.path()).absoluteFilePath()}));
    w.reset();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(ExchangeStartFolder(settings), QFileInfo(dir.path()).absoluteFilePath());
    ASSERT_TRUE(dir.remove());
    EXPECT_EQ(ExchangeStartFolder(settings), folders[0]); // a folder gone since: back to the documents
}

// An import whose save fails imports nothing: the message says so, and the list behind it holds what
// it held, drawn again.
TEST_F(ExchangeWindow, AnImportWhoseSaveFailsSaysSoOverTheListAsItWas)
{
    auto w = start();
    const QStringList before = column1(*w);
    const QString csv = dir.filePath(QStringLiteral("today.csv"));
    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("类型,名称,年,月,日,历法\n纪念日,认识,2016,12,13,公历\n"); // today: it would sort first
    table.close();
    // The save cannot replace a folder.
    ASSERT_TRUE(QFile::remove(dataPath()));
    ASSERT_TRUE(QDir().mkdir(dataPath()));

    QString told;
    QString closing;
    QStringList behind;
    WhenModal<frmSet>([&](frmSet* set) {
        WhenModal<QFileDialog>([&, set](QFileDialog* open) {
            AcceptFile(open, csv, [&, set] { WhenModal<QMessageBox>([&, set](QMessageBox* box) {
                told = box->text();
                behind = column1(*w);
                box->accept();
                // Closing the dialog saves the settings' effect, which fails again and says so.
                WhenModal<QMessageBox>([&](QMessageBox* again) {
                    closing = again->text();
                    again->accept();
                });
                set->cmdClose->click();
            }); });
        });
        set->cmdImport->click();
    });
    w->cmdSet->click();
    EXPECT_TRUE(told.startsWith(QStringLiteral("未导入\n保存数据出错!"))) << told.toStdString();
    EXPECT_EQ(behind, before);
    EXPECT_EQ(column1(*w), before);
    EXPECT_EQ(w->records().CountdownItems().Count(), 2);
    EXPECT_TRUE(closing.startsWith(QStringLiteral("保存数据出错!"))) << closing.toStdString();
}

} // namespace
} // namespace memvela
