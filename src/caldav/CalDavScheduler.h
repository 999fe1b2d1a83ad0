// CalDavScheduler: when the list is published, without the window ever waiting on the network. A change
// asks for a publish after a short pause (a burst of saves makes one), the start and every new day ask
// too, and each publish runs on a worker thread of its own. A failure keeps the request: it is tried
// again later, at growing intervals, until it goes through or a newer list replaces it.
#pragma once

#include "caldav/CalDavPublisher.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

class QThread;

namespace memvela {

class CalDavScheduler : public QObject {
    Q_OBJECT
public:
    // planner builds the plan from the list as it is now, on this object's thread.
    using Planner = std::function<CalDavPlan()>;
    // The account's password, asked on the worker thread (the desktop's secret store may take a while).
    using PasswordSource = std::function<QString(const CalDavAccount&)>;

    CalDavScheduler(Planner planner, PasswordSource passwords, QObject* parent = nullptr);
    ~CalDavScheduler() override; // a publish under way is cut short at its next request

    // The account to publish to (its password is asked for at each publish); an empty address turns
    // publishing off. A new account publishes after the pause.
    void SetAccount(const CalDavAccount& account);
    bool enabled() const { return !m_account.url.isEmpty(); }
    void setStatePath(const QString& path) { m_statePath = path; }
    // The pause after a change, the first retry's delay and the longest one.
    void setDelays(int pauseMs, int firstRetryMs, int longestRetryMs);

    // The list changed: publish after the pause unless it ends up as it was last published.
    void Changed();
    // Publish as soon as no other publish runs.
    void PublishNow();

    bool busy() const { return m_worker != nullptr; }
    bool retrying() const { return m_retry.isActive(); }

signals:
    void started();
    // Every publish's outcome; a failure is followed by a retry unless the login or address is wrong.
    void finished(const PublishResult& result);

private:
    void startPublish();
    void onDone(const PublishResult& result, const QByteArray& planHash, Date day);

    Planner m_planner;
    PasswordSource m_passwords;
    CalDavAccount m_account;
    QString m_statePath;
    QTimer m_pause;
    QTimer m_retry;
    QTimer m_daily;
    int m_firstRetryMs = 30 * 1000;
    int m_longestRetryMs = 30 * 60 * 1000;
    int m_retryMs = 0;
    QThread* m_worker = nullptr;
    bool m_again = false;       // a request came while a publish ran
    QByteArray m_publishedHash; // of the plan last published whole, with its account
    Date m_publishedDay = kZeroDate;
    std::atomic<bool> m_stop{false};
};

// A hash of everything a plan would write, to tell an unchanged list from a changed one.
QByteArray PlanHash(const CalDavPlan& plan, const CalDavAccount& account);

} // namespace memvela
