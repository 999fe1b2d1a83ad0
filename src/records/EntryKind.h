// EntryKind: the kinds of entry as the data file's first field codes them, their names, and which
// collection and which list view an entry belongs to. Exports the kind codes, the one table of kind
// names, the one-time code and the view rule.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace memvela {

inline constexpr int32_t kBirthday = 1;
inline constexpr int32_t kMemorialDay = 2;
inline constexpr int32_t kFestival = 3;
inline constexpr int32_t kCountUp = 10; // counts the days since its date; the only kind that does
// A countdown kind that happens once is its code plus this (101 a one-time birthday ... 103): a reader
// that knows no one-time entries keeps the line and counts down to the same date every year.
inline constexpr int32_t kOneTimeOffset = 100;

struct KindName {
    int32_t code;
    const char16_t* name;
};
// 生日, 纪念日, 节日, 正数日: the editor's order.
std::span<const KindName> EntryKinds();
// The name of an entry's kind (one-time or not); empty for a code no kind has.
QString KindNameOf(int32_t dateType);
// The kind named so, or nothing.
std::optional<int32_t> KindByName(QStringView name);

constexpr bool IsCountUp(int32_t dateType)
{
    return dateType == kCountUp;
}
// A one-time entry: counted down to once, never rolled over to the next year.
constexpr bool IsOneTime(int32_t dateType)
{
    return dateType > kOneTimeOffset && dateType < 2 * kOneTimeOffset &&
           dateType != kOneTimeOffset + kCountUp;
}
// The kind without its one-time mark.
constexpr int32_t KindOf(int32_t dateType)
{
    return IsOneTime(dateType) ? dateType - kOneTimeOffset : dateType;
}
// `kind` repeating every year, or once (count-up entries never take the mark).
constexpr int32_t WithRepeat(int32_t kind, bool once)
{
    kind = KindOf(kind);
    return once && kind > 0 && kind < kOneTimeOffset && !IsCountUp(kind) ? kind + kOneTimeOffset : kind;
}

// The list's views: 0 every countdown entry, kCountUp the count-up entries, any other code the entries of
// that kind, one-time or not.
constexpr bool ShowsCountUp(int view)
{
    return view == kCountUp;
}
constexpr bool InView(int view, int32_t dateType)
{
    if (ShowsCountUp(view) || IsCountUp(dateType))
        return ShowsCountUp(view) && IsCountUp(dateType);
    return view == 0 || KindOf(dateType) == view;
}

} // namespace memvela
