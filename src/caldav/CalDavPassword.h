// CalDavPassword: the calendar login's password in the desktop's secret store (qtkeychain: Secret
// Service on Linux, Credential Manager on Windows), never in Memvela.ini. Where the build has no
// secret store, or the desktop runs none, the password is kept for this session only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <optional>

namespace memvela {

class CalDavPassword {
public:
    // Built with a secret store at all.
    static bool StoreBuiltIn();

    // The password kept for user at address; nothing when there is none. Reading waits in a local
    // event loop for the store's answer; error says why a store could not be asked.
    static std::optional<QString> Read(const QString& address, const QString& user, QString* error = nullptr);
    // false, with error, when no store took it: it is then kept for the session only.
    static bool Write(const QString& address, const QString& user, const QString& password,
                      QString* error = nullptr);
    static void Remove(const QString& address, const QString& user);
    // Write without waiting, for the window: the password holds for this session at once, and done gets
    // an empty text once the secret store has it, or why it has not, in context's thread.
    static void Store(const QString& address, const QString& user, const QString& password, QObject* context,
                      std::function<void(const QString& error)> done);
};

} // namespace memvela
