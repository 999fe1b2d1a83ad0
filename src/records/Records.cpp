// Records: the collections and the data file "数据.txt": loading, parsing a line, saving whole through
// a temporary file, and the one-time backup of lines that a save would drop.
#include "records/Records.h"

#include "records/EntryKind.h"
#include "records/EntryName.h"

#include "records/SafeWrite.h"
#include "records/SystemErrorText.h"
#include "records/WholeNumber.h"
#include "sync/ConflictCopies.h"
#include "records/EntryIdentity.h"
#include "sync/MergeRule.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace memvela {

namespace {

std::optional<int16_t> int16Field(QStringView text)
{
    const auto v = WholeNumber(text, INT16_MIN, INT16_MAX);
    return v ? std::optional<int16_t>(int16_t(*v)) : std::nullopt;
}

// A date field, or 1 January of the entry's year when the field holds no date (then repaired is set).
std::optional<Date> dateField(QStringView text, int16_t year, bool* repaired = nullptr)
{
    char ascii[32];
    if (text.size() < qsizetype(sizeof ascii)) {
        bool isAscii = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            isAscii = isAscii && text[i].unicode() < 0x80;
            ascii[i] = char(text[i].unicode());
        }
        if (isAscii) {
            if (const auto d = ParseDate(std::string_view(ascii, size_t(text.size()))))
                return d;
        }
    }
    if (repaired)
        *repaired = true;
    return MakeDate(year, 1, 1);
}

void appendNumber(std::string& out, int64_t value)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, size_t(end - buf));
}

void appendTip(std::string& out, const QString& tip, GbkText& codec)
{
    if (std::none_of(tip.begin(), tip.end(), [](QChar c) { return c == u',' || IsLineBreak(c); })) {
        codec.AppendEncoded(out, tip);
        return;
    }
    QString clean;
    clean.reserve(tip.size());
    for (const QChar c : tip) {
        if (c == u',')
            clean += u'，';
        else if (IsLineBreak(c))
            clean += u' ';
        else
            clean += c;
    }
    codec.AppendEncoded(out, clean);
}

// Errors that no other file name would avoid.
bool failsEveryName(int code)
{
    return code == ENOSPC || code == EFBIG || code == EIO || code == EROFS
#ifdef EDQUOT
           || code == EDQUOT
#endif
        ;
}

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

void appendDate(std::string& out, Date d)
{
    out += FormatDate(d); // short enough to stay off the heap
}

// Reads an open file to its end straight into one buffer of its size; a file that grows meanwhile is
// read on to its new end.
bool readWhole(QFile& file, QByteArray& bytes)
{
    qsizetype done = 0;
    bytes.resize(qsizetype(std::max<qint64>(file.size(), 0)) + 1);
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + std::max<qsizetype>(bytes.size() / 2, 4096));
        const qint64 n = file.read(bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += qsizetype(n);
    }
    bytes.resize(done);
    return file.error() == QFileDevice::NoError;
}

// Bytes of the file written at a time.
constexpr size_t kSavePiece = size_t(1) << 18;

// Bytes of text decoded at a time: the decoded copy of a large file never exists whole.
constexpr qsizetype kDecodePiece = qsizetype(1) << 18;

} // namespace

Records::Records(QString dataFilePath, const Clock& clock)
    : m_dataFilePath(std::move(dataFilePath)), m_clock(clock)
{
}

KeyedList<clsInfoDate>& Records::collectionFor(int dateType)
{
    return IsCountUp(dateType) ? m_countUp : m_countdown;
}

const KeyedList<clsInfoDate>& Records::CollectionFor(int dateType) const
{
    return IsCountUp(dateType) ? m_countUp : m_countdown;
}

bool Records::AddEntries(const std::vector<std::shared_ptr<clsInfoDate>>& entries, QString* error)
{
    if (entries.empty())
        return true;
    bool countdownAdded = false;
    bool countUpAdded = false;
    for (const auto& entry : entries) {
        UpdateOccurrence(*entry);
        KeyedList<clsInfoDate>& target = collectionFor(entry->DateType);
        target.Add(NewTemporaryKey(target), entry);
        (&target == &m_countUp ? countUpAdded : countdownAdded) = true;
    }
    if (countdownAdded)
        SortByDayCount(m_countdown);
    if (countUpAdded)
        SortByDayCount(m_countUp);
    return saveChange(error);
}

