// Records: the collections and the data file "数据.txt": loading, parsing a line, saving whole through
// a temporary file, and the one-time backup of lines that a save would drop.
#include "records/Records.h"

#include "records/DataFileBytes.h"
#include "records/EntryKind.h"
#include "records/EntryName.h"

#include "records/SafeWrite.h"
#include "records/SystemErrorText.h"
#include "records/WholeNumber.h"
#include "sync/ConflictCopies.h"
#include "records/EntryIdentity.h"
#include "sync/MergeRule.h"
#include "sync/SyncState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace memvela {

namespace {

// The deletion log beside the data file is small; a larger one is no log of ours.
constexpr qint64 kMaxDeletionLogBytes = qint64(16) * 1024 * 1024;

// A version that another writer is still writing in place (the file keeps its inode) is taken once it
// has stayed unchanged this long; one whose last line lacks its line end only after much longer, since a
// writer may pause right there.
constexpr qint64 kUnendedSettleMs = 10000;

// Whether a number is written as a save writes it back: digits, a minus sign before a value below zero,
// no leading zero. Anything else (a point, an exponent, blanks) is rewritten, and a rounded value changes.
bool writtenAsSaved(QStringView text)
{
    const qsizetype sign = !text.isEmpty() && text.front() == u'-' ? 1 : 0;
    if (text.size() == sign || (text.size() > sign + 1 && text[sign] == u'0') ||
        (sign && text.sliced(sign) == u"0"))
        return false;
    for (qsizetype i = sign; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

std::optional<int16_t> int16Field(QStringView text, bool* rewritten)
{
    const auto v = WholeNumber(text, INT16_MIN, INT16_MAX);
    if (v && !writtenAsSaved(text))
        *rewritten = true;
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

QFileDevice::Permissions permissionsOf(int mode)
{
    const int owner = (mode >> 6) & 7;
    return QFileDevice::Permissions::fromInt(owner << 12 | owner << 8 | ((mode >> 3) & 7) << 4 | (mode & 7));
}

// Bytes of the file written at a time.
constexpr size_t kSavePiece = size_t(1) << 18;

// Bytes of text decoded at a time: the decoded copy of a large file never exists whole.
constexpr qsizetype kDecodePiece = qsizetype(1) << 18;

// Whether bytes are UTF-8 (strictly: no overlong form, no surrogate, nothing past U+10FFFF) from the
// first byte above 0x7F on.
bool validUtf8From(const QByteArray& bytes, qsizetype i)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    while (i < n) {
        const unsigned c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= n)
            return false; // cut off
        for (int k = 1; k <= more; ++k) {
            const unsigned t = b[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Whether the bytes of a data file are UTF-8 that reading as GBK would garble: a UTF-8 byte-order mark,
// or valid UTF-8 with some character beyond ASCII whose bytes are no plausible GBK text (GB2312's
// characters, two bytes from A1 to FE each, which UTF-8's continuation bytes 80 to A0 rule out).
bool isUtf8Text(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return true;
    qsizetype first = 0;
    while (first < bytes.size() && static_cast<unsigned char>(bytes[first]) < 0x80)
        ++first;
    if (first == bytes.size() || !validUtf8From(bytes, first))
        return false;
    for (qsizetype i = first; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size())
            return true;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
            return true;
        i += 2;
    }
    return false;
}

// How long to wait before a version found on disk can be called whole by its metadata and its last
// byte; 0 when it can. A version rewritten in place (the inode of the one seen) must have stayed
// unchanged for settleMs, one whose last line lacks its line end for much longer. The lines themselves
// are judged by the parse.
qint64 unsettledFor(const QByteArray& disk, const FileStamp& found, const FileStamp& seen, qint64 settleMs)
{
    const bool ended = disk.isEmpty() || disk.endsWith('\n');
    const bool inPlace = found.inode != 0 && found.inode == seen.inode && found.device == seen.device;
    const qint64 need = !ended ? kUnendedSettleMs : inPlace ? settleMs : 0;
    if (need == 0)
        return 0;
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - found.modifiedNs / 1000000;
    if (age < 0)
        return ended ? 0 : need; // a time ahead of this clock: whole only when the last line is
    return age >= need ? 0 : need - age;
}

// How many unreadable lines a version found on disk may have before it counts as still being written:
// as many as the version last read, unless it has stood unchanged long enough to be what some writer
// meant. Then its unreadable lines are its own, skipped and kept in a backup as at a load, and saves go on.
int skippedAllowed(const FileStamp& found, int seenSkipped)
{
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - found.modifiedNs / 1000000;
    return age >= kUnendedSettleMs ? std::numeric_limits<int>::max() : seenSkipped;
}

// Reads the deletion log beside a data file, when it is a regular file of sensible size: an empty log
// when there is none. False when it could not be read.
bool readDeletionLog(const QString& logPath, DeletionLog& log, FileStamp* stamp)
{
    const QFileInfo info(logPath);
    const FileStamp now = FileStamp::Stat(logPath);
    if (stamp)
        *stamp = now;
    if (!info.exists() && !info.isSymLink()) {
        log = DeletionLog();
        return true;
    }
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxDeletionLogBytes)
        return false;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxDeletionLogBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return false;
    log = DeletionLog::Parse(bytes);
    return true;
}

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

std::shared_ptr<clsInfoDate> Records::SameEntry(const clsInfoDate& entry) const
{
    const QString key = EntryKey(entry);
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i) {
            if (EntryKey(*c->ItemAt(i)) == key)
                return c->ItemAt(i);
        }
    }
    return nullptr;
}

bool Records::AddEntries(const std::vector<std::shared_ptr<clsInfoDate>>& entries, QString* error)
{
    if (entries.empty())
        return true;
    // The same entry twice is one entry: an add of one that is here already (from another computer,
    // or typed twice) changes nothing.
    QSet<QString> held;
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i)
            held.insert(EntryKey(*c->ItemAt(i)));
    }
    bool countdownAdded = false;
    bool countUpAdded = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& entry : entries) {
        const QString key = EntryKey(*entry);
        if (held.contains(key))
            continue;
        held.insert(key);
        if (m_seen && m_deletions.IsDeleted(key)) {
            m_deletions.NoteAdded(key, now, ThisComputer());
            m_deletionsDirty = true;
        }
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
    const QString oldKey = from.Contains(old) ? EntryKey(*old) : QString();
    // A change of kind leaves a gap in the other collection's keys; ordering it again closes it.
    if (from.RemoveItem(old) && &from != &collectionFor(entry->DateType))
        SortByDayCount(from);
    // An edit is a deletion of the old entry (so that another computer drops it too) and an add.
    if (!oldKey.isEmpty() && oldKey != EntryKey(*entry))
        noteDeleted({oldKey});
    return AddEntry(std::move(entry), error);
}

