// MergeRule: multiset differences over entry keys.
#include "sync/MergeRule.h"

#include <QHash>

namespace memvela {

namespace {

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
                    const std::vector<QString>& disk)
{
    // count(mine) - count(base) per key: above 0 added here, below 0 deleted here.
    QHash<QString, int> change = tally(mine);
    for (const QString& k : base)
        --change[k];

    MergePlan plan;
    plan.fromDisk.reserve(disk.size());
    for (int i = 0; i < int(disk.size()); ++i) {
        const auto it = change.find(disk[size_t(i)]);
        if (it != change.end() && *it < 0) {
            ++*it;
            continue;
        }
        plan.fromDisk.push_back(i);
    }
    for (int i = 0; i < int(mine.size()); ++i) {
        const auto it = change.find(mine[size_t(i)]);
        if (it != change.end() && *it > 0) {
            --*it;
            plan.fromMine.push_back(i);
        }
    }
    return plan;
}

std::vector<int> MissingEntries(const std::vector<QString>& have, const std::vector<QString>& other)
{
    QHash<QString, int> left = tally(have);
    std::vector<int> missing;
    for (int i = 0; i < int(other.size()); ++i) {
        const auto it = left.find(other[size_t(i)]);
        if (it != left.end() && *it > 0)
            --*it;
        else
            missing.push_back(i);
    }
    return missing;
}

} // namespace memvela
