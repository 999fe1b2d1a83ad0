// ReleaseCheck: downloads the release page once, updates the footer, opens the page on a click.
#include "ReleaseCheck.h"

#include "BuildConfig.h"
#include "OpenWithShell.h"
#include "net/ReleaseText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace memvela {

ReleaseCheck::ReleaseCheck(QLabel* footer, const QString& url, QObject* parent,
                           std::unique_ptr<ReadFacility> facility)
    : ReleaseCheck(footer, url, Deferred{}, parent, std::move(facility))
{
    Start();
}

ReleaseCheck::ReleaseCheck(QLabel* footer, const QString& url, Deferred, QObject* parent,
                           std::unique_ptr<ReadFacility> facility)
    : QObject(parent), m_footer(footer), m_url(url), m_opener(OpenWithShell),
      m_downloader(std::make_unique<Downloader>(nullptr, std::move(facility)))
{
    if (m_footer)
        m_footer->installEventFilter(this);
    m_footerObject = footer;
    connect(m_downloader.get(), &Downloader::DownloadComplete, this,
            [this](qint32, const QByteArray& arr, const QString&) { onDownloadComplete(arr); });
}

void ReleaseCheck::Start()
{
    if (std::exchange(m_begun, true))
        return;
    // A refused address ends nothing but the check.
    m_started = m_downloader->BeginDownload(m_url);
}

namespace {

// The footer's border, drawn by a frame of its own over the label: a label draws its frame in the
// colour of its text, and the notice's text colour is not the border's.
class FooterBorder : public QFrame {
public:
    explicit FooterBorder(QLabel* footer) : QFrame(footer)
    {
        setObjectName(QStringLiteral("footerBorder"));
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(footer->rect());
        footer->installEventFilter(this);
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == parent())
            setGeometry(static_cast<QWidget*>(watched)->rect());
        return QFrame::eventFilter(watched, event);
    }
};

} // namespace

void ReleaseCheck::PrepareFooter(QLabel* footer)
{
    footer->setTextFormat(Qt::PlainText);
    footer->setText(QStringLiteral("Powered by Tovrin"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setFrameStyle(QFrame::NoFrame);
    footer->setContentsMargins(1, 1, 1, 1); // the border's room
    if (!footer->findChild<QFrame*>(QStringLiteral("footerBorder"), Qt::FindDirectChildrenOnly))
        new FooterBorder(footer);
    footer->setToolTip(QStringLiteral("点击开打Memvela发布页面"));
    footer->setCursor(Qt::PointingHandCursor);
    footer->setFocusPolicy(Qt::TabFocus);
    footer->setForegroundRole(QPalette::WindowText);
}

double ReleaseCheck::ContrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void ReleaseCheck::ShowNotice(QLabel* footer, const QString& version)
{
    QFont font = footer->font();
    font.setBold(true);
    footer->setFont(font);
    // The text takes the link role; the border keeps the window-text colour.
    QPalette palette = footer->palette();
    const QColor blue(0, 0, 255);
    const QColor background = palette.color(footer->backgroundRole());
    if (ContrastRatio(blue, background) >= 4.5)
        palette.setColor(QPalette::Link, blue);
    footer->setPalette(palette);
    footer->setForegroundRole(QPalette::Link);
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

void ReleaseCheck::open()
{
    if (m_opener && !m_opener(m_url))
        emit OpenFailed(m_url);
}

bool ReleaseCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Only a mouse or key event tells that the footer is alive; events sent while it is being destroyed
    // come from a QWidget that is no QLabel any more.
    if (watched != m_footerObject)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_footer->rect().contains(mouse->position().toPoint()))
            open();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            open();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace memvela
