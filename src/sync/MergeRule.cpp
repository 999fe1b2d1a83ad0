// MergeRule: per-key counts over the three versions, and the deletion log.
#include "sync/MergeRule.h"

#include <QHash>

#include <algorithm>

namespace memvela {

namespace {

// Counts each key's occurrences, so equal keys add up rather than collapse; an empty list gives an
// empty hash.
QHash<QString, int> tally(const std::vector<QString>& keys)
{
    QHash<QString, int> counts;
    counts.reserve(qsizetype(keys.size()));
    for (const QString& k : keys)
        ++counts[k];
    return counts;
}

} // namespace

MergePlan PlanMerge(const std::vector<QString>& base, const std::vector<QString>& mine,
                    const std::vector<QString>& disk, const IsDeletedKey& deleted)
{
    const QHash<QString, int> b = tally(base);
    const QHash<QString, int> m = tally(mine);
    const QHash<QString, int> d = tally(disk);
    // How many of each key the result holds; taken from the disk first, the rest from here.
    QHash<QString, int> wanted;
    wanted.reserve(m.size() + d.size());
    // Worked case: b=2, m=1, d=3 gives m<b, so max(0, 3-(2-1)) = 2; with b=1, m=1, d=0 the entry
    // stays, max(0,1) = 1.
    const auto target = [&](const QString& key) {
        if (deleted && deleted(key))
            return 0;
        const int bc = b.value(key), mc = m.value(key), dc = d.value(key);
        return mc >= bc ? std::max(dc, mc) : std::max(0, dc - (bc - mc));
    };
    for (auto it = d.constBegin(); it != d.constEnd(); ++it)
        wanted.insert(it.key(), target(it.key()));
    // Keys only here get their count too, so every key of both lists is in wanted before the walks
    // below.
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (!wanted.contains(it.key()))
            wanted.insert(it.key(), target(it.key()));
    }

    MergePlan plan;
    plan.fromDisk.reserve(disk.size());
    // The disk's equal entries are used first, in the disk's order; whatever count is left after
    // them is taken from this side below.
    for (int i = 0; i < int(disk.size()); ++i) {
        int& left = wanted[disk[size_t(i)]];
        if (left > 0) {
            --left;
            plan.fromDisk.push_back(i);
        }
    }
    // The first equal entries of this side take the leftover count, by position: with d=1, m=2,
    // b=1 the second of this side's two is kept.
    for (int i = 0; i < int(mine.size()); ++i) {
        const auto it = wanted.find(mine[size_t(i)]);
        if (it != wanted.end() && *it > 0) {
            --*it;
            plan.fromMine.push_back(i);
        }
    }
    return plan;
}

// Example: have [x], other [x, x, y] gives positions 1 and 2, each dropped when the deletion test
// says its key was deleted.
std::vector<int> MissingEntries(const std::vector<QString>& have, const std::vector<QString>& other,
                                const IsDeletedKey& deleted)
{
    QHash<QString, int> left = tally(have);
    std::vector<int> missing;
    for (int i = 0; i < int(other.size()); ++i) {
        const auto it = left.find(other[size_t(i)]);
        if (it != left.end() && *it > 0)
            --*it;
        else if (!deleted || !deleted(other[size_t(i)]))
            missing.push_back(i);
    }
    return missing;
}

} // namespace memvela
