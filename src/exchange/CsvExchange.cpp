// CsvExchange: writing and reading the entry table.
#include "exchange/CsvExchange.h"

#include "exchange/TextDecoding.h"
#include "records/DateRule.h"
#include "records/EntryKind.h"
#include "records/EntryName.h"
#include "records/WholeNumber.h"

namespace memvela {

namespace {

// The sixth column's header before the seventh (重复) came; such tables still import.
const QStringList kOldHeader = {QStringLiteral("类型"), QStringLiteral("名称"), QStringLiteral("年"),
                                QStringLiteral("月"),   QStringLiteral("日"),   QStringLiteral("历法")};
const QStringList kHeader = kOldHeader + QStringList{QStringLiteral("重复")};
const QString kYearly = QStringLiteral("每年");
const QString kOnce = QStringLiteral("仅一次");

QString kindText(int32_t type)
{
    if (QString name = KindNameOf(type); !name.isEmpty())
        return name;
    // Kinds the table has no word for keep their number, so that nothing is lost on the way back.
    return QString::number(type);
}

std::optional<int32_t> kindOf(const QString& text)
{
    QString plain = text;
    plain.remove(u'\u3000'); // "生　日" as the editor's list writes it
    if (const auto kind = KindByName(plain))
        return *kind;
    if (const auto n = WholeNumber(text, INT32_MIN, INT32_MAX))
        return int32_t(*n);
    return std::nullopt;
}

QString calendarText(int isGL)
{
    return isGL == 1   ? QStringLiteral("公历")
           : isGL == 2 ? QStringLiteral("农历闰月")
                       : QStringLiteral("农历");
}

std::optional<int> calendarOf(const QString& text)
{
    if (text == u"公历")
        return 1;
    if (text == u"农历")
        return 0;
    if (text == u"农历闰月")
        return 2;
    return std::nullopt;
}

// A spreadsheet takes a cell that starts with = + - @ for a formula, even in quotes; an apostrophe in
// front keeps it text. Names that already start with apostrophes before such a character get one more,
// so that taking one away on the way back gives every name exactly.
bool needsFormulaGuard(QStringView name)
{
    while (name.startsWith(u'\''))
        name = name.sliced(1);
    return !name.isEmpty() && QStringView(u"=+-@").contains(name.front());
}

QString guardedName(const QString& name)
{
    return needsFormulaGuard(name) ? QLatin1Char('\'') + name : name;
}

QString unguardedName(const QString& cell)
{
    return cell.startsWith(u'\'') && needsFormulaGuard(QStringView(cell).sliced(1)) ? cell.mid(1) : cell;
}

void appendField(QString& out, const QString& field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\r') && !field.contains(u'\n')) {
        out += field;
        return;
    }
    out += u'"';
    out += QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out += u'"';
}

struct CsvRow {
    int line = 0; // the file line the row starts on
    QStringList fields;
    bool quoteFault = false;
};

// RFC 4180, lenient about line ends: CR LF, LF or CR end a row outside quotes.
std::vector<CsvRow> splitRows(const QString& text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool afterQuote = false; // a quoted field has closed; only a separator may follow
    bool rowStarted = false;
    int line = 1;
    row.line = 1;
    const qsizetype n = text.size();
    const auto endField = [&] {
        row.fields << field;
        field.clear();
        afterQuote = false;
    };
    const auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        row = CsvRow();
        rowStarted = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!rowStarted) {
            row.line = line;
            rowStarted = true;
        }
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
                continue;
            }
            if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                ++line;
            field += c;
            continue;
        }
        if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            ++line;
        } else if (c == u'"' && field.isEmpty() && !afterQuote) {
            quoted = true;
        } else {
            if (afterQuote || c == u'"')
                row.quoteFault = true;
            field += c;
        }
    }
    if (quoted)
        row.quoteFault = true; // the file ended inside quotes
    if (rowStarted)
        endRow();
    return rows;
}

// A rule's day field is a day that the rule can fall on (so that a reader that knows no rules finds a day
// near it): the week of a weekday rule, the 29th or 30th for a lunar month's end, the term's half of the
// month for a solar term.
bool dayFitsRule(const clsInfoDate& e)
{
    switch (FormOf(e)) {
    case DateForm::NthWeekday: {
        const int nth = WeekdayRuleOf(e)->nth;
        return nth == kLastWeek ? e.tDay >= 22 && e.tDay <= 31 : e.tDay > 7 * (nth - 1) && e.tDay <= 7 * nth;
    }
    case DateForm::LunarMonthEnd:
        return e.tDay == 29 || e.tDay == 30;
    default:
        return true;
    }
}

bool isBlankRow(const CsvRow& row)
{
    return row.fields.size() == 1 && row.fields[0].trimmed().isEmpty() && !row.quoteFault;
}

} // namespace

