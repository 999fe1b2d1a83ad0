// DataFileFollower: keeps the window's list in step with a data file that others change too (a sync
// tool, an import on the command line, another computer): reads new versions, merges conflict copies
// beside the file, and says what it did in one line of text for the window.
#pragma once

#include "records/Records.h"
#include "sync/DataFileWatch.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace memvela {

class DataFileFollower : public QObject {
    Q_OBJECT
public:
    DataFileFollower(Records& records, QObject* parent = nullptr);

    // Looks at the file and the folder now, and from here on whenever they change.
    void Start();
    // One look: a new version, then conflict copies.
    void Look();
    // A look on another thread for a file of at least this size (a list too long to parse and merge
    // between two frames), taken in when it is done; smaller files are looked at at once.
    void SetBackgroundFrom(qint64 bytes) { m_backgroundFrom = bytes; }
    ~DataFileFollower() override;

    DataFileWatch* watch() const { return m_watch; }

signals:
    // Before a look that may change the entries: the window notes what its rows show.
    void aboutToLook();
    // The entries changed: the list shows them again.
    void entriesChanged();
    // Something the user should know, in a line of its own.
    void notice(const QString& text);

private:
    // After a change: a look now, or on another thread for a large file.
    void lookAfterChange();
    // What a look found, the same for both ways.
    void took(Records::Follow follow, const QString& error);
    // Conflict copies beside the file: found and read on a worker, merged here.
    void lookForCopies();

    Records& m_records;
    qint64 m_backgroundFrom = 2 * 1024 * 1024;
    QThread* m_worker = nullptr;
    bool m_lookAgain = false; // another change came while the worker ran
    QThread* m_copiesWorker = nullptr;
    bool m_copiesAgain = false;
    DataFileWatch* m_watch = nullptr;
    QTimer m_again;
    int m_halfWrittenLooks = 0;
    bool m_halfWrittenTold = false;
};

} // namespace memvela
