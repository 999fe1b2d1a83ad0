// The settings group 同步到日历: what typing in it stores, what it warns of, and that the password stays
// out of Memvela.ini (with no secret store here, it is kept for the session and the group says so).
#include "ui/publish/CalDavGroup.h"
#include "caldav/CalDavPassword.h"
#include "prefs/Preferences.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace memvela {
namespace {

TEST(CalDavGroup, StoresWhatIsTypedWarnsOfPlainHttpAndKeepsThePasswordOutOfTheIni)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Memvela.ini"));
    QSettings store(ini, QSettings::IniFormat);
    Preferences prefs(store);
    CalDavGroup group(prefs);
    QSignalSpy changed(&group, &CalDavGroup::accountChanged);
    EXPECT_FALSE(group.chkCalDav->isChecked());
    EXPECT_FALSE(group.cmdCalDavTest->isEnabled()); // nothing to test yet

    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    };
    const struct {
        const char* typed;
        const char* stored;
        const char* status; // the start of the status line
    } cases[] = {
        {"cloud.example.org/remote.php/dav/", "https://cloud.example.org/remote.php/dav/", "地址已保存"},
        {"http://127.0.0.1:5232/", "http://127.0.0.1:5232/", "地址已保存"}, // loopback needs no https
        {"http://cloud.example.org/dav/", "http://cloud.example.org/dav/", "注意：地址是不加密的 http"},
        {"ftp://cloud.example.org/", "ftp://cloud.example.org/", "日历地址不对"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(group.txtCalDavUrl, QString::fromUtf8(c.typed));
        EXPECT_EQ(prefs.CalDavUrl(), QString::fromUtf8(c.stored));
        EXPECT_EQ(group.txtCalDavUrl->text(), QString::fromUtf8(c.stored));
        EXPECT_TRUE(group.lblCalDavStatus->text().startsWith(QString::fromUtf8(c.status)))
            << group.lblCalDavStatus->text().toStdString();
    }
    EXPECT_TRUE(group.cmdCalDavTest->isEnabled());

    type(group.txtCalDavUrl, QStringLiteral("https://cloud.example.org/dav/"));
    type(group.txtCalDavUser, QStringLiteral("alice"));
    type(group.txtCalDavPassword, QStringLiteral("pass-word-1"));
    EXPECT_EQ(prefs.CalDavUser(), QStringLiteral("alice"));
    EXPECT_TRUE(group.txtCalDavPassword->text().isEmpty());
    EXPECT_EQ(CalDavPassword::Read(prefs.CalDavUrl(), QStringLiteral("alice")),
              QStringLiteral("pass-word-1"));
    // The store's answer comes later; the bound only keeps a broken run from hanging.
    QDeadlineTimer bound(20000);
    while (!group.lblCalDavStatus->text().contains(QStringLiteral("密码只保留到程序退出")) &&
           !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(group.lblCalDavStatus->text().contains(QStringLiteral("密码只保留到程序退出")))
        << group.lblCalDavStatus->text().toStdString();

    group.chkCalDav->click();
    EXPECT_TRUE(prefs.CalDav());
    EXPECT_GE(changed.count(), 3);
    store.sync();
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("pass-word-1"));
}

} // namespace
} // namespace memvela