bool Records::RemoveEntries(const std::vector<const clsInfoDate*>& entries, QString* error)
{
    QStringList keys;
    for (const clsInfoDate* entry : entries) {
        if (m_countdown.Contains(entry) || m_countUp.Contains(entry))
            keys << EntryKey(*entry);
        if (!m_countdown.RemoveItem(entry))
            m_countUp.RemoveItem(entry);
    }
    noteDeleted(keys);
    RefreshAll();
    return saveChange(error);
}

void Records::noteDeleted(const QStringList& keys)
{
    if (!m_seen || keys.isEmpty())
        return;
    // One of several equal entries deleted is no deletion of the key: the merge counts those.
    QSet<QString> left;
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i)
            left.insert(EntryKey(*c->ItemAt(i)));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& key : keys) {
        if (!left.contains(key)) {
            m_deletions.NoteDeleted(key, now, ThisComputer());
            m_deletionsDirty = true;
        }
    }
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
    return BackupFileName(DataFileName(), index);
}

QString Records::BackupFileName(const QString& dataFileName, int index)
{
    return index == 0 ? dataFileName + QStringLiteral(".bak")
                      : dataFileName + QStringLiteral(".%1.bak").arg(index);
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
    const QFileInfo info(m_dataFilePath);
    return info.dir().filePath(BackupFileName(info.fileName(), index));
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

    // A number that a save writes otherwise (1990.6 as 1991) is a repair too: the line as it was is kept.
    bool repaired = false;
    const auto type = WholeNumber(fields[0], INT32_MIN, INT32_MAX);
    if (!type)
        return LineKind::Skipped;
    repaired = !writtenAsSaved(fields[0]);
    const auto year = int16Field(fields[2], &repaired);
    const auto month = int16Field(fields[3], &repaired);
    const auto day = int16Field(fields[4], &repaired);
    const auto isGL = int16Field(fields[5], &repaired);
    if (!year || !month || !day || !isGL)
        return LineKind::Skipped;
    // A repair that still gives no date (year 0 or below) leaves nothing to count from.
    // The seventh field is what a count-up counts from: its repair changes the entry. The eighth is a
    // cache the engine computes again.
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

    QByteArray bytes;
    QString readError;
    // Taken before the read: a version that lands meanwhile differs from it and is read again.
    const FileStamp stamp = FileStamp::Stat(m_dataFilePath);
    if (!ReadDataFileBytes(m_dataFilePath, bytes, &readError)) {
        // Whatever the file holds, we never saw it: a save now would replace it with nothing.
        m_saveRefused = true;
        m_refusalText = readError;
        if (error)
            *error = readError;
        return false;
    }

    m_ownMode = FileModeOr(m_dataFilePath, m_ownMode);
    const ParseOutcome parsed = parseBytes(bytes);
    noteSeen(stamp, bytes, parsed.skipped);
    if (parsed.keepOld || parsed.lossy) {
        m_backupPending = true;
        m_pendingBackup = std::move(bytes);
    }
    // A file in UTF-8 is written back in GBK at the first save, which the load makes.
    if (parsed.recoded)
        m_dirty = true;
    DeletionLog log;
    if (readDeletionLog(DeletionLog::PathFor(m_dataFilePath), log, &m_deletionsStamp))
        m_deletions.Merge(log);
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
    // A file that an editor saved in UTF-8 keeps its names: read as such, backed up, and written in GBK.
    if (isUtf8Text(bytes)) {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        parseLines(QString::fromUtf8(QByteArrayView(bytes).sliced(bom ? 3 : 0)));
        outcome.keepOld = true;
        outcome.recoded = true;
        return outcome;
    }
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
            QFile::setPermissions(path, permissionsOf(mode));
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

// A new version of the file, merged with a side's entries: what a look computes before it takes anything.
struct Records::Merged {
    RecordList result;      // the entries to hold from now on
    RecordList diskRecords; // the disk's version, the new base
    ParseOutcome parsed;
    bool halfWritten = false;
    bool changedHere = false; // the result differs from the disk's version: it has to be saved
};

bool Records::SaveData(QString* error)
{
    if (m_saveRefused) {
        if (error)
            *error = m_refusalText;
        return false;
    }
    // The deletions travel first: a computer that gets the new list before them keeps the deleted
    // entries only until they arrive.
    if (!saveDeletions(error))
        return false;
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    // Each turn merges with the version that another writer put there during the last one.
    for (int turn = 0; turn < 20;) {
        // The lines that this save drops go to the backup first; without it the save does not happen.
        if (!writeBackupIfPending(error))
            return false;
        const bool written = writeFile(error);
        if (written && !m_swappedFound && !m_staleFound)
            return true;
        if (!written && !m_staleFound)
            return false;
        ++turn;
        if (std::exchange(m_swappedFound, false)) {
            // Renamed in by another writer between the look and the rename, and swapped out by it: what
            // it holds that the list lacks is saved again with the list.
            Records theirs(m_dataFilePath, m_clock);
            theirs.parseBytes(m_swappedBytes);
            const RecordList other = recordsOf(theirs);
            const auto deleted = [this](const QString& k) { return m_deletions.IsDeleted(k); };
            for (int i : MissingEntries(keysOf(recordsOf(*this)), keysOf(other), deleted))
                collectionFor(other[size_t(i)]->DateType).Append(other[size_t(i)]);
            m_swappedBytes = QByteArray();
            RefreshAll();
            if (!m_staleFound)
                continue;
        }
        m_staleFound = false;
        // A version that is not whole yet is waited for, never merged: the list here stays as it is.
        for (;;) {
            qint64 wait = unsettledFor(m_staleBytes, m_staleStamp, m_seenStamp, m_settleMs);
            Merged merged;
            if (wait == 0) {
                merged = mergeVersions(m_dataFilePath, m_clock, m_staleBytes, *m_base, recordsOf(*this),
                                       skippedAllowed(m_staleStamp, m_seenSkipped), m_deletions);
                if (!merged.halfWritten) {
                    takeMerged(merged, m_staleBytes, m_staleStamp);
                    break;
                }
                wait = 100;
            }
            if (waited() + wait > m_wholeWaitMs) {
                if (error)
                    *error = QStringLiteral("数据文件正由另一个程序写入，还没写完：这次没有保存");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(wait, 250)));
            QByteArray disk;
            FileStamp found;
            const DiskVersion now = CompareWithDisk(m_dataFilePath, m_seenStamp, &disk, &found);
            if (now != DiskVersion::Changed)
                break; // back to the version seen, or gone: nothing to merge
            m_staleBytes = std::move(disk);
            m_staleStamp = found;
        }
        m_staleBytes = QByteArray();
    }
    if (error)
        *error = SystemErrorText(EBUSY);
    return false;
}

