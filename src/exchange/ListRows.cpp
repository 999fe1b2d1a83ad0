// ListRows: the list's rows as text, and a read of the data file that writes nothing.
#include "exchange/ListRows.h"

#include "records/ListText.h"
#include "records/SystemErrorText.h"

#include <QFile>

namespace memvela {

std::optional<int> ViewKind(int view)
{
    static constexpr int kinds[] = {0, 10, 1, 2, 3};
    if (view < 0 || view >= int(std::size(kinds)))
        return std::nullopt;
    return kinds[view];
}

std::vector<std::pair<QString, QString>> ListRows(const Records& records, int viewKind, bool showAge,
                                                  std::optional<int> maxDays)
{
    std::vector<std::pair<QString, QString>> rows;
    const KeyedList<clsInfoDate>& items = viewKind == 10 ? records.CountUpItems() : records.CountdownItems();
    const bool oneKind = viewKind != 0 && viewKind != 10;
    for (int i = 0; i < items.Count(); ++i) {
        const clsInfoDate& r = *items.ItemAt(i);
        if (oneKind && r.DateType != viewKind)
            continue;
        if (maxDays && r.DayCount > *maxDays)
            continue;
        rows.emplace_back(EntryText(r, showAge), DayCountText(r));
    }
    return rows;
}

bool ReadDataFile(Records& records, QString* error)
{
    QFile file(records.dataFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = ChineseErrorText(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = ChineseErrorText(file.errorString());
        return false;
    }
    const QString text = GbkText().Decode(bytes);
    // Line ends as the loader takes them: CR LF, or a lone CR or LF.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        records.ParseRecordLine(text.sliced(start, i - start));
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    records.RefreshAll();
    return true;
}

} // namespace memvela
