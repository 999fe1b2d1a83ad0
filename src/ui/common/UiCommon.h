// Small pieces every window shares: the twips conversion, the Song face with its fallbacks, and the
// message boxes that carry the program's title.
#pragma once

#include <QFont>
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

inline QFont SongFont(int pointSize, const QString& preferred = QStringLiteral("新宋体"))
{
    QFont font;
    font.setFamilies(SongFamilies(preferred));
    font.setPointSize(pointSize);
    return font;
}

// "保存数据出错!" directly followed by the system's description of the error.
inline void ShowSaveError(QWidget* parent, const QString& error)
{
    QMessageBox::critical(parent, kProgramTitle, QStringLiteral("保存数据出错!") + error);
}

} // namespace memvela
