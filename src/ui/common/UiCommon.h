// Small pieces every window shares: the twips conversion, the Song face with its fallbacks, and the
// message boxes that carry the program's title.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace memvela {

inline const QString kProgramTitle = QStringLiteral("Memvela");

// Window and control places are designed in twips: 15 to a pixel at 96 dpi. Qt's device-independent
// pixels keep that right on high-dpi screens.
inline constexpr int kTwipsPerPixel = 15;
inline int TwipsToPixels(double twips)
{
    return int(std::lround(twips / kTwipsPerPixel));
}
inline int PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// The Song faces, the Windows ones first; without the fallbacks a Linux desktop resolves "SimSun" to
// Japanese glyph forms.
inline QStringList SongFamilies(const QString& preferred = QStringLiteral("新宋体"))
{
    QStringList families{preferred,
                         QStringLiteral("新宋体"),
                         QStringLiteral("NSimSun"),
                         QStringLiteral("宋体"),
                         QStringLiteral("SimSun"),
                         QStringLiteral("Noto Serif CJK SC"),
                         QStringLiteral("Noto Sans CJK SC"),
                         QStringLiteral("WenQuanYi Micro Hei")};
    families.removeDuplicates();
    return families;
}

// The first of those faces that the system has, alone: each face it lacks would cost a fallback search
// (a whole font sort on Linux) before the first paint. Without any of them, the whole list.
inline QStringList InstalledSongFamilies(const QString& preferred)
{
    static const QStringList installed = QFontDatabase::families();
    const QStringList wanted = SongFamilies(preferred);
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return {family};
    }
    return wanted;
}

inline QFont SongFont(int pointSize, const QString& preferred = QStringLiteral("新宋体"))
{
    QFont font;
    font.setFamilies(InstalledSongFamilies(preferred));
    font.setPointSize(pointSize);
    return font;
}

// The desktop font size taken as usual: at or below it the windows keep their designed faces and sizes.
inline constexpr double kUsualDesktopPoints = 10.0;

// How much larger than usual the desktop's font is (the desktop's own setting, qt6ct); 1 at the usual
// size or below. A user who needs large text gets it in the windows laid out in twips too.
inline double DesktopFontScale()
{
    const QFont font = QGuiApplication::font();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return std::max(1.0, points / kUsualDesktopPoints);
}

inline int ScaledPoints(int points)
{
    return int(std::lround(points * DesktopFontScale()));
}

// TwipsRect grown by DesktopFontScale.
inline QRect ScaledTwipsRect(int left, int top, int width, int height)
{
    const double s = DesktopFontScale();
    return QRect(TwipsToPixels(left * s), TwipsToPixels(top * s), TwipsToPixels(width * s),
                 TwipsToPixels(height * s));
}

// A window laid out at fixed places grows as a whole with the desktop's font: its face, the places of
// its controls and its (fixed) size.
inline void ScaleToDesktopFont(QWidget* window)
{
    const double s = DesktopFontScale();
    if (s <= 1.0)
        return;
    QFont font = window->font();
    font.setPointSizeF(font.pointSizeF() * s);
    window->setFont(font);
    const auto grown = [s](int v) { return int(std::lround(v * s)); };
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = child->geometry();
        child->setGeometry(grown(g.x()), grown(g.y()), grown(g.width()), grown(g.height()));
    }
    const QSize size(grown(window->width()), grown(window->height()));
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

// "保存数据出错!" directly followed by the system's description of the error.
inline void ShowSaveError(QWidget* parent, const QString& error)
{
    QMessageBox::critical(parent, kProgramTitle, QStringLiteral("保存数据出错!") + error);
}

} // namespace memvela
