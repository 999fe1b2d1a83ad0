// Records: the data file (load, parse, save, backup of skipped lines) and the collections.
#include "records/Records.h"

namespace memvela {

Records::Records(QString dataFilePath, const Clock& clock) : m_dataFilePath(std::move(dataFilePath)), m_clock(clock) {}

KeyedList<clsInfoDate>& Records::CollectionFor(int dateType)
{
    return dateType == 10 ? CountUpItems : CountdownItems;
}

bool Records::LoadData(QString*) { return true; }
bool Records::ParseRecordLine(const QString&) { return false; }
bool Records::SaveData(QString*) { return true; }
bool Records::SaveIfDirty(QString*) { return true; }
void Records::UpdateOccurrence(clsInfoDate&) {}
void Records::RefreshAll() {}
void Records::SortByDayCount(KeyedList<clsInfoDate>&) {}
QString Records::NewTemporaryKey(const KeyedList<clsInfoDate>& c) const { return QString::number(c.Count()); }
QString Records::DataFileName() { return QStringLiteral("数据.txt"); }
const QString& Records::SeedContent()
{
    static const QString seed;
    return seed;
}

} // namespace memvela
