// EntryKind: the table of kind names.
#include "records/EntryKind.h"

#include <array>

namespace memvela {

namespace {

constexpr std::array<KindName, 4> kKinds = {
    {{kBirthday, u"生日"}, {kMemorialDay, u"纪念日"}, {kFestival, u"节日"}, {kCountUp, u"正数日"}}};

} // namespace

std::span<const KindName> EntryKinds()
{
    return kKinds;
}

// Compares the kind without its one-time mark, so 101 names 生日. 110 is no one-time code and gives
// an empty string.
QString KindNameOf(int32_t dateType)
{
    for (const KindName& k : kKinds) {
        if (k.code == KindOf(dateType))
            return QString::fromUtf16(k.name);
    }
    return {};
}

// Only an exact name matches, and it always gives the repeating code: 生日 gives 1, never 101.
std::optional<int32_t> KindByName(QStringView name)
{
    for (const KindName& k : kKinds) {
        if (name == QStringView(k.name))
            return k.code;
    }
    return std::nullopt;
}

} // namespace memvela
