// The asynchronous read that the download control relies on: start and cancel a read by its tag, and the
// two notifications it sends back. The control's logic sees only this interface, so it runs over the
// network facility in the program and over a scripted fake in tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace memvela {

// Status numbers carried by the notifications.
namespace ReadStatus {
inline constexpr int Failed = 0;
inline constexpr int Connecting = 2;
inline constexpr int Redirecting = 3;
inline constexpr int FirstData = 4;
inline constexpr int Finished = 6;
inline constexpr int SendingRequest = 11;
} // namespace ReadStatus

// Read option: always ask the server, never a cached copy. The default of every read.
inline constexpr int kReadForceUpdate = 16;

// Receives the notifications of a read facility, always from the event loop, never before the StartRead
// call of that read has returned.
class ReadListener {
public:
    virtual void ReadProgress(const QString& tag, const QString& url, qint64 bytesRead, qint64 bytesMax,
                              int status) = 0;
    // Comes once at the end of a read; the body is meaningful with status Finished only.
    virtual void ReadComplete(const QString& tag, const QString& url, qint64 bytesMax, int status,
                              const QByteArray& body) = 0;

protected:
    ~ReadListener() = default;
};

class ReadFacility {
public:
    virtual ~ReadFacility() = default;
    virtual void SetListener(ReadListener* listener) = 0;
    // Starts a background read of the whole body; false when the URL is refused (nothing is started).
    virtual bool StartRead(const QString& url, const QString& tag, const QVariant& options) = 0;
    // Stops the read with that tag without any notification; an unknown tag is ignored.
    virtual void CancelRead(const QString& tag) = 0;
};

} // namespace memvela
