// CalDavPassword: qtkeychain's jobs, waited for; the session's copy beside them.
#include "caldav/CalDavPassword.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QUrl>

#ifdef MEMVELA_HAVE_KEYCHAIN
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

#ifdef MEMVELA_HAVE_KEYCHAIN
template <class Job> bool run(Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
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
    QKeychain::ReadPasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    if (run(job))
        return job.textData();
    if (error && job.error() != QKeychain::EntryNotFound)
        *error = QStringLiteral("读不了系统的密码库（%1）").arg(job.errorString());
#else
    if (error)
        *error = QStringLiteral("这个版本没有系统密码库");
#endif
    return std::nullopt;
}

bool CalDavPassword::Write(const QString& address, const QString& user, const QString& password,
                           QString* error)
{
    const QString key = keyFor(address, user);
#ifdef MEMVELA_HAVE_KEYCHAIN
    QKeychain::WritePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(password);
    if (run(job)) {
        QMutexLocker lock(&sessionLock);
        session().remove(key);
        return true;
    }
    if (error)
        *error = QStringLiteral("没有可用的系统密码库（%1），密码只保留到程序退出").arg(job.errorString());
#else
    if (error)
        *error = QStringLiteral("没有可用的系统密码库，密码只保留到程序退出");
#endif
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
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done](QKeychain::Job*) {
        done(
            job->error() == QKeychain::NoError
                ? QString()
                : QStringLiteral("没有可用的系统密码库（%1），密码只保留到程序退出").arg(job->errorString()));
    });
    job->start();
#else
    QMetaObject::invokeMethod(
        context, [done] { done(QStringLiteral("没有可用的系统密码库，密码只保留到程序退出")); },
        Qt::QueuedConnection);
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
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    run(job);
#endif
}

} // namespace memvela
