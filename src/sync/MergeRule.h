// MergeRule: how a list changed here meets the file as someone else left it. Entries are compared by
// their keys (records/EntryIdentity) as multisets: two equal lines are two entries.
#pragma once

#include <QString>

#include <vector>

namespace memvela {

// The merged list as positions: the disk's entries kept, in the disk's order, then this side's
// additions in this side's order.
struct MergePlan {
    std::vector<int> fromDisk;
    std::vector<int> fromMine;
};

// base: the file as this side last read or wrote it; mine: this side's list now; disk: the file now.
// The result is the disk, minus what this side deleted since base, plus what it added since base; an
// edit is a delete and an add. A deletion of an entry the disk no longer holds removes nothing.
MergePlan PlanMerge(const std::vector<QString>& base, const std::vector<QString>& mine,
                    const std::vector<QString>& disk);

// Positions of the entries of other that have lacks (each entry of have answers one equal entry of
// other): what a conflict copy adds to the data file.
std::vector<int> MissingEntries(const std::vector<QString>& have, const std::vector<QString>& other);

} // namespace memvela