bool Records::saveDeletions(QString* error)
{
    if (!m_deletionsDirty)
        return true;
    const QString path = DeletionLog::PathFor(m_dataFilePath);
    DeletionLog onDisk;
    if (readDeletionLog(path, onDisk, nullptr))
        m_deletions.Merge(onDisk);
    const qint64 keepFrom =
        QDateTime::currentMSecsSinceEpoch() - qint64(DeletionLog::kKeepDays) * 24 * 3600 * 1000;
    const QByteArray bytes = m_deletions.Serialize(keepFrom);
    if (bytes != onDisk.Serialize(keepFrom) || !QFileInfo::exists(path)) {
        if (!WriteFileWhole(path, bytes, error, nullptr, FileModeOr(m_dataFilePath)))
            return false;
    }
    m_deletionsStamp = FileStamp::Stat(path);
    m_deletionsDirty = false;
    return true;
}

bool Records::dropDeleted()
{
    bool dropped = false;
    for (KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        std::vector<const clsInfoDate*> gone;
        for (int i = 0; i < c->Count(); ++i) {
            if (m_deletions.IsDeleted(EntryKey(*c->ItemAt(i))))
                gone.push_back(c->ItemAt(i).get());
        }
        for (const clsInfoDate* r : gone)
            c->RemoveItem(r);
        dropped = dropped || !gone.empty();
    }
    if (dropped)
        RefreshAll();
    return dropped;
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
    const QByteArray mergedWith = m_seenStamp.hash;
    const auto swapped = [&](const QString& swappedOut) {
        if (!m_seen)
            return;
        if (swappedOut.isEmpty()) {
            // No exchange: the file is looked at again right after the rename, and a version that
            // replaced this one in that moment is merged at the next turn.
            QByteArray disk;
            FileStamp found;
            FileStamp mine = written;
            mine.hash = hash.result();
            if (CompareWithDisk(m_dataFilePath, mine, &disk, &found) == DiskVersion::Changed) {
                m_staleFound = true;
                m_staleBytes = std::move(disk);
                m_staleStamp = found;
            }
            return;
        }
        QFile out(swappedOut);
        if (!out.open(QIODevice::ReadOnly))
            return;
        QByteArray bytes = out.readAll();
        if (FileStamp::Hash(bytes) != mergedWith) {
            m_swappedFound = true;
            m_swappedBytes = std::move(bytes);
        }
    };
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
    m_swappedFound = false;
    // Another user's file in our file's place (a folder that others may write) does not lend us its mode.
    if (!WriteFilePieces(m_dataFilePath, hashedPiece, error, nullptr, m_ownMode, stillSeen,
                         m_seen ? AfterRename(swapped) : AfterRename()))
        return false;
    m_ownMode = FileModeOr(m_dataFilePath, m_ownMode);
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



Records::Merged Records::mergeVersions(const QString& path, const Clock& clock, const QByteArray& disk,
                                       const std::vector<clsInfoDate>& base, const RecordList& mine,
                                       int seenSkipped, const DeletionLog& deletions)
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
    const MergePlan plan = PlanMerge(keysOf(base), mineKeys, diskKeys,
                                     [&](const QString& k) { return deletions.IsDeleted(k); });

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
    out.changedHere = !plan.fromMine.empty() || plan.fromDisk.size() != out.diskRecords.size() ||
                      out.parsed.recoded;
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
                                  std::numeric_limits<int>::max(), m_deletions);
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
    int settleMs = 0;
    DeletionLog deletions;
    FileStamp deletionsStamp;
    // What it found.
    DiskVersion version = DiskVersion::Same;
    QByteArray disk;
    FileStamp found;
    bool unsettled = false;
    bool deletionsChanged = false;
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
    job->settleMs = m_settleMs;
    job->deletions = m_deletions;
    job->deletionsStamp = m_deletionsStamp;
    return job;
}