bool Records::AddEntry(std::shared_ptr<clsInfoDate> entry, QString* error)
{
    return AddEntries({std::move(entry)}, error);
}

bool Records::ReplaceEntry(const clsInfoDate* old, std::shared_ptr<clsInfoDate> entry, QString* error)
{
    KeyedList<clsInfoDate>& from = m_countdown.Contains(old) ? m_countdown : m_countUp;
    // A change of kind leaves a gap in the other collection's keys; ordering it again closes it.
    if (from.RemoveItem(old) && &from != &collectionFor(entry->DateType))
        SortByDayCount(from);
    return AddEntry(std::move(entry), error);
}

bool Records::RemoveEntries(const std::vector<const clsInfoDate*>& entries, QString* error)
{
    for (const clsInfoDate* entry : entries) {
        if (!m_countdown.RemoveItem(entry))
            m_countUp.RemoveItem(entry);
    }
    RefreshAll();
    return saveChange(error);
}

bool Records::saveChange(QString* error)
{
    m_dirty = true;
    const bool saved = SaveData(error);
    if (saved)
        m_dirty = false;
    return saved;
}

QString Records::DataFileName()
{
    return QStringLiteral("数据.txt");
}

QString Records::BackupFileName(int index)
{
    return index == 0 ? QStringLiteral("数据.txt.bak") : QStringLiteral("数据.txt.%1.bak").arg(index);
}

const QString& Records::SeedContent()
{
    // The festivals everyone keeps, in date order, each in its own calendar or by its rule (除夕 the last
    // day of 腊月, 清明 a solar term, 母亲节 and 父亲节 the second and third Sunday of May and June:
    // records/DateRule.h); the next dates are long past, so the first refresh computes them.
    static const QString seed = QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2000-1-1\r\n"
                                               "3,除夕,-1,12,29,0,2000-2-4,2000-2-4\r\n"
                                               "3,春节,2000,1,1,0,2000-2-5,2000-2-5\r\n"
                                               "3,元宵节,2000,1,15,0,2000-2-19,2000-2-19\r\n"
                                               "3,情人节,2000,2,14,1,2000-2-14,2000-2-14\r\n"
                                               "3,清明节,-2,4,5,1,2000-4-4,2000-4-4\r\n"
                                               "3,劳动节,2000,5,1,1,2000-5-1,2000-5-1\r\n"
                                               "3,母亲节,-120,5,11,1,2000-5-14,2000-5-14\r\n"
                                               "3,父亲节,-130,6,18,1,2000-6-18,2000-6-18\r\n"
                                               "3,端午节,2000,5,5,0,2000-6-6,2000-6-6\r\n"
                                               "3,七夕,2000,7,7,0,2000-8-6,2000-8-6\r\n"
                                               "3,中秋节,2000,8,15,0,2000-9-12,2000-9-12\r\n"
                                               "3,重阳节,2000,9,9,0,2000-10-6,2000-10-6\r\n"
                                               "3,国庆节,2000,10,1,1,2000-10-1,2000-10-1\r\n");
    return seed;
}

QString Records::NewTemporaryKey(const KeyedList<clsInfoDate>& c) const
{
    // Sorting re-keys every collection "1", "2", ...; the prefix keeps temporary keys clear of those.
    for (qint64 n = c.Count() + 1;; ++n) {
        QString key = QStringLiteral("t") + QString::number(n);
        if (!c.ContainsKey(key))
            return key;
    }
}

QString Records::backupFilePath(int index) const
{
    return QFileInfo(m_dataFilePath).dir().filePath(BackupFileName(index));
}

bool Records::ParseRecordLine(const QString& line)
{
    const LineKind kind = parseLine(line);
    return kind == LineKind::Record || kind == LineKind::Repaired;
}

