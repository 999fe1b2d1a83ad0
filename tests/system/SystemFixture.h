// Test fixture: the autostart folder and the program path moved into a temporary folder, so that no test
// touches the user's own autostart entries.
#pragma once

#include "system/ExePath.h"
#include "system/Registry.h"
#include "system/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Failures show the text, not its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela::test {

// Each test gets a fresh temporary folder. SetUp points XDG_CONFIG_HOME into it and fixes the
// program path, and TearDown undoes both, so the autostart helpers and the entry helpers below all
// resolve inside the temporary folder.
class SystemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test stops here, before the environment is touched, if the temporary folder could
        // not be made.
        ASSERT_TRUE(m_tmp.isValid());
        // The value and the flag are kept apart because qgetenv gives an empty array both for an
        // unset variable and for one set to empty; TearDown needs the flag to choose between
        // restoring and unsetting.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_tmp.filePath(QStringLiteral("config")).toUtf8());
        // Guards that AutostartDir really follows XDG_CONFIG_HOME; otherwise later writes would
        // reach the user's own autostart folder.
        ASSERT_TRUE(AutostartDir().startsWith(m_tmp.path()));
        // The fixed path contains a space, so entries the code under test writes carry a path with
        // a space in it.
        SetExePathOverride(QStringLiteral("/opt/Memvela Apps/memvela"));
    }
    void TearDown() override
    {
        // An empty override ends the fixed path, so later code sees the real program path again.
        SetExePathOverride({});
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString entryPath() const { return AutostartDir() + QStringLiteral("/Memvela.desktop"); }
    bool entryExists() const { return QFile::exists(entryPath()); }
    // A missing or unreadable entry reads as an empty array, which tests can compare like any
    // other content.
    QByteArray entryContent() const
    {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeEntry(const QByteArray& content) const
    {
        // The temporary folder starts with no config tree, so mkpath creates every missing folder
        // on the way to the autostart folder.
        ASSERT_TRUE(QDir().mkpath(AutostartDir()));
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString read() const { return ReadRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName); }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir m_tmp;
    QByteArray m_savedConfigHome;
    bool m_hadConfigHome = false;
};

} // namespace memvela::test
