// Small pieces every window shares: the twips conversion, the Song face with its fallbacks, and the
// message boxes that carry the program's title.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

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

// "保存数据出错!" directly followed by the system's description of the error.
inline void ShowSaveError(QWidget* parent, const QString& error)
{
    QMessageBox::critical(parent, kProgramTitle, QStringLiteral("保存数据出错!") + error);
}

} // namespace memvela
