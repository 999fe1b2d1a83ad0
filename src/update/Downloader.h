// Downloader: a small control that fetches documents by URL in the background, optionally writes each
// body to a file, and reports progress, failure, completion and the end of the batch through signals.
#pragma once

#include "net/ReadFacility.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace memvela {

class Downloader : public QWidget, private ReadListener {
    Q_OBJECT
public:
    static constexpr quint8 kStateRunning = 255;
    static constexpr quint8 kStateFinished = 6;
    static constexpr quint8 kStateFailed = 0;

    // Without a facility the control reads over the network (the window's services, at the first read).
    explicit Downloader(QWidget* parent = nullptr, std::unique_ptr<ReadFacility> facility = nullptr);
    ~Downloader() override;

    // Starts a read and records it under the save-file name, which is also its tag. False when the read
    // facility refuses the URL; then nothing is recorded.
    bool BeginDownload(const QString& URL, const QString& SaveFile = QString(),
                       const QVariant& AsyncReadOptions = kReadForceUpdate);
    // Cancels every recorded read and empties the lists; raises no signal.
    bool CancelAllDownload();

    // The two lists; index 0 is a placeholder, reads occupy 1..n in start order.
    const QStringList& SaveFiles() const { return m_saveFiles; }
    const std::vector<quint8>& ReadStates() const { return m_readStates; }

signals:
    void DownloadProgress(qint32 CurBytes, qint32 MaxBytes, const QString& SaveFile, const QString& URL);
    void DownloadError(const QString& SaveFile, const QString& URL);
    void DownloadComplete(qint32 MaxBytes, const QByteArray& arr, const QString& URL);
    // Element 0 is always empty; then the save-file names of the reads that failed, in start order.
    void DownloadAllComplete(const QStringList& FileNotDownload);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ReadProgress(const QString& tag, const QString& url, qint64 bytesRead, qint64 bytesMax,
                      int status) override;
    void ReadComplete(const QString& tag, const QString& url, qint64 bytesMax, int status,
                      const QByteArray& body) override;
    void SizeIt();
    void CheckAllComplete();
    void emptyLists();

    std::unique_ptr<ReadFacility> m_facility;
    QStringList m_saveFiles;
    std::vector<quint8> m_readStates;
};

} // namespace memvela
