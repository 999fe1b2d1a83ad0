// Downloader: the download control's lists, state rule, events and file write.
#include "Downloader.h"

#include "services/WindowServices.h"

#include <QFile>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <limits>

namespace memvela {

namespace {

qint32 ToInt32(qint64 value)
{
    return qint32(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

Downloader::Downloader(QWidget* parent, std::unique_ptr<ReadFacility> facility)
    : QWidget(parent), m_facility(std::move(facility))
{
    if (m_facility)
        m_facility->SetListener(this);
    SizeIt();
    emptyLists();
}

Downloader::~Downloader()
{
    if (m_saveFiles.size() > 1)
        CancelAllDownload();
    if (m_facility)
        m_facility->SetListener(nullptr);
}

void Downloader::SizeIt()
{
    // A fixed size keeps the control at 32 x 32 whatever size its host gives it.
    setFixedSize(32, 32);
}

void Downloader::emptyLists()
{
    m_saveFiles = QStringList{QString()};
    m_readStates.assign(1, kStateFailed);
}

bool Downloader::BeginDownload(const QString& URL, const QString& SaveFile, const QVariant& AsyncReadOptions)
{
    const QString saveFile = SaveFile;
    // The network's reader at the first read: a control that never reads leaves the network unloaded.
    if (!m_facility) {
        m_facility = Services().NewReadFacility();
        if (!m_facility)
            return false;
        m_facility->SetListener(this);
    }
    // Started before it is recorded: a read that never started leaves no entry behind.
    if (!m_facility->StartRead(URL, saveFile, AsyncReadOptions))
        return false;
    m_saveFiles.append(saveFile);
    m_readStates.push_back(kStateRunning);
    return true;
}

bool Downloader::CancelAllDownload()
{
    // Copied first: a cancelled read may not reach back, but the lists must be empty whatever happens.
    const QStringList tags = m_saveFiles;
    emptyLists();
    for (qsizetype i = 1; i < tags.size(); ++i)
        m_facility->CancelRead(tags[i]);
    return true;
}

void Downloader::ReadProgress(const QString& tag, const QString& url, qint64 bytesRead, qint64 bytesMax,
                              int status)
{
    QPointer<Downloader> alive(this);
    if (bytesMax != 0)
        emit DownloadProgress(ToInt32(bytesRead), ToInt32(bytesMax), tag, url);
    if (alive && status == ReadStatus::Failed)
        m_facility->CancelRead(tag);
}

void Downloader::ReadComplete(const QString& tag, const QString& url, qint64 bytesMax, int status,
                              const QByteArray& body)
{
    QPointer<Downloader> alive(this);
    if (status == ReadStatus::Finished) {
        if (!tag.isEmpty()) {
            // An unwritable file is not reported: the body still goes to the host.
            QFile file(tag);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(body);
        }
        emit DownloadComplete(ToInt32(bytesMax), body, url);
    } else if (status == ReadStatus::Failed) {
        m_facility->CancelRead(tag);
        emit DownloadError(tag, url);
    }
    if (!alive)
        return;

    // Reads are told apart by tag alone, so the first entry with it takes the state.
    const qsizetype index = m_saveFiles.indexOf(tag, 1);
    if (index > 0)
        m_readStates[size_t(index)] = quint8(status);
    CheckAllComplete();
}

void Downloader::CheckAllComplete()
{
    QStringList notDownloaded{QString()};
    for (size_t i = 1; i < m_readStates.size(); ++i) {
        if (m_readStates[i] == kStateFailed)
            notDownloaded.append(m_saveFiles[qsizetype(i)]);
        else if (m_readStates[i] != kStateFinished)
            return;
    }
    CancelAllDownload();
    emit DownloadAllComplete(notDownloaded);
}

void Downloader::paintEvent(QPaintEvent*)
{
    // The control's face: a downward arrow into a tray.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 160), 2));
    painter.drawLine(16, 4, 16, 20);
    painter.drawLine(9, 13, 16, 20);
    painter.drawLine(23, 13, 16, 20);
    painter.drawPolyline(QPolygon({QPoint(5, 20), QPoint(5, 27), QPoint(27, 27), QPoint(27, 20)}));
}

} // namespace memvela
