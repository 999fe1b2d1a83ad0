// DataFileWatch: tells when the data file or its folder may have changed. Sync tools (and Memvela's
// own saves) replace the file by renaming a new one over it, which ends a watch on the old file, so the
// folder is watched too and the file's watch is renewed; the events of a burst come out as one signal,
// at most the settle time after the first of them. A slow
// look at the file's metadata covers folders where the system gives no events.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace memvela {

class DataFileWatch : public QObject {
    Q_OBJECT
public:
    // A symbolic link is followed: the file it names, and that file's folder, are watched.
    explicit DataFileWatch(const QString& dataFilePath, QObject* parent = nullptr);

    // The file and the folder that are watched.
    const QString& filePath() const { return m_file; }
    const QString& folderPath() const { return m_folder; }

    // How long after the last event the signal comes; how often the metadata is looked at.
    void SetSettleTime(int ms) { m_settle.setInterval(ms); }
    void SetPollInterval(int ms) { m_poll.setInterval(ms); }

signals:
    // The file or something beside it changed: look at the file and the folder again.
    void changed();

private:
    void Renew();
    void Poll();
    void settle();

    QString m_file;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_poll;
    qint64 m_lastSize = -1;
    qint64 m_lastModifiedNs = 0;
    quint64 m_lastInode = 0;
};

} // namespace memvela