Records::LineKind Records::parseLine(QStringView line)
{
    if (line.isEmpty())
        return LineKind::Empty;
    if (line.front() == u'#')
        return LineKind::Comment;

    QStringView fields[8];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != u',')
            continue;
        if (count == 8)
            return LineKind::Skipped; // a ninth field
        fields[count++] = line.sliced(start, i - start);
        start = i + 1;
    }
    if (count != 8)
        return LineKind::Skipped;

    const auto type = WholeNumber(fields[0], INT32_MIN, INT32_MAX);
    if (!type)
        return LineKind::Skipped;
    const auto year = int16Field(fields[2]);
    const auto month = int16Field(fields[3]);
    const auto day = int16Field(fields[4]);
    const auto isGL = int16Field(fields[5]);
    if (!year || !month || !day || !isGL)
        return LineKind::Skipped;
    // A repair that still gives no date (year 0 or below) leaves nothing to count from.
    // The seventh field is what a count-up counts from: its repair changes the entry. The eighth is a
    // cache the engine computes again.
    bool repaired = false;
    const auto glDate = dateField(fields[6], *year, &repaired);
    const auto nextDate = dateField(fields[7], *year);
    if (!glDate || !nextDate)
        return LineKind::Skipped;

    auto record = std::make_shared<clsInfoDate>();
    record->DateType = int32_t(*type);
    record->Tip = fields[1].toString();
    record->tYear = *year;
    record->tMonth = *month;
    record->tDay = *day;
    record->isGL = *isGL;
    record->GLDate = *glDate;
    record->NextGLDate = *nextDate;
    collectionFor(record->DateType).Append(std::move(record));
    return repaired ? LineKind::Repaired : LineKind::Record;
}

bool Records::createIfMissing(QByteArrayView content, QString* error)
{
    // A link whose file is gone is no missing file: writing through it would hide what it named.
    const QFileInfo info(m_dataFilePath);
    if (info.exists() || info.isSymLink())
        return true;
    if (!WriteFileWhole(m_dataFilePath, content, error))
        return false;
    QFile::setPermissions(m_dataFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // entries are private
    return true;
}

bool Records::SeedIfMissing(QString* error)
{
    const QByteArray seed = m_text.Encode(QString(SeedContent() + QStringLiteral("\r\n")));
    return createIfMissing(seed, error);
}

bool Records::LoadData(QString* error)
{
    m_countdown.Clear();
    m_countUp.Clear();
    m_loadSaveError.clear();
    RemoveSaveLeftover(m_dataFilePath);
    if (!createIfMissing({}, error)) {
        m_seen = false;
        m_base.reset();
        m_saveRefused = false;
        m_backupPending = false;
        m_pendingBackup.clear();
        return false;
    }
    if (!readFile(error))
        return false;
    RefreshAll();
    SaveIfDirty(&m_loadSaveError);
    return true;
}

bool Records::ReadData(QString* error)
{
    if (!readFile(error))
        return false;
    RefreshAll();
    return true;
}

bool Records::readFile(QString* error)
{
    m_countdown.Clear();
    m_countUp.Clear();
    m_saveRefused = false;
    m_refusalText.clear();
    m_backupPending = false;
    m_pendingBackup.clear();
    m_seen = false;
    m_base.reset();

    const QFileInfo info(m_dataFilePath);
    QFile file(m_dataFilePath);
    QByteArray bytes;
    QString readError;
    // Taken before the read: a version that lands meanwhile differs from it and is read again.
    const FileStamp stamp = FileStamp::Stat(m_dataFilePath);
    if (info.isDir()) {
        readError = SystemErrorText(EISDIR);
    } else if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        readError = ChineseErrorText(file.errorString());
    } else {
        if (!readWhole(file, bytes))
            readError = ChineseErrorText(file.errorString());
        file.close();
    }
    if (!readError.isEmpty()) {
        // Whatever the file holds, we never saw it: a save now would replace it with nothing.
        m_saveRefused = true;
        m_refusalText = readError;
        if (error)
            *error = readError;
        return false;
    }

    const ParseOutcome parsed = parseBytes(bytes);
    noteSeen(stamp, bytes, parsed.skipped);
    if (parsed.keepOld || parsed.lossy) {
        m_backupPending = true;
        m_pendingBackup = std::move(bytes);
    }
    return true;
}

