// ImportEntries: filing imported entries, duplicates left out.
#include "exchange/ImportEntries.h"

#include "records/EntryDate.h"
#include "records/EntryIdentity.h"
#include "records/EntryKind.h"
#include "records/EntryName.h"
#include "records/Occurrence.h"

#include <QSet>

#include <algorithm>

namespace memvela {

namespace {

QString entryKey(const clsInfoDate& r)
{
    return EntryKey(r);
}

} // namespace

std::optional<clsInfoDate> EntryRecord(const ImportedEntry& entry, QString* why)
{
    const auto refuse = [why](const char16_t* text) {
        if (why)
            *why = QString::fromUtf16(text);
        return std::nullopt;
    };
    std::optional<Date> gl;
    if (entry.year > 0 || IsCountUp(entry.DateType)) {
        gl = EntryGLDate(entry.year, entry.month, entry.day, entry.isGL, why);
        if (!gl)
            return std::nullopt;
    } else {
        // No year, or a rule: its day from 2000 on stands in for the date it lacks.
        if (IsOneTime(entry.DateType))
            return refuse(u"仅一次的日子需要年份");
        if (entry.year < INT16_MIN || entry.month < INT16_MIN || entry.month > INT16_MAX ||
            entry.day < INT16_MIN || entry.day > INT16_MAX)
            return refuse(u"日期不存在!");
        clsInfoDate probe;
        probe.DateType = entry.DateType;
        probe.tYear = int16_t(entry.year);
        probe.tMonth = int16_t(entry.month);
        probe.tDay = int16_t(entry.day);
        probe.isGL = int16_t(entry.isGL);
        const auto next = NextOccurrence(probe, *MakeDate(2000, 1, 1), OccurrenceRules{});
        if (!next)
            return refuse(u"日期不存在!");
        gl = next->day;
    }
    clsInfoDate record;
    // One line of plain text, as the editor files it; the data file separates fields by commas.
    record.Tip = CleanEntryName(entry.Tip).replace(u',', u'，');
    record.DateType = entry.DateType;
    record.tYear = int16_t(entry.year);
    record.tMonth = int16_t(entry.month);
    record.tDay = int16_t(entry.day);
    record.isGL = int16_t(entry.isGL);
    record.GLDate = *gl;
    // Long past, so the occurrence engine computes the next date afresh.
    record.NextGLDate = *MakeDate(1970, 1, 1);
    return record;
}

void FileEntries(Records& records, const std::vector<ImportedEntry>& entries, ImportResult& result)
{
    result.ok = true;
    std::vector<std::shared_ptr<clsInfoDate>> added;
    QSet<QString> present;
    for (const KeyedList<clsInfoDate>* c : {&records.CountdownItems(), &records.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            present.insert(entryKey(*c->ItemAt(i)));
    }
    for (const ImportedEntry& entry : entries) {
        QString why;
        auto record = EntryRecord(entry, &why);
        if (!record) {
            result.problems << (entry.who.isEmpty()
                                    ? QStringLiteral("第%1行：%2").arg(entry.line).arg(why)
                                    : QStringLiteral("第%1行 %2：%3").arg(entry.line).arg(entry.who, why));
            continue;
        }
        if (present.contains(entryKey(*record))) {
            ++result.duplicates;
            continue;
        }
        present.insert(entryKey(*record));
        added.push_back(std::make_shared<clsInfoDate>(std::move(*record)));
    }
    QString error;
    if (!records.AddEntries(added, &error)) {
        // Nothing reached the file: the entries leave the list again, so that what the list shows and
        // what the message says agree (and no later save writes them unasked). The reason comes first.
        std::vector<const clsInfoDate*> back;
        for (const auto& record : added)
            back.push_back(record.get());
        records.RemoveEntries(back);
        result.ok = false;
        result.saveFailed = true;
        result.added = 0;
        result.problems.prepend(QStringLiteral("保存数据出错!") + error);
        return;
    }
    result.added = int(added.size());
}

QString DescribeImport(const ImportResult& result)
{
    QStringList lines;
    lines << (result.saveFailed ? QStringLiteral("未导入") : QStringLiteral("导入 %1 项").arg(result.added));
    if (result.duplicates)
        lines << QStringLiteral("已有 %1 项，未重复导入").arg(result.duplicates);
    // A file of thousands of faults still gives a message that fits a screen.
    const qsizetype shown = std::min<qsizetype>(result.problems.size(), kShownProblems);
    lines << result.problems.mid(0, shown);
    if (result.problems.size() > shown)
        lines << QStringLiteral("…及另外 %1 项").arg(result.problems.size() - shown);
    return lines.join(u'\n');
}

} // namespace memvela
