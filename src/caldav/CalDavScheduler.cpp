// CalDavScheduler: the timers on the owner's thread, the publish on a QThread per run.
#include "caldav/CalDavScheduler.h"

#include <QCryptographicHash>
#include <QThread>

namespace memvela {

QByteArray PlanHash(const CalDavPlan& plan, const CalDavAccount& account)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(account.url.toString().toUtf8() + '\n' + account.user.toUtf8() + '\n');
    for (const auto& [name, event] : plan.events)
        hash.addData(name.toUtf8() + ' ' + event.hash + '\n');
    return hash.result();
}

CalDavScheduler::CalDavScheduler(Planner planner, PasswordSource passwords, QObject* parent)
    : QObject(parent), m_planner(std::move(planner)), m_passwords(std::move(passwords)),
      m_statePath(CalDavState::DefaultPath())
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(2000);
    connect(&m_pause, &QTimer::timeout, this, &CalDavScheduler::startPublish);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CalDavScheduler::startPublish);
    // Once an hour is enough to notice a new day: the events ahead then move on by a year at most a day
    // late, and a retry that waits for the network is not hurried.
    m_daily.setInterval(60 * 60 * 1000);
    connect(&m_daily, &QTimer::timeout, this, &CalDavScheduler::Changed);
}

CalDavScheduler::~CalDavScheduler()
{
    m_stop = true;
    if (m_worker) {
        m_worker->requestInterruption();
        m_worker->wait();
        delete m_worker;
    }
}

void CalDavScheduler::setDelays(int pauseMs, int firstRetryMs, int longestRetryMs)
{
    m_pause.setInterval(pauseMs);
    m_firstRetryMs = firstRetryMs;
    m_longestRetryMs = longestRetryMs;
}

void CalDavScheduler::SetAccount(const CalDavAccount& account)
{
    const bool same = account.url == m_account.url && account.user == m_account.user &&
                      account.password == m_account.password;
    m_account = account;
    if (!enabled()) {
        m_pause.stop();
        m_retry.stop();
        m_daily.stop();
        return;
    }
    m_daily.start();
    if (!same) {
        // After the pause, not here: at start the window paints first, and typing an address and a
        // password in the settings makes one publish, not two.
        m_publishedHash.clear();
        m_retryMs = 0;
        m_retry.stop();
        m_pause.start();
    }
}

void CalDavScheduler::Changed()
{
    if (enabled() && !m_retry.isActive())
        m_pause.start();
}

void CalDavScheduler::PublishNow()
{
    if (!enabled())
        return;
    m_pause.stop();
    m_retry.stop();
    startPublish();
}

void CalDavScheduler::startPublish()
{
    if (!enabled())
        return;
    if (m_worker) {
        m_again = true;
        return;
    }
    CalDavPlan plan = m_planner();
    const QByteArray planHash = PlanHash(plan, m_account);
    // Saving what was already published (a view switched, the same list saved again) costs nothing.
    if (planHash == m_publishedHash && plan.today == m_publishedDay)
        return;
    emit started();
    const CalDavAccount account = m_account;
    const QString statePath = m_statePath;
    const PasswordSource passwords = m_passwords;
    const Date day = plan.today;
    m_worker = QThread::create([this, account, statePath, passwords, planHash, day, plan = std::move(plan)] {
        CalDavAccount withPassword = account;
        if (withPassword.password.isEmpty() && passwords)
            withPassword.password = passwords(account);
        CalDavState state = CalDavState::Load(statePath);
        const PublishResult result = PublishToCalDav(withPassword, plan, state);
        state.Save(statePath);
        if (!m_stop)
            QMetaObject::invokeMethod(
                this, [this, result, planHash, day] { onDone(result, planHash, day); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void CalDavScheduler::onDone(const PublishResult& result, const QByteArray& planHash, Date day)
{
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    if (result.ok) {
        m_publishedHash = planHash;
        m_publishedDay = day;
        m_retryMs = 0;
    }
    // The retry is set before the outcome is told, so that those told can say when there is one.
    const bool again = std::exchange(m_again, false);
    // A wrong password or address stays wrong until the user changes it, which publishes anew.
    const bool userMustAct =
        result.fault == CalDavClient::Fault::Login || result.fault == CalDavClient::Fault::Address;
    if (!result.ok && !userMustAct && !again) {
        m_retryMs = m_retryMs ? std::min(m_retryMs * 2, m_longestRetryMs) : m_firstRetryMs;
        m_retry.start(m_retryMs);
    }
    emit finished(result);
    if (again)
        startPublish();
}

} // namespace memvela