QByteArray ExportCsv(const Records& records)
{
    QString text;
    text += kHeader.join(u',');
    text += QLatin1StringView("\r\n");
    for (const KeyedList<clsInfoDate>* c : {&records.CountdownItems(), &records.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i) {
            const clsInfoDate& r = *c->ItemAt(i);
            // A one-time entry's kind is its kind's name and 仅一次; a kind without a name keeps its code.
            const bool named = !KindNameOf(r.DateType).isEmpty();
            appendField(text, kindText(named ? KindOf(r.DateType) : r.DateType));
            text += u',';
            appendField(text, guardedName(CleanEntryName(r.Tip)));
            // No year is an empty cell; a rule names itself in the calendar column, its month and day
            // kept as they are so that the entry comes back exactly.
            const DateForm form = FormOf(r);
            const bool dated = form == DateForm::Dated;
            text += u',';
            if (dated)
                text += QString::number(r.tYear);
            text += QStringLiteral(",%1,%2,").arg(r.tMonth).arg(r.tDay);
            text += dated || form == DateForm::NoYear ? calendarText(r.isGL) : RuleText(r);
            text += u',';
            text += named && IsOneTime(r.DateType) ? kOnce : kYearly;
            text += QLatin1StringView("\r\n");
        }
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool ParseCsvEntries(const QByteArray& bytes, std::vector<ImportedEntry>& entries, QStringList& problems)
{
    entries.clear();
    const std::vector<CsvRow> rows = splitRows(DecodeExchangeText(bytes));
    bool headerSeen = false;
    qsizetype columns = kHeader.size();
    const qsizetype before = problems.size();
    for (const CsvRow& row : rows) {
        if (isBlankRow(row))
            continue;
        const auto bad = [&](const QString& why) {
            problems << QStringLiteral("第%1行：%2").arg(row.line).arg(why);
        };
        QStringList fields;
        for (const QString& f : row.fields)
            fields << f.trimmed();
        // Spreadsheets pad rows with empty cells.
        while (fields.size() > (headerSeen ? columns : kOldHeader.size()) && fields.back().isEmpty())
            fields.removeLast();
        if (!headerSeen) {
            headerSeen = true;
            if (fields != kHeader && fields != kOldHeader) {
                bad(QStringLiteral("表头应为 ") + kHeader.join(u','));
                break;
            }
            columns = fields.size();
            continue;
        }
        if (row.quoteFault) {
            bad(QStringLiteral("引号不成对"));
            continue;
        }
        // The seventh column may be left out of a row: every year, as in the old tables.
        if (fields.size() == kOldHeader.size() && columns == kHeader.size())
            fields << QString();
        if (fields.size() != columns) {
            bad(QStringLiteral("应有 %1 栏，却有 %2 栏").arg(columns).arg(fields.size()));
            continue;
        }
        ImportedEntry entry;
        entry.line = row.line;
        const auto kind = kindOf(fields[0]);
        auto calendar = calendarOf(fields[5]);
        // A rule in the calendar column: its codes, with the row's month and day where they fit it.
        clsInfoDate rule;
        const bool byRule = !calendar && SetRuleFromText(rule, fields[5]);
        if (byRule)
            calendar = rule.isGL;
        // An empty year is no year.
        const auto year = fields[2].isEmpty() ? decltype(WholeNumber(fields[2], 0, 0))(0)
                                              : WholeNumber(fields[2], INT16_MIN, INT16_MAX);
        const auto month = WholeNumber(fields[3], INT16_MIN, INT16_MAX);
        const auto day = WholeNumber(fields[4], INT16_MIN, INT16_MAX);
        const QString repeat = columns == kHeader.size() ? fields[6] : QString();
        if (!kind) {
            bad(QStringLiteral("类型“%1”不明").arg(CleanEntryName(fields[0])));
            continue;
        }
        if (!calendar) {
            bad(QStringLiteral("历法“%1”不明").arg(CleanEntryName(fields[5])));
            continue;
        }
        if (!repeat.isEmpty() && repeat != kYearly && repeat != kOnce) {
            bad(QStringLiteral("重复“%1”不明，应为 每年 或 仅一次").arg(CleanEntryName(repeat)));
            continue;
        }
        if (!year || (!byRule && (!month || !day))) {
            bad(QStringLiteral("年、月、日应为数字"));
            continue;
        }
        entry.DateType = repeat == kOnce ? WithRepeat(*kind, true) : *kind;
        if (repeat == kOnce && !IsOneTime(entry.DateType)) {
            bad(QStringLiteral("正数日不能仅一次"));
            continue;
        }
        entry.Tip = unguardedName(row.fields[1]);
        entry.year = int(*year);
        entry.month = int(*month);
        entry.day = int(*day);
        entry.isGL = *calendar;
        if (byRule) {
            // The rule's own month and day unless the row's name the same rule.
            clsInfoDate asRow = rule;
            if (month && day) {
                asRow.tMonth = int16_t(*month);
                asRow.tDay = int16_t(*day);
            }
            const bool same =
                FormOf(asRow) == FormOf(rule) && RuleText(asRow) == RuleText(rule) && dayFitsRule(asRow);
            entry.year = rule.tYear;
            entry.month = same ? asRow.tMonth : rule.tMonth;
            entry.day = same ? asRow.tDay : rule.tDay;
        }
        QString why;
        if (!EntryRecord(entry, &why)) {
            bad(why);
            continue;
        }
        entries.push_back(std::move(entry));
    }
    if (!headerSeen)
        problems << QStringLiteral("第1行：表头应为 ") + kHeader.join(u',');
    if (problems.size() != before) {
        entries.clear();
        return false;
    }
    return true;
}

ImportResult ImportCsv(Records& records, const QByteArray& bytes)
{
    ImportResult result;
    std::vector<ImportedEntry> entries;
    if (!ParseCsvEntries(bytes, entries, result.problems)) {
        result.problems.prepend(QStringLiteral("文件有错，未导入任何一项："));
        return result;
    }
    FileEntries(records, entries, result);
    return result;
}

} // namespace memvela