Records::ParseOutcome Records::parseBytes(const QByteArray& bytes)
{
    ParseOutcome outcome;
    // CR LF ends a line; a lone LF or CR is taken as a line end too. The last line may lack one.
    const auto parseLines = [&](QStringView all) {
        qsizetype start = 0;
        const qsizetype n = all.size();
        for (qsizetype i = 0; i <= n; ++i) {
            if (i < n && all[i] != u'\r' && all[i] != u'\n')
                continue;
            if (i == n && start == n)
                break;
            const LineKind kind = parseLine(all.sliced(start, i - start));
            if (kind == LineKind::Skipped)
                ++outcome.skipped;
            // A save would drop the line, or write it other than it was: the file as loaded is kept first.
            if (kind == LineKind::Skipped || kind == LineKind::Repaired || kind == LineKind::Comment)
                outcome.keepOld = true;
            if (i + 1 < n && all[i] == u'\r' && all[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    };
    // Room for every line that can hold an entry (13 bytes at least), so that the list does not grow by
    // copying; the few count-up entries grow their own list.
    const qsizetype lines = std::count(bytes.cbegin(), bytes.cend(), '\n') + 1;
    m_countdown.Reserve(int(std::min(lines, bytes.size() / 13 + 1)));
    // Whole text decodes piece by piece, each piece ending after a line feed (which is never part of
    // a longer code); bytes that are no text take the careful way over the whole file.
    QString piece;
    bool wholeText = true;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = bytes.size();
        if (bytes.size() - from > kDecodePiece) {
            const qsizetype lf = bytes.indexOf('\n', from + kDecodePiece);
            if (lf >= 0)
                to = lf + 1;
        }
        piece.resize(0);
        if (!m_text.DecodeText(QByteArrayView(bytes).sliced(from, to - from), piece)) {
            wholeText = false;
            break;
        }
        parseLines(piece);
        from = to;
    }
    if (!wholeText) {
        m_countdown.Clear();
        m_countUp.Clear();
        outcome.skipped = 0;
        outcome.keepOld = false;
        piece = QString();
        parseLines(m_text.Decode(bytes, &outcome.lossy));
    }
    return outcome;
}

bool Records::writeBackupIfPending(QString* error)
{
    if (!m_backupPending)
        return true;
    // Each backup holds bytes that some earlier save dropped, so none is replaced while another name is
    // free: the first free name takes the new one, and only when all are taken is the oldest replaced.
    // A name blocked by a folder or a write-protected file is passed over.
    struct Taken {
        QString path;
        QDateTime modified;
    };
    std::vector<QString> free;
    std::vector<Taken> replaceable;
    for (int i = 0; i < kBackupCount; ++i) {
        const QString path = backupFilePath(i);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            free.push_back(path);
            continue;
        }
        if (!info.isFile() || info.isSymLink())
            continue;
        if (holds(path, m_pendingBackup)) {
            m_backupPending = false; // kept already
            m_pendingBackup = QByteArray();
            return true;
        }
        if (info.permissions() & QFileDevice::WriteOwner)
            replaceable.push_back({path, info.lastModified()});
    }
    std::stable_sort(replaceable.begin(), replaceable.end(),
                     [](const Taken& a, const Taken& b) { return a.modified < b.modified; });
    for (const Taken& t : replaceable)
        free.push_back(t.path);

    QString lastError = SystemErrorText(EEXIST);
    for (const QString& path : free) {
        int code = 0;
        // A copy is no more readable than the file itself, an older backup it replaces included.
        const int mode = FileModeOr(m_dataFilePath);
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, QFile::permissions(m_dataFilePath));
        if (WriteFileWhole(path, m_pendingBackup, &lastError, &code, mode)) {
            m_backupPending = false;
            m_pendingBackup = QByteArray();
            return true;
        }
        if (failsEveryName(code))
            break;
    }
    if (error)
        *error = lastError;
    return false;
}

