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

    // The lock for a data file, in the user's private folder: one per user and per file. Empty, with
    // the reason in error, when no private folder can be had.
    static QString DefaultLockPath(const QString& dataFilePath, QString* error = nullptr);
    // The folder for locks and sockets that no other user can read or plant names in:
    // $XDG_RUNTIME_DIR when it is the user's own with mode 0700, otherwise the "Memvela" folder in the
    // user's cache folder (~/.cache), made with mode 0700. Never a shared folder such as /tmp.
    static QString PrivateFolder(QString* error = nullptr);
    // What the user is told when PrivateFolder fails with `why`.
    static QString NoPrivateFolderMessage(const QString& why);
    // The local server's name that belongs to a lock file.
    static QString ServerName(const QString& lockPath);

    // True when this process now holds the lock (taking over one left by a crash) and listens for
    // later starts. False only when another live process holds it; a lock that cannot be made at all
    // (a full disk) does not stop the program. The lock file is readable by its owner alone.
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
