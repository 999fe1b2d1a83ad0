// Arbitrary bytes as the data file: the load keeps what it can, and a save followed by a second load
// gives back every entry unchanged (names only as the save writes them: "," as "，", line breaks as
// blanks).
#include "records/Records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace memvela;

namespace {

class FixedClock : public Clock {
public:
    Date Today() const override { return *MakeDate(2024, 3, 1); }
};

QString asSaved(QString tip)
{
    for (QChar& c : tip) {
        if (c == u',')
            c = u'，';
        else if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c.unicode() == 0x85 ||
                 c.unicode() == 0x2028 || c.unicode() == 0x2029)
            c = u' ';
    }
    return tip;
}

bool same(const KeyedList<clsInfoDate>& a, const KeyedList<clsInfoDate>& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const clsInfoDate& x = *a.ItemAt(i);
        const clsInfoDate& y = *b.ItemAt(i);
        if (asSaved(x.Tip) != y.Tip || x.DateType != y.DateType || x.tYear != y.tYear ||
            x.tMonth != y.tMonth || x.tDay != y.tDay || x.isGL != y.isGL || x.GLDate != y.GLDate ||
            x.DayCount != y.DayCount || (x.DateType != 10 && x.NextGLDate != y.NextGLDate))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Memory-backed where there is such a folder: every save syncs, which a disk makes slow.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/memvela-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/memvela-fuzz-XXXXXX"));
    static const FixedClock clock;
    const QString path = dir.filePath(Records::DataFileName());
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    Records first(path, clock);
    if (!first.LoadData() || !first.LoadSaveError().isEmpty())
        std::abort();
    if (!first.SaveData())
        std::abort();
    Records second(path, clock);
    if (!second.LoadData() || !second.LoadSaveError().isEmpty())
        std::abort();
    if (!same(first.CountdownItems(), second.CountdownItems()) ||
        !same(first.CountUpItems(), second.CountUpItems()))
        std::abort();
    return 0;
}
