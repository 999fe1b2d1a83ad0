// CalDavPassword: the secret store's calls (qtkeychain's jobs, waited for; on Windows the Credential
// Manager's own functions), the session's copy beside them.
#include "caldav/CalDavPassword.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QUrl>

#if defined(MEMVELA_HAVE_KEYCHAIN) && defined(Q_OS_WIN)
#include <string>
#include <windows.h>
// After windows.h, which it builds on.
#include <wincred.h>
#elif defined(MEMVELA_HAVE_KEYCHAIN)
#include <qt6keychain/keychain.h>
#endif

namespace memvela {

namespace {

const QString kService = QStringLiteral("Memvela");

// One login per server and user: the calendar's path may change with the calendar chosen.
QString keyFor(const QString& address, const QString& user)
{
    const QUrl url(address);
    return user + u'@' + url.scheme() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(url.scheme() == QLatin1String("http") ? 80 : 443));
}

QMutex sessionLock;
QHash<QString, QString>& session()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

QString sessionOnly(const QString& why)
{
    return why.isEmpty() ? QStringLiteral("没有可用的系统密码库，密码只保留到程序退出")
                         : QStringLiteral("没有可用的系统密码库（%1），密码只保留到程序退出").arg(why);
}

// The store itself: storeRead gives the password, or nothing with why when the store could not be
// asked (an empty why: there is none kept); storeWrite gives why it did not take one, empty once it has.
#if defined(MEMVELA_HAVE_KEYCHAIN) && defined(Q_OS_WIN)

// Generic credentials of the current user, as the control panel's Credential Manager lists them: the
// target names the program and the login, the blob holds the password in UTF-16.
std::wstring targetFor(const QString& key)
{
    return (kService + u'/' + key).toStdWString();
}

std::optional<QString> storeRead(const QString& key, QString* why)
{
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(targetFor(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        if (code != ERROR_NOT_FOUND)
            *why = qt_error_string(static_cast<int>(code));
        return std::nullopt;
    }
    const QString password =
        QString::fromWCharArray(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                credential->CredentialBlobSize / sizeof(wchar_t));
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return password;
}

QString storeWrite(const QString& key, const QString& user, const QString& password)
{
    std::wstring target = targetFor(key);
    std::wstring name = user.toStdWString();
    std::wstring blob = password.toStdWString();
    const size_t bytes = blob.size() * sizeof(wchar_t);
    if (bytes > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return QStringLiteral("密码超过 %1 个字符，Windows 凭据管理器存不下")
            .arg(CRED_MAX_CREDENTIAL_BLOB_SIZE / sizeof(wchar_t));
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = name.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes);
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // Kept on this computer across logons, not carried to others by a roaming profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    const DWORD code = GetLastError();
    SecureZeroMemory(blob.data(), bytes);
    return written ? QString() : qt_error_string(static_cast<int>(code));
}

void storeRemove(const QString& key)
{
    CredDeleteW(targetFor(key).c_str(), CRED_TYPE_GENERIC, 0);
}

// The Credential Manager answers at once, so the window need not be spared a wait.
void storeWriteLater(const QString& key, const QString& user, const QString& password, QObject* context,
                     std::function<void(const QString& why)> done)
{
    const QString why = storeWrite(key, user, password);
    QMetaObject::invokeMethod(
        context, [done, why] { done(why); }, Qt::QueuedConnection);
}

#elif defined(MEMVELA_HAVE_KEYCHAIN)

template <class Job> bool run(Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

std::optional<QString> storeRead(const QString& key, QString* why)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    if (run(job))
        return job.textData();
    if (job.error() != QKeychain::EntryNotFound)
        *why = job.errorString();
    return std::nullopt;
}

QString storeWrite(const QString& key, const QString&, const QString& password)
{
    QKeychain::WritePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(password);
    return run(job) ? QString() : job.errorString();
}

void storeRemove(const QString& key)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    run(job);
}

void storeWriteLater(const QString& key, const QString&, const QString& password, QObject* context,
                     std::function<void(const QString& why)> done)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done](QKeychain::Job*) {
        done(job->error() == QKeychain::NoError ? QString() : job->errorString());
    });
    job->start();
}

#endif

} // namespace

bool CalDavPassword::StoreBuiltIn()
{
#ifdef MEMVELA_HAVE_KEYCHAIN
    return true;
#else
    return false;
#endif
}

std::optional<QString> CalDavPassword::Read(const QString& address, const QString& user, QString* error)
{
    const QString key = keyFor(address, user);
    {
        QMutexLocker lock(&sessionLock);
        if (session().contains(key))
            return session().value(key);
    }
#ifdef MEMVELA_HAVE_KEYCHAIN
    QString why;
    const std::optional<QString> stored = storeRead(key, &why);
    if (error && !why.isEmpty())
        *error = QStringLiteral("读不了系统的密码库（%1）").arg(why);
    return stored;
#else
    if (error)
        *error = QStringLiteral("这个版本没有系统密码库");
    return std::nullopt;
#endif
}

bool CalDavPassword::Write(const QString& address, const QString& user, const QString& password,
                           QString* error)
{
    const QString key = keyFor(address, user);
#ifdef MEMVELA_HAVE_KEYCHAIN
    const QString why = storeWrite(key, user, password);
    if (why.isEmpty()) {
        QMutexLocker lock(&sessionLock);
        session().remove(key);
        return true;
    }
#else
    const QString why;
#endif
    if (error)
        *error = sessionOnly(why);
    QMutexLocker lock(&sessionLock);
    session().insert(key, password);
    return false;
}

void CalDavPassword::Store(const QString& address, const QString& user, const QString& password,
                           QObject* context, std::function<void(const QString& error)> done)
{
    const QString key = keyFor(address, user);
    {
        QMutexLocker lock(&sessionLock);
        session().insert(key, password);
    }
#ifdef MEMVELA_HAVE_KEYCHAIN
    storeWriteLater(key, user, password, context,
                    [done](const QString& why) { done(why.isEmpty() ? QString() : sessionOnly(why)); });
#else
    QMetaObject::invokeMethod(
        context, [done] { done(sessionOnly({})); }, Qt::QueuedConnection);
#endif
}

void CalDavPassword::Remove(const QString& address, const QString& user)
{
    const QString key = keyFor(address, user);
    {
        QMutexLocker lock(&sessionLock);
        session().remove(key);
    }
#ifdef MEMVELA_HAVE_KEYCHAIN
    storeRemove(key);
#endif
}

} // namespace memvela
