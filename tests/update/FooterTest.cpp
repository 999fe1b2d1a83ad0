// The footer beyond the release check itself: the notice's colour on light and dark palettes, and the
// keyboard and failure paths of opening the page.
#include "update/ReleaseCheck.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace memvela;

namespace {

// Only the window, text and link roles are set; the palette's other roles keep their defaults.
QPalette Palette(QColor window, QColor text, QColor link)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Link, link);
    return p;
}

// Some pixel is drawn in about this colour (text edges are blended with the background).
bool Shows(const QImage& image, QColor colour)
{
    // A pixel matches when its channel differences add up to at most 48; for example, (10, 10,
    // 230) against (0, 0, 255) gives 10 + 10 + 25 = 45 and matches.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                48)
                return true;
        }
    return false;
}

// On the light palette the notice stays pure blue. On the dark palettes it takes the palette's
// Link colour, and in every case it must reach a contrast of at least 4.5 against the window
// colour.
TEST(Footer, NoticeReadsOnLightAndDarkPalettesAndKeepsItsBorder)
{
    const struct {
        const char* name;
        QPalette palette;
        QColor text;
    } cases[] = {
        {"light", Palette(QColor(0xef, 0xef, 0xef), Qt::black, QColor(0x30, 0x8c, 0xc6)), QColor(0, 0, 255)},
        {"dark", Palette(QColor(0x22, 0x20, 0x20), QColor(0xee, 0xee, 0xee), QColor(0x6c, 0xb4, 0xff)),
         QColor(0x6c, 0xb4, 0xff)},
        {"dark blue-grey", Palette(QColor(0x1e, 0x23, 0x32), Qt::white, QColor(0x8a, 0xb4, 0xf8)),
         QColor(0x8a, 0xb4, 0xf8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel footer;
        footer.setPalette(c.palette);
        // Without auto-fill the grabbed image would not show the palette's window background, and
        // the edge pixel could not be compared.
        footer.setAutoFillBackground(true);
        footer.resize(280, 17);
        ReleaseCheck::PrepareFooter(&footer);
        ReleaseCheck::ShowNotice(&footer, "1.2");
        EXPECT_EQ(footer.palette().color(footer.foregroundRole()), c.text);
        EXPECT_GE(ReleaseCheck::ContrastRatio(c.text, c.palette.color(QPalette::Window)), 4.5);
        const QImage image = footer.grab().toImage();
        // The left-edge middle pixel keeps the plain text colour even while the notice is shown.
        EXPECT_EQ(image.pixelColor(0, image.height() / 2), c.palette.color(QPalette::WindowText));
        EXPECT_TRUE(Shows(image, c.text));
    }
    // Pure blue on the dark background scores below 2, which is why the dark palettes use their
    // Link colour.
    EXPECT_LT(ReleaseCheck::ContrastRatio(QColor(0, 0, 255), QColor(0x22, 0x20, 0x20)), 2.0);
    EXPECT_NEAR(ReleaseCheck::ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
}

// Return and Space open the page and A does nothing, so there are two openings. Once the opener
// reports failure, both Enter and a mouse click raise OpenFailed carrying the target address.
TEST(Footer, EnterOrSpaceOpensThePageAndAFailureIsReported)
{
    QLabel footer;
    ReleaseCheck::PrepareFooter(&footer);
    EXPECT_EQ(footer.focusPolicy(), Qt::TabFocus);
    // The check does not start on such an address, so the test needs no server.
    ReleaseCheck check(&footer, "not a web address"); // nothing is fetched
    bool opens = true;
    QStringList opened;
    // The opener replaces real page opening; its return value, read through opens, decides whether
    // the attempt counts as a failure.
    check.setOpener([&](const QString& target) {
        opened << target;
        return opens;
    });
    QSignalSpy failed(&check, &ReleaseCheck::OpenFailed);
    QTest::keyClick(&footer, Qt::Key_Return);
    QTest::keyClick(&footer, Qt::Key_Space);
    QTest::keyClick(&footer, Qt::Key_A);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(failed.count(), 0);

    opens = false;
    QTest::keyClick(&footer, Qt::Key_Enter);
    QTest::mouseClick(&footer, Qt::LeftButton);
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(0).at(0).toString(), QString("not a web address"));
}

} // namespace