namespace {

using RecordList = std::vector<std::shared_ptr<clsInfoDate>>;

RecordList recordsOf(const Records& r)
{
    RecordList out;
    out.reserve(size_t(r.CountdownItems().Count() + r.CountUpItems().Count()));
    for (const KeyedList<clsInfoDate>* c : {&r.CountdownItems(), &r.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            out.push_back(c->ItemAt(i));
    }
    return out;
}

// A copy: the records themselves go on changing (next dates, day counts), the base never does.
std::shared_ptr<const std::vector<clsInfoDate>> baseOf(const RecordList& records)
{
    std::vector<clsInfoDate> base;
    base.reserve(records.size());
    for (const auto& r : records)
        base.push_back(*r);
    return std::make_shared<const std::vector<clsInfoDate>>(std::move(base));
}

template <class List> std::vector<QString> keysOf(const List& list)
{
    std::vector<QString> keys;
    keys.reserve(list.size());
    for (const auto& r : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, clsInfoDate>)
            keys.push_back(EntryKey(r));
        else
            keys.push_back(EntryKey(*r));
    }
    return keys;
}

} // namespace

bool Records::SaveData(QString* error)
{
    if (m_saveRefused) {
        if (error)
            *error = m_refusalText;
        return false;
    }
    // Each turn merges with the version that another writer put there during the last one.
    for (int turn = 0; turn < 20; ++turn) {
        // The lines that this save drops go to the backup first; without it the save does not happen.
        if (!writeBackupIfPending(error))
            return false;
        if (writeFile(error))
            return true;
        if (!m_staleFound)
            return false;
        m_staleFound = false;
        mergeWithDisk(m_staleBytes, m_staleStamp);
        m_staleBytes = QByteArray();
    }
    if (error)
        *error = qt_error_string(EBUSY);
    return false;
}

bool Records::writeFile(QString* error)
{
    // The lines go to the file a piece at a time: a million entries never exist as text a second time.
    std::string bytes;
    const auto writeLine = [&](const clsInfoDate& r, Date eighth) {
        appendNumber(bytes, r.DateType);
        bytes += ',';
        appendTip(bytes, r.Tip, m_text);
        for (const int v : {int(r.tYear), int(r.tMonth), int(r.tDay), int(r.isGL)}) {
            bytes += ',';
            appendNumber(bytes, v);
        }
        bytes += ',';
        appendDate(bytes, r.GLDate);
        bytes += ',';
        appendDate(bytes, eighth);
        bytes += "\r\n";
    };
    const int countdown = m_countdown.Count();
    const int total = countdown + m_countUp.Count();
    int next = 0;
    const auto record = [&](int i) -> const clsInfoDate* {
        return i >= total      ? nullptr
               : i < countdown ? m_countdown.ItemAt(i).get()
                               : m_countUp.ItemAt(i - countdown).get();
    };
    const auto nextPiece = [&](QByteArrayView& piece) {
        bytes.clear();
        for (; next < total && bytes.size() < size_t(kSavePiece); ++next) {
            // Sorted, the records lie all over the heap: ask for them a few lines ahead, and for their
            // names once they are here.
            if (const clsInfoDate* ahead = record(next + 16))
                __builtin_prefetch(ahead);
            if (const clsInfoDate* ahead = record(next + 8))
                __builtin_prefetch(ahead->Tip.constData());
            if (next < countdown)
                writeLine(*m_countdown.ItemAt(next), m_countdown.ItemAt(next)->NextGLDate);
            else
                writeLine(*m_countUp.ItemAt(next - countdown), m_countUp.ItemAt(next - countdown)->GLDate);
        }
        piece = QByteArrayView(bytes.data(), qsizetype(bytes.size()));
        return !bytes.empty();
    };

    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto hashedPiece = [&](QByteArrayView& piece) {
        const bool more = nextPiece(piece);
        hash.addData(piece);
        return more;
    };
    // The look at the file and the rename come as one step, after the new file is complete on disk:
    // what another writer saved during this write is merged, never written over.
    FileStamp written;
    const auto stillSeen = [&](const QString& finished) {
        if (m_seen) {
            QByteArray disk;
            FileStamp found;
            if (CompareWithDisk(m_dataFilePath, m_seenStamp, &disk, &found) == DiskVersion::Changed) {
                m_staleFound = true;
                m_staleBytes = std::move(disk);
                m_staleStamp = found;
                return false;
            }
        }
        // Renaming keeps size, time and inode: the stamp of the file about to take the name.
        written = FileStamp::Stat(finished);
        return true;
    };
    // The old file stays whole until the new one is complete on disk.
    if (!WriteFilePieces(m_dataFilePath, hashedPiece, error, nullptr, 0600, stillSeen))
        return false;
    // An object that never read the file writes it as it always did, and follows nothing.
    if (!m_seen)
        return true;
    if (!written.exists)
        written = FileStamp::Stat(m_dataFilePath);
    written.hash = hash.result();
    m_seenStamp = written;
    m_seenSkipped = 0;
    m_base = baseOf(recordsOf(*this));
    return true;
}

