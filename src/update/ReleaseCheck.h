// ReleaseCheck: the once-per-run release check behind the main window's footer label. It downloads the
// release page, turns the footer into a new-version notice when the page names another version than
// the program's own, and opens the release page when the footer is clicked.
#pragma once

#include "Downloader.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;

namespace memvela {

class ReleaseCheck : public QObject {
    Q_OBJECT
public:
    // Opens the address; false when it could not.
    using Opener = std::function<bool(const QString& target)>;

    // Starts the download at once. The footer is not owned; a footer that goes away first is left alone.
    // Without a facility the page is read over the network.
    ReleaseCheck(QLabel* footer, const QString& url, QObject* parent = nullptr,
                 std::unique_ptr<ReadFacility> facility = nullptr);
    // The footer opens the page on a click from now on; the download waits for Start.
    struct Deferred {};
    ReleaseCheck(QLabel* footer, const QString& url, Deferred, QObject* parent = nullptr,
                 std::unique_ptr<ReadFacility> facility = nullptr);

    // Begins the download; once only.
    void Start();

    // Gives a label the footer's plain look: caption, border, centred text, tool tip and pointer. It
    // takes the focus from the Tab key, and Enter or Space opens the page as a click does.
    static void PrepareFooter(QLabel* footer);
    // The notice look: bold, the caption that names the version, in blue where blue reads well on the
    // footer's background and in the palette's link colour where it does not. The border keeps its colour.
    static void ShowNotice(QLabel* footer, const QString& version);
    // The WCAG contrast ratio of two colours, from 1 to 21.
    static double ContrastRatio(const QColor& a, const QColor& b);

    // Replaces the way the address is opened on a click (OpenWithShell by default).
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    bool begun() const { return m_begun; }
    bool started() const { return m_started; }
    bool done() const { return m_done; }
    Downloader& downloader() { return *m_downloader; }

signals:
    // The page could not be opened; the window says so.
    void OpenFailed(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDownloadComplete(const QByteArray& arr);
    void open();

    QPointer<QLabel> m_footer;
    const QObject* m_footerObject = nullptr; // compared only, never used
    QString m_url;
    Opener m_opener;
    std::unique_ptr<Downloader> m_downloader;
    bool m_begun = false;
    bool m_started = false;
    bool m_done = false;
};

} // namespace memvela
