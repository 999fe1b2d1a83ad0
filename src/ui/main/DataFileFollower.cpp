// DataFileFollower: the watch, the look, and the wait for a half-written file.
#include "ui/main/DataFileFollower.h"

#include <QFileInfo>

#include <utility>

namespace memvela {

namespace {

// A version that reads worse than the last is looked at again this often, this many times, before the
// window keeps its own list and says so.
constexpr int kHalfWrittenWaitMs = 300;
constexpr int kHalfWrittenLooks = 4;
// After that, it is looked at now and then for a while: a version whose last line lacks its line end
// is whole only once it has stayed so for some seconds.
constexpr int kLaterWaitMs = 2000;
constexpr int kLaterLooks = 15;

} // namespace

DataFileFollower::DataFileFollower(Records& records, QObject* parent) : QObject(parent), m_records(records)
{
    m_again.setSingleShot(true);
    m_again.setInterval(kHalfWrittenWaitMs);
    connect(&m_again, &QTimer::timeout, this, &DataFileFollower::lookAfterChange);
}

void DataFileFollower::Start()
{
    if (m_watch)
        return;
    m_watch = new DataFileWatch(m_records.dataFilePath(), this);
    connect(m_watch, &DataFileWatch::changed, this, [this] {
        m_halfWrittenLooks = 0;
        lookAfterChange();
    });
    Look();
}

DataFileFollower::~DataFileFollower()
{
    if (m_worker)
        m_worker->wait();
    if (m_copiesWorker)
        m_copiesWorker->wait();
}

void DataFileFollower::lookAfterChange()
{
    if (m_worker) {
        m_lookAgain = true;
        return;
    }
    if (QFileInfo(m_records.dataFilePath()).size() < m_backgroundFrom) {
        Look();
        return;
    }
    std::shared_ptr<Records::FollowJob> job = m_records.PrepareFollow();
    if (!job)
        return;
    m_worker = QThread::create([job] { Records::RunFollow(*job); });
    connect(m_worker, &QThread::finished, this, [this, job] {
        m_worker->deleteLater();
        m_worker = nullptr;
        emit aboutToLook();
        QString error;
        const Records::Follow follow = m_records.ApplyFollow(*job, &error);
        took(follow, error);
        if (std::exchange(m_lookAgain, false))
            lookAfterChange();
    });
    m_worker->start();
}

void DataFileFollower::Look()
{
    if (!m_records.FollowsDataFile())
        return;
    emit aboutToLook();
    QString error;
    const Records::Follow follow = m_records.FollowDataFile(&error);
    took(follow, error);
}

void DataFileFollower::took(Records::Follow follow, const QString& error)
{
    switch (follow) {
    case Records::Follow::Same:
        break;
    case Records::Follow::Taken:
        m_halfWrittenLooks = 0;
        m_halfWrittenTold = false;
        emit entriesChanged();
        break;
    case Records::Follow::HalfWritten:
        if (++m_halfWrittenLooks < kHalfWrittenLooks) {
            m_again.start(kHalfWrittenWaitMs);
            return;
        }
        if (m_halfWrittenLooks < kHalfWrittenLooks + kLaterLooks)
            m_again.start(kLaterWaitMs);
        if (!std::exchange(m_halfWrittenTold, true))
            emit notice(QStringLiteral("数据文件有读不懂的行，可能还没写完：仍显示原来的项目，文件未改动。"));
        return;
    case Records::Follow::Failed:
        emit entriesChanged();
        emit notice(QStringLiteral("保存数据出错!") + error);
        return;
    }

    lookForCopies();
}

void DataFileFollower::lookForCopies()
{
    // The folder may hold thousands of files, and a copy may be anything that carries the name: the
    // listing and the reading run on a worker, and the window only merges what it found.
    if (m_copiesWorker) {
        m_copiesAgain = true;
        return;
    }
    std::shared_ptr<Records::CopiesJob> job = m_records.PrepareCopies();
    if (!job)
        return;
    m_copiesWorker = QThread::create([job] { Records::RunCopies(*job); });
    connect(m_copiesWorker, &QThread::finished, this, [this, job] {
        m_copiesWorker->deleteLater();
        m_copiesWorker = nullptr;
        emit aboutToLook();
        QStringList moved;
        QString copyError;
        const int added = m_records.ApplyCopies(*job, &moved, &copyError);
        // The list is drawn again before anything is said of a failed save: the merge may have re-keyed it.
        if (added > 0 || !moved.isEmpty() || !copyError.isEmpty())
            emit entriesChanged();
        if (!copyError.isEmpty())
            emit notice(QStringLiteral("保存数据出错!") + copyError);
        if (added > 0)
            emit notice(QStringLiteral("已合并另一台电脑上的 %1 项").arg(added));
        if (std::exchange(m_copiesAgain, false) || Records::MoreCopies(*job))
            lookForCopies();
    });
    m_copiesWorker->start();
}

} // namespace memvela