void Records::RunFollow(FollowJob& job)
{
    // Only the job's own data: the base is immutable, and the entries' identifying fields are never
    // changed in place (an edit replaces the object).
    const QString logPath = DeletionLog::PathFor(job.path);
    if (!FileStamp::Stat(logPath).SameMetadata(job.deletionsStamp)) {
        DeletionLog log;
        if (readDeletionLog(logPath, log, &job.deletionsStamp))
            job.deletionsChanged = job.deletions.Merge(log);
    }
    job.version = CompareWithDisk(job.path, job.seenStamp, &job.disk, &job.found);
    if (job.version != DiskVersion::Changed)
        return;
    // Not whole yet by its metadata: looked at again later, unparsed.
    if ((job.unsettled = unsettledFor(job.disk, job.found, job.seenStamp, job.settleMs) > 0))
        return;
    job.merged = mergeVersions(job.path, *job.clock, job.disk, *job.base, job.mine,
                               skippedAllowed(job.found, job.seenSkipped), job.deletions);
}

Records::Follow Records::ApplyFollow(FollowJob& job, QString* error)
{
    if (!m_seen || m_saveRefused)
        return Follow::Same;
    // Saved, read or changed here while the job ran: its merge is out of date, so look again now.
    if (job.base != m_base || job.mine != recordsOf(*this))
        return FollowDataFile(error);
    // Deletions made elsewhere that reached this computer take their entries away here too.
    m_deletionsStamp = job.deletionsStamp;
    const bool newDeletions = m_deletions.Merge(job.deletions) || job.deletionsChanged;
    const auto takeDeletions = [&] {
        if (!newDeletions || !dropDeleted())
            return Follow::Same;
        return SaveData(error) ? Follow::Taken : Follow::Failed;
    };
    switch (job.version) {
    case DiskVersion::Same:
        if (job.seenStamp.hash == m_seenStamp.hash)
            m_seenStamp = job.seenStamp; // the metadata it settled by content
        return takeDeletions();
    case DiskVersion::Gone:
        // Nothing to take: the list stays, and the next save writes the file again.
        return takeDeletions();
    case DiskVersion::Changed:
        break;
    }
    if (job.unsettled || job.merged.halfWritten)
        return Follow::HalfWritten;
    const bool changedHere = job.merged.changedHere;
    takeMerged(job.merged, job.disk, job.found);
    if (changedHere && !SaveData(error))
        return Follow::Failed;
    return Follow::Taken;
}

