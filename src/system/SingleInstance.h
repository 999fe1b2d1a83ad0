// One running program per user and per data file: a lock file, and beside it a local socket on which
// the running program hears later starts, so that it can bring its window back to the front.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace memvela {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `lockPath`: the lock file; the socket is named after it.
    explicit SingleInstance(QString lockPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The lock for a data file, in the user's runtime folder: one per user and per file.
    static QString DefaultLockPath(const QString& dataFilePath);
    // The local server's name that belongs to a lock file.
    static QString ServerName(const QString& lockPath);

    // True when this process now holds the lock (taking over one left by a crash) and listens for
    // later starts. False only when another live process holds it; a lock that cannot be made at all
    // (no writable folder) does not stop the program.
    bool Acquire();

    // From a refused start: asks the holder to show its window. False when it could not be reached.
    bool AskRunningToShow(int timeoutMs = 2000);

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void Listen();

    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace memvela
