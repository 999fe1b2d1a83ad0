// DataFileFollower: keeps the window's list in step with a data file that others change too (a sync
// tool, an import on the command line, another computer): reads new versions, merges conflict copies
// beside the file, and says what it did in one line of text for the window.
#pragma once

#include "records/Records.h"
#include "sync/DataFileWatch.h"

#include <QObject>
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

    DataFileWatch* watch() const { return m_watch; }

signals:
    // Before a look that may change the entries: the window notes what its rows show.
    void aboutToLook();
    // The entries changed: the list shows them again.
    void entriesChanged();
    // Something the user should know, in a line of its own.
    void notice(const QString& text);

private:
    Records& m_records;
    DataFileWatch* m_watch = nullptr;
    QTimer m_again;
    int m_halfWrittenLooks = 0;
    bool m_halfWrittenTold = false;
};

} // namespace memvela