struct Records::CopiesJob {
    QString path;
    const Clock* clock = nullptr;
    int limit = 0;
    // What it found: the copies of the data file, each as records, and the deletion log's copies.
    std::vector<QString> copies;
    std::vector<RecordList> copyRecords;
    std::vector<QString> logCopies;
    DeletionLog logs;
    bool more = false;
};

std::shared_ptr<Records::CopiesJob> Records::PrepareCopies(int limit) const
{
    if (!m_seen || m_saveRefused)
        return nullptr;
    auto job = std::make_shared<CopiesJob>();
    job->path = m_dataFilePath;
    job->clock = &m_clock;
    job->limit = limit;
    return job;
}

void Records::RunCopies(CopiesJob& job)
{
    bool more = false;
    for (ConflictCopy& c : ReadConflictCopies(job.path, job.limit, kMaxConflictCopyBytes, &more)) {
        Records copy(job.path, *job.clock);
        copy.parseBytes(c.bytes);
        job.copies.push_back(c.path);
        job.copyRecords.push_back(recordsOf(copy));
    }
    bool moreLogs = false;
    for (ConflictCopy& c :
         ReadConflictCopies(DeletionLog::PathFor(job.path), job.limit, kMaxDeletionLogBytes, &moreLogs)) {
        job.logs.Merge(DeletionLog::Parse(c.bytes));
        job.logCopies.push_back(c.path);
    }
    job.more = more || moreLogs;
}

