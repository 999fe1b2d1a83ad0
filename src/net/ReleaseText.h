// Release-page text helpers: UTF-8 bytes to text, the text between two markers, and the decision
// whether a downloaded release page announces a version other than this program's own.
// Qt Core only, so the core library stays free of widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace memvela {

// Markers around the published version on the release page, e.g. "[Ver:1.2]".
inline constexpr const char kVersionStartMarker[] = "[Ver:";
inline constexpr const char kVersionEndMarker[] = "]";

// Decodes the bytes as UTF-8, leniently: continuation bytes are not checked and overlong forms are
// accepted; a value that is no Unicode scalar value, and a stray continuation byte in lead position,
// become U+FFFD; values above 0xFFFF become a surrogate pair. A sequence cut off by the end of the
// bytes yields "?" and ends the text.
QString DecodeUtf8(const QByteArray& arr);

// Finds startMarker from the 1-based position startPos on (letters compared without regard to case) and
// returns the text from right after it up to the first endMarker after it. The text must be at least one
// character long; then foundPos receives its 1-based position. Otherwise returns "" and leaves foundPos.
QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker, int& foundPos,
                    const int& startPos);

// The longest text that can be a version, in characters.
inline constexpr int kMaxVersionLength = 32;

// The version text to announce: the first "[Ver:" ... "]" marker of the page, when it is not empty and
// differs from ownVersion (exact comparison, no ordering of version numbers). Nothing otherwise, and
// nothing for a text longer than kMaxVersionLength or holding control, format or line-separator
// characters: whatever a server sends must not flood or garble the footer.
std::optional<QString> NewReleaseVersion(const QByteArray& page, const QString& ownVersion);

// The footer caption that announces the given version.
QString NoticeCaption(const QString& version);

} // namespace memvela
