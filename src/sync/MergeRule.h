// MergeRule: how a list changed here meets the file as someone else left it. Entries are compared by
// their keys (records/EntryIdentity) as multisets: two equal lines are two entries.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace memvela {

// The merged list as positions: the disk's entries kept, in the disk's order, then this side's
// additions in this side's order.
struct MergePlan {
    std::vector<int> fromDisk;
    std::vector<int> fromMine;
};

// Whether a key was deleted by a user somewhere (the deletion log says so).
using IsDeletedKey = std::function<bool(const QString& key)>;

// base: the file as this side last read or wrote it; mine: this side's list now; disk: the file now;
// deleted: the deletions known. Per key, with b, m and d its counts in the three:
//   deleted somewhere            -> none
//   m >= b (kept or added here)  -> max(d, m): an entry missing on disk is no deletion (a half-synced or
//                                   older version), and one added on both sides is one entry
//   m <  b (some of several equal entries deleted here) -> d - (b - m), at least 0
MergePlan PlanMerge(const std::vector<QString>& base, const std::vector<QString>& mine,
                    const std::vector<QString>& disk, const IsDeletedKey& deleted = {});

// Positions of the entries of other that have lacks (each entry of have answers one equal entry of
// other) and that no deletion took: what a conflict copy adds to the data file.
std::vector<int> MissingEntries(const std::vector<QString>& have, const std::vector<QString>& other,
                                const IsDeletedKey& deleted = {});

} // namespace memvela