int Records::ApplyCopies(CopiesJob& job, QStringList* moved, QString* error)
{
    // A sync tool renames the losing version to the copy's name before the winner takes the file's: in
    // that moment the copy is this side's own version, and its entries would seem to be here already.
    if (job.copies.empty() && job.logCopies.empty())
        return 0;
    if (m_saveRefused || !m_seen || !QFileInfo::exists(m_dataFilePath))
        return 0;
    const bool newDeletions = m_deletions.Merge(job.logs);
    if (newDeletions) {
        m_deletionsDirty = true;
        dropDeleted();
    }
    const auto deleted = [this](const QString& k) { return m_deletions.IsDeleted(k); };
    int added = 0;
    bool needsSave = newDeletions;
    for (const RecordList& theirs : job.copyRecords) {
        const std::vector<QString> keys = keysOf(theirs);
        for (int i : MissingEntries(keysOf(recordsOf(*this)), keys, deleted)) {
            collectionFor(theirs[size_t(i)]->DateType).Append(theirs[size_t(i)]);
            ++added;
        }
        // Held here but not yet in the file as saved: a copy goes away only once a save holds it all.
        needsSave = needsSave || !MissingEntries(keysOf(*m_base), keys, deleted).empty();
    }
    if (added > 0)
        RefreshAll();
    if (needsSave && !SaveData(error))
        return 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const std::vector<QString>* list : {&job.copies, &job.logCopies}) {
        for (const QString& path : *list) {
            const QString away = PutMergedCopyAway(path, m_dataFilePath, now);
            if (!away.isEmpty() && moved)
                *moved << away;
        }
    }
    return added;
}

bool Records::MoreCopies(const CopiesJob& job)
{
    return job.more;
}

int Records::MergeConflictCopies(QStringList* moved, QString* error)
{
    const std::shared_ptr<CopiesJob> job = PrepareCopies();
    if (!job)
        return 0;
    RunCopies(*job);
    return ApplyCopies(*job, moved, error);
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