void Records::noteSeen(const FileStamp& stamp, const QByteArray& bytes, int skipped)
{
    m_seen = true;
    m_seenStamp = stamp;
    m_seenStamp.hash = FileStamp::Hash(bytes);
    m_seenSkipped = skipped;
    m_base = baseOf(recordsOf(*this));
}


// A new version of the file, merged with a side's entries: what a look computes before it takes anything.
struct Records::Merged {
    RecordList result;      // the entries to hold from now on
    RecordList diskRecords; // the disk's version, the new base
    ParseOutcome parsed;
    bool halfWritten = false;
    bool changedHere = false; // the result differs from the disk's version: it has to be saved
};

Records::Merged Records::mergeVersions(const QString& path, const Clock& clock, const QByteArray& disk,
                                       const std::vector<clsInfoDate>& base, const RecordList& mine,
                                       int seenSkipped)
{
    Merged out;
    Records theirs(path, clock);
    out.parsed = theirs.parseBytes(disk);
    // A version that reads worse than the last is most likely still being written.
    if ((out.halfWritten = out.parsed.skipped > seenSkipped))
        return out;
    out.diskRecords = recordsOf(theirs);
    const std::vector<QString> diskKeys = keysOf(out.diskRecords);
    const std::vector<QString> mineKeys = keysOf(mine);
    const MergePlan plan = PlanMerge(keysOf(base), mineKeys, diskKeys);

    // Records that stay keep their objects, so that the window's hold on them (the editor, the
    // selection) still names them: first the ones added here, then one for each equal entry on disk.
    std::vector<bool> taken(mine.size(), false);
    for (int i : plan.fromMine)
        taken[size_t(i)] = true;
    QHash<QString, std::vector<int>> unused;
    for (int i = int(mine.size()) - 1; i >= 0; --i) {
        if (!taken[size_t(i)])
            unused[mineKeys[size_t(i)]].push_back(i);
    }
    out.result.reserve(plan.fromDisk.size() + plan.fromMine.size());
    for (int i : plan.fromDisk) {
        auto it = unused.find(diskKeys[size_t(i)]);
        if (it != unused.end() && !it->empty()) {
            out.result.push_back(mine[size_t(it->back())]);
            it->pop_back();
        } else {
            out.result.push_back(out.diskRecords[size_t(i)]);
        }
    }
    for (int i : plan.fromMine)
        out.result.push_back(mine[size_t(i)]);
    out.changedHere = !plan.fromMine.empty() || plan.fromDisk.size() != out.diskRecords.size();
    return out;
}

void Records::takeMerged(Merged& merged, const QByteArray& disk, const FileStamp& stamp)
{
    m_countdown.Clear();
    m_countUp.Clear();
    for (auto& r : merged.result)
        collectionFor(r->DateType).Append(std::move(r));
    // Next dates and day counts are derived: computed afresh for every entry, whichever side it came from.
    RefreshAll();

    // The base is now the disk's version: what this side changed is measured against it from here on.
    m_seenStamp = stamp;
    m_seenSkipped = merged.parsed.skipped;
    m_base = baseOf(merged.diskRecords);
    // Lines of the disk's version that a save drops are kept as a backup first, as at a load.
    if (merged.parsed.keepOld || merged.parsed.lossy) {
        m_backupPending = true;
        m_pendingBackup = disk;
    }
}

void Records::mergeWithDisk(const QByteArray& disk, const FileStamp& stamp)
{
    // A save takes whatever version is there, half-written or not: its lines that this save would drop
    // go to the backup first.
    Merged merged = mergeVersions(m_dataFilePath, m_clock, disk, *m_base, recordsOf(*this),
                                  std::numeric_limits<int>::max());
    takeMerged(merged, disk, stamp);
}

