// The merge rule as a table: each case is the file as last seen here (base), this side's list now
// (mine), the file on disk now and the deletions known; the expected list is the merge, in its order.
// Letters stand for entry keys; "a'" is the entry a after an edit (which deletes a).
#include "sync/MergeRule.h"
#include "records/EntryIdentity.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace memvela {
namespace {

std::vector<QString> keys(const char* letters)
{
    std::vector<QString> out;
    for (const QString& k : QString::fromUtf8(letters).split(u' ', Qt::SkipEmptyParts))
        out.push_back(k);
    return out;
}

QString merged(const std::vector<QString>& mine, const std::vector<QString>& disk, const MergePlan& plan)
{
    QStringList out;
    for (int i : plan.fromDisk)
        out << disk[size_t(i)];
    for (int i : plan.fromMine)
        out << mine[size_t(i)];
    return out.join(u' ');
}

struct MergeCase {
    const char* what;
    const char* base;
    const char* mine;
    const char* disk;
    const char* deleted; // keys the deletion log holds as deleted
    const char* expected;
};

class MergeTable : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, DiskPlusWhatHereHoldsMinusWhatAUserDeleted)
{
    const MergeCase& c = GetParam();
    const auto mine = keys(c.mine);
    const auto disk = keys(c.disk);
    const auto gone = keys(c.deleted);
    const auto deleted = [&](const QString& k) { return std::find(gone.begin(), gone.end(), k) != gone.end(); };
    EXPECT_EQ(merged(mine, disk, PlanMerge(keys(c.base), mine, disk, deleted)), QString::fromUtf8(c.expected))
        << c.what;
}

// Every rule of a converging list: an entry leaves only by a deletion somewhere, a deletion or an edit
// stays done, the same entry added twice is one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTable,
    testing::Values(
        MergeCase{"nothing changed", "a b", "a b", "a b", "", "a b"},
        MergeCase{"added here", "a b", "a b x", "a b", "", "a b x"},
        MergeCase{"added there", "a b", "a b", "a b y", "", "a b y"},
        MergeCase{"added on both sides", "a b", "a b x", "a y b", "", "a y b x"},
        MergeCase{"deleted here", "a b c", "a c", "a b c", "b", "a c"},
        MergeCase{"deleted there", "a b c", "a b c", "a c", "b", "a c"},
        MergeCase{"deleted there, its log here before its file", "a b c", "a b c", "a b c", "b", "a c"},
        MergeCase{"missing there without a deletion (an older or half-synced version, a clash of copies)",
                  "a b c", "a b c", "a c", "", "a c b"},
        MergeCase{"missing there, and this side's own version was the base", "a b c x", "a b c x", "a b c", "",
                  "a b c x"},
        MergeCase{"deleted on both sides", "a b c", "a c", "a c", "b", "a c"},
        MergeCase{"deleted here, added there", "a b", "a", "a b y", "b", "a y"},
        MergeCase{"deleted offline here, anything changed there", "a b c", "a c", "a b c y", "b", "a c y"},
        MergeCase{"edited here", "a b", "a' b", "a b", "a", "b a'"},
        MergeCase{"edited on both sides alike: one entry", "a b", "a' b", "a' b", "a", "a' b"},
        MergeCase{"edited on both sides differently: both edits kept", "a b", "a' b", "a\" b", "a",
                  "a\" b a'"},
        MergeCase{"edited here, deleted there: the edit comes back", "a b", "a' b", "b", "a", "b a'"},
        MergeCase{"deleted here, edited there: the edit stays", "a b", "b", "a' b", "a", "a' b"},
        MergeCase{"renamed there while this side was offline", "a b", "a b", "a2 b", "a", "a2 b"},
        MergeCase{"duplicate lines are two entries", "a a", "a a a", "a a", "", "a a a"},
        MergeCase{"one of two duplicates deleted here", "a a b", "a b", "a a b", "", "a b"},
        MergeCase{"one duplicate deleted here, the other there", "a a", "a", "a", "", ""},
        MergeCase{"the same entry added on both sides: one entry", "a", "a x", "a x", "", "a x"},
        MergeCase{"empty file on disk, nothing deleted", "a b", "a b", "", "", "a b"},
        MergeCase{"emptied there by deletions", "a b", "a b", "", "a b", ""},
        MergeCase{"first save of a new list", "", "a b", "", "", "a b"},
        MergeCase{"emptied there by deletions, added here", "a", "a x", "", "a", "x"},
        MergeCase{"an older writer's file lacks what this side added", "a", "a x", "a", "", "a x"}));

TEST(ConflictCopyMerge, AddsWhatTheFileLacksAndNothingTwice)
{
    struct {
        const char* have;
        const char* copy;
        const char* deleted;
        const char* added;
    } cases[] = {
        {"a b", "a b", "", ""},      // the copy holds what both have
        {"a b", "a b x", "", "x"},   // an entry added on the other computer
        {"a b y", "a b x", "", "x"}, // added on both: each kept once
        {"a b", "b", "", ""},        // deleted on the other computer: not brought back by the copy
        {"a", "a a", "", "a"},       // a second equal line is a second entry
        {"", "x y", "", "x y"},
        {"b", "a b x", "a", "x"}, // deleted here after the copy was made: not brought back
    };
    for (const auto& c : cases) {
        const auto copy = keys(c.copy);
        const auto gone = keys(c.deleted);
        QStringList added;
        for (int i : MissingEntries(keys(c.have), copy, [&](const QString& k) {
                 return std::find(gone.begin(), gone.end(), k) != gone.end();
             }))
            added << copy[size_t(i)];
        EXPECT_EQ(added.join(u' '), QString::fromUtf8(c.added)) << c.have << " + " << c.copy;
    }
}

TEST(EntryKey, NamesTheStoredFieldsAndNothingDerived)
{
    clsInfoDate a{QStringLiteral("妈妈,生日"), 1, 1960, 3, 8, 0, *MakeDate(1960, 4, 4),
                  *MakeDate(2024, 4, 16),      5};
    clsInfoDate b = a;
    b.NextGLDate = *MakeDate(2025, 4, 5);
    b.GLDate = *MakeDate(1960, 1, 1);
    b.DayCount = 300;
    EXPECT_EQ(EntryKey(a), EntryKey(b)) << "derived fields take no part";
    b.Tip = QStringLiteral("妈妈，生日");
    EXPECT_EQ(EntryKey(a), EntryKey(b)) << "the name as the file holds it";

    const auto differs = [&](auto change) {
        clsInfoDate c = a;
        change(c);
        return EntryKey(c) != EntryKey(a);
    };
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.DateType = 2; }));
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.tYear = 1961; }));
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.tMonth = 4; }));
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.tDay = 9; }));
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.isGL = 1; }));
    EXPECT_TRUE(differs([](clsInfoDate& c) { c.Tip += u' '; }));
    // The name is last, so a name that looks like fields cannot pose as another entry.
    clsInfoDate x{QStringLiteral("3,4"), 1, 2000, 1, 2, 1, {}, {}, 0};
    clsInfoDate y{QStringLiteral("4"), 1, 2000, 1, 2, 3, {}, {}, 0};
    EXPECT_NE(EntryKey(x), EntryKey(y));
}

} // namespace
} // namespace memvela
