// ReleaseCheck: downloads the release page once, updates the footer, opens the page on a click.
#include "ReleaseCheck.h"

#include "BuildConfig.h"
#include "OpenWithShell.h"
#include "ReleaseText.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace memvela {

ReleaseCheck::ReleaseCheck(QLabel* footer, const QString& url, QObject* parent,
                           std::unique_ptr<ReadFacility> facility)
    : QObject(parent), m_footer(footer), m_url(url), m_opener(OpenWithShell),
      m_downloader(std::make_unique<Downloader>(nullptr, std::move(facility)))
{
    if (m_footer)
        m_footer->installEventFilter(this);
    m_footerObject = footer;
    connect(m_downloader.get(), &Downloader::DownloadComplete, this,
            [this](qint32, const QByteArray& arr, const QString&) { onDownloadComplete(arr); });
    // A refused address ends nothing but the check.
    m_started = m_downloader->BeginDownload(m_url);
}

void ReleaseCheck::PrepareFooter(QLabel* footer)
{
    footer->setTextFormat(Qt::PlainText);
    footer->setText(QStringLiteral("Powered by Tovrin"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setFrameStyle(QFrame::Box | QFrame::Plain);
    footer->setLineWidth(1);
    footer->setToolTip(QStringLiteral("点击开打Memvela发布页面"));
    footer->setCursor(Qt::PointingHandCursor);
}

void ReleaseCheck::ShowNotice(QLabel* footer, const QString& version)
{
    QFont font = footer->font();
    font.setBold(true);
    footer->setFont(font);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    footer->setPalette(palette);
    // The version comes from the network: never let the label read it as markup.
    footer->setTextFormat(Qt::PlainText);
    footer->setText(NoticeCaption(version));
}

void ReleaseCheck::onDownloadComplete(const QByteArray& arr)
{
    m_done = true;
    if (!m_footer)
        return;
    if (const auto version = NewReleaseVersion(arr, QString::fromLatin1(kProgramVersion)))
        ShowNotice(m_footer, *version);
}

bool ReleaseCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Only a mouse event tells that the footer is alive; events sent while it is being destroyed come
    // from a QWidget that is no QLabel any more.
    if (event->type() == QEvent::MouseButtonRelease && watched == m_footerObject) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_footer->rect().contains(mouse->position().toPoint()) &&
            m_opener)
            m_opener(m_url);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace memvela