Records::Follow Records::FollowDataFile(QString* error)
{
    const std::shared_ptr<FollowJob> job = PrepareFollow();
    if (!job)
        return Follow::Same;
    RunFollow(*job);
    return ApplyFollow(*job, error);
}

struct Records::FollowJob {
    // What the look starts from, taken on the object's thread.
    QString path;
    const Clock* clock = nullptr;
    FileStamp seenStamp;
    int seenSkipped = 0;
    std::shared_ptr<const std::vector<clsInfoDate>> base;
    RecordList mine;
    // What it found.
    DiskVersion version = DiskVersion::Same;
    QByteArray disk;
    FileStamp found;
    Merged merged;
};

std::shared_ptr<Records::FollowJob> Records::PrepareFollow() const
{
    if (!m_seen || m_saveRefused)
        return nullptr;
    auto job = std::make_shared<FollowJob>();
    job->path = m_dataFilePath;
    job->clock = &m_clock;
    job->seenStamp = m_seenStamp;
    job->seenSkipped = m_seenSkipped;
    job->base = m_base;
    job->mine = recordsOf(*this);
    return job;
}

void Records::RunFollow(FollowJob& job)
{
    // Only the job's own data: the base is immutable, and the entries' identifying fields are never
    // changed in place (an edit replaces the object).
    job.version = CompareWithDisk(job.path, job.seenStamp, &job.disk, &job.found);
    if (job.version == DiskVersion::Changed)
        job.merged = mergeVersions(job.path, *job.clock, job.disk, *job.base, job.mine, job.seenSkipped);
}

Records::Follow Records::ApplyFollow(FollowJob& job, QString* error)
{
    if (!m_seen || m_saveRefused)
        return Follow::Same;
    // Saved, read or changed here while the job ran: its merge is out of date, so look again now.
    if (job.base != m_base || job.mine != recordsOf(*this))
        return FollowDataFile(error);
    switch (job.version) {
    case DiskVersion::Same:
        if (job.seenStamp.hash == m_seenStamp.hash)
            m_seenStamp = job.seenStamp; // the metadata it settled by content
        return Follow::Same;
    case DiskVersion::Gone:
        // Nothing to take: the list stays, and the next save writes the file again.
        return Follow::Same;
    case DiskVersion::Changed:
        break;
    }
    if (job.merged.halfWritten)
        return Follow::HalfWritten;
    const bool changedHere = job.merged.changedHere;
    takeMerged(job.merged, job.disk, job.found);
    if (changedHere && !SaveData(error))
        return Follow::Failed;
    return Follow::Taken;
}

int Records::MergeConflictCopies(QStringList* moved, QString* error)
{
    // A sync tool renames the losing version to the copy's name before the winner takes the file's: in
    // that moment the copy is this side's own version, and its entries would seem to be here already.
    const QStringList copies = FindConflictCopies(m_dataFilePath);
    if (copies.isEmpty() || m_saveRefused || !QFileInfo::exists(m_dataFilePath))
        return 0;
    QStringList merged;
    int added = 0;
    for (const QString& path : copies) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // taken away meanwhile, or not ours to read
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        Records copy(m_dataFilePath, m_clock);
        copy.parseBytes(bytes);
        const RecordList theirs = recordsOf(copy);
        for (int i : MissingEntries(keysOf(recordsOf(*this)), keysOf(theirs))) {
            collectionFor(theirs[size_t(i)]->DateType).Append(theirs[size_t(i)]);
            ++added;
        }
        merged << path;
    }
    if (added > 0) {
        RefreshAll();
        if (!SaveData(error))
            return 0;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& path : merged) {
        const QString away = PutMergedCopyAway(path, m_dataFilePath, now);
        if (!away.isEmpty() && moved)
            *moved << away;
    }
    return added;
}

bool Records::SaveIfDirty(QString* error)
{
    if (!m_dirty)
        return true;
    const bool saved = SaveData(error);
    m_dirty = false;
    return saved;
}

} // namespace memvela
