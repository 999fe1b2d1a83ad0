// ReleaseCheck: the once-per-run release check behind the main window's footer label. It downloads the
// release page, turns the footer into a new-version notice when the page names another version than
// the program's own, and opens the release page when the footer is clicked.
#pragma once

#include "Downloader.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;

namespace memvela {

class ReleaseCheck : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString& target)>;

    // Starts the download at once. The footer is not owned; a footer that goes away first is left alone.
    // Without a facility the page is read over the network.
    ReleaseCheck(QLabel* footer, const QString& url, QObject* parent = nullptr,
                 std::unique_ptr<ReadFacility> facility = nullptr);

    // Gives a label the footer's plain look: caption, border, centred text, tool tip and pointer.
    static void PrepareFooter(QLabel* footer);
    // The notice look: bold, blue, and the caption that names the version.
    static void ShowNotice(QLabel* footer, const QString& version);

    // Replaces the way the address is opened on a click (OpenWithShell by default).
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    bool started() const { return m_started; }
    bool done() const { return m_done; }
    Downloader& downloader() { return *m_downloader; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDownloadComplete(const QByteArray& arr);

    QPointer<QLabel> m_footer;
    const QObject* m_footerObject = nullptr; // compared only, never used
    QString m_url;
    Opener m_opener;
    std::unique_ptr<Downloader> m_downloader;
    bool m_started = false;
    bool m_done = false;
};

} // namespace memvela
