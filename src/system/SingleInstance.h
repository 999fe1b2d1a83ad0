// One running program per user and per data file: a lock file, and beside it a local socket on which
// the running program hears later starts, so that it can bring its window back to the front.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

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

    // From a refused start: where the holder's window is on the screen (its frame), so that what this
    // start says can be put over it. Nothing when it could not be reached, or its window is not shown.
    // Events are handled while it waits, so the holder may live in the same thread.
    std::optional<QRect> AskRunningWhere(int timeoutMs = 2000);
    // What the holder answers to AskRunningWhere: an empty rectangle for a window that is not shown.
    void SetPlaceSource(std::function<QRect()> place) { m_place = std::move(place); }

    // How long the holder waits for a caller to say what it wants before it hangs up (2 s by default),
    // and how many callers it keeps at once: a caller beyond those ends the oldest call.
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    static constexpr std::size_t kMaxOpenConnections = 16;

signals:
    // A later start asked for the window.
    void showRequested();

private:
    // The listening end and the calls it serves: a plain local socket of our own here (no network
    // stack before the first paint), Qt's named pipe on Windows.
    class Server;
    // What a call asked for, and the answer to write back (empty: none).
    QByteArray Answer(const QByteArray& request);

    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Server> m_server;
    std::function<QRect()> m_place;
    int m_idleTimeoutMs = 2000;
};

} // namespace memvela
