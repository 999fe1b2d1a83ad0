// The calendar password: one per server and user, replaced, removed; where the secret store takes it and
// where it does not (then the session keeps it and the text says so).
#include "caldav/CalDavPassword.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it builds on.
#include <wincred.h>
#endif

namespace memvela {
namespace {

const QString kServer = QStringLiteral("https://calendar.memvela-test.invalid/dav/alice/home/");
const QString kAlice = QStringLiteral("alice");
// Every kind of character a password may hold, outside GBK too.
const QString kPassword = QStringLiteral("pä ss,;\"'\\%1 密码 😀").arg(QChar(0x200F));

// Where the build has a secret store, this system's must take a password of ordinary length.
bool storeExpected()
{
#ifdef Q_OS_WIN
    return CalDavPassword::StoreBuiltIn();
#else
    return false; // the tests' session bus points nowhere
#endif
}

TEST(CalDavPassword, OnePerServerAndUserReplacedAndRemoved)
{
    QString error;
    EXPECT_EQ(CalDavPassword::Write(kServer, kAlice, QStringLiteral("first"), &error), storeExpected())
        << error.toStdString();
    EXPECT_EQ(CalDavPassword::Write(kServer, kAlice, kPassword, &error), storeExpected())
        << error.toStdString();

    const struct {
        const char* what;
        QString address, user;
        bool found;
    } cases[] = {
        {"another calendar of the same server",
         QStringLiteral("https://calendar.memvela-test.invalid/cal/2/"), kAlice, true},
        {"the default port named", QStringLiteral("https://calendar.memvela-test.invalid:443/"), kAlice,
         true},
        {"another user", kServer, QStringLiteral("bob"), false},
        {"another port", QStringLiteral("https://calendar.memvela-test.invalid:8443/dav/"), kAlice, false},
        {"plain http", QStringLiteral("http://calendar.memvela-test.invalid/dav/"), kAlice, false},
        {"another server", QStringLiteral("https://memvela-test.invalid/dav/"), kAlice, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> read = CalDavPassword::Read(c.address, c.user);
        EXPECT_EQ(read, c.found ? std::optional<QString>(kPassword) : std::nullopt);
    }

    CalDavPassword::Remove(kServer, kAlice);
    EXPECT_EQ(CalDavPassword::Read(kServer, kAlice), std::nullopt);
}

TEST(CalDavPassword, WhatTheStoreRefusesTheSessionKeepsAndSaysSo)
{
    // Longer than the Credential Manager holds (1280 UTF-16 units).
    const QString password = QString(2000, u'密');
    QString error;
    EXPECT_FALSE(CalDavPassword::Write(kServer, kAlice, password, &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("密码只保留到程序退出"))) << error.toStdString();
    EXPECT_EQ(CalDavPassword::Read(kServer, kAlice), password);
    CalDavPassword::Remove(kServer, kAlice);
    EXPECT_EQ(CalDavPassword::Read(kServer, kAlice), std::nullopt);
}

TEST(CalDavPassword, StoreHoldsAtOnceAndReportsLater)
{
    QObject context;
    std::optional<QString> reported;
    QEventLoop loop;
    CalDavPassword::Store(kServer, kAlice, kPassword, &context, [&](const QString& error) {
        reported = error;
        loop.quit();
    });
    EXPECT_EQ(CalDavPassword::Read(kServer, kAlice), kPassword); // before the store has answered
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);         // a store that never answers fails the test
    loop.exec();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->isEmpty(), storeExpected()) << reported->toStdString();
    CalDavPassword::Remove(kServer, kAlice);
    EXPECT_EQ(CalDavPassword::Read(kServer, kAlice), std::nullopt);
}

#ifdef Q_OS_WIN
// What another program (the control panel, a second Memvela) sees: the password is in the user's
// Credential Manager under the program's name and the login, not only in this process.
TEST(CalDavPassword, TheCredentialManagerHoldsTheLogin)
{
    ASSERT_TRUE(CalDavPassword::Write(kServer, kAlice, kPassword));
    const wchar_t* target = L"Memvela/alice@https://calendar.memvela-test.invalid:443";
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(target, CRED_TYPE_GENERIC, 0, &credential)) << GetLastError();
    EXPECT_EQ(QString::fromWCharArray(credential->UserName), kAlice);
    EXPECT_EQ(QString::fromWCharArray(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                      credential->CredentialBlobSize / sizeof(wchar_t)),
              kPassword);
    CredFree(credential);

    CalDavPassword::Remove(kServer, kAlice);
    EXPECT_FALSE(CredReadW(target, CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}
#endif

} // namespace
} // namespace memvela
