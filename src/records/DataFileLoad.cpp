// Loading the data file: its bytes (GBK, or UTF-8 that an editor saved) parsed into the collections, the
// deletion log beside it taken in, and the version read noted as the one that later changes are measured
// against.
#include "records/Records.h"

#include "records/DataFileBytes.h"
#include "records/DataLine.h"
#include "records/RecordsInternal.h"
#include "records/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace memvela {

namespace {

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

} // namespace

namespace records_internal {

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

} // namespace records_internal

using namespace records_internal;

QString Records::DataFileName()
{
    return QStringLiteral("数据.txt");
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
    qsizetype lines = 1;
    for (const char *at = bytes.constData(), *end = at + bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))); ++at)
        ++lines;
    m_countdown.Reserve(int(std::min(lines, bytes.size() / 13 + 1)));
    // A file that an editor saved in UTF-8 keeps its names: read as such, backed up, and written in GBK.
    if (isUtf8Text(bytes)) {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        parseLines(QString::fromUtf8(QByteArrayView(bytes).sliced(bom ? 3 : 0)));
        outcome.keepOld = true;
        outcome.recoded = true;
        return outcome;
    }
    // Nearly every line is read straight from its bytes (records/DataLine), the others from their decoded
    // text; bytes that are no text anywhere send the whole file the careful way. A line end is never part
    // of a longer code, so lines split the bytes as they split the text.
    bool wholeText = true;
    QString piece;
    // The records live in blocks of many, each record's pointer sharing its block's ownership: one
    // allocation for a thousand records, and a block goes when its last record does.
    std::shared_ptr<std::vector<clsInfoDate>> block;
    TextBlocks names;
    const size_t blockSize = size_t(std::clamp<qsizetype>(bytes.size() / 13 + 1, 1, 1024));
    const auto fileRecord = [&](clsInfoDate&& record) {
        if (!block || block->size() == block->capacity()) {
            block = std::make_shared<std::vector<clsInfoDate>>();
            block->reserve(blockSize);
        }
        block->push_back(std::move(record));
        collectionFor(block->back().DateType).Append(std::shared_ptr<clsInfoDate>(block, &block->back()));
    };
    const char* const end = bytes.constData() + bytes.size();
    for (const char* start = bytes.constData(); start != end;) {
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        if (!stop)
            stop = end;
        if (const void* cr = std::memchr(start, '\r', size_t(stop - start)))
            stop = static_cast<const char*>(cr);
        const QByteArrayView line(start, stop - start);
        LineKind kind = LineKind::Skipped;
        clsInfoDate record;
        switch (const DataLineRead read = ReadDataLine(line, m_text, record, &names)) {
        case DataLineRead::Record:
        case DataLineRead::Repaired:
            kind = read == DataLineRead::Record ? LineKind::Record : LineKind::Repaired;
            fileRecord(std::move(record));
            break;
        case DataLineRead::Comment:
            kind = LineKind::Comment;
            break;
        case DataLineRead::Empty:
            kind = LineKind::Empty;
            break;
        case DataLineRead::Skipped:
            kind = LineKind::Skipped;
            break;
        case DataLineRead::AsText:
            piece.resize(0);
            wholeText = m_text.DecodeText(line, piece);
            if (wholeText)
                kind = parseLine(piece);
            break;
        }
        if (!wholeText)
            break;
        if (kind == LineKind::Skipped)
            ++outcome.skipped;
        // A save would drop the line, or write it other than it was: the file as loaded is kept first.
        if (kind == LineKind::Skipped || kind == LineKind::Repaired || kind == LineKind::Comment)
            outcome.keepOld = true;
        if (stop != end && *stop == '\r' && stop + 1 != end && stop[1] == '\n')
            ++stop;
        start = stop == end ? end : stop + 1;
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

void Records::noteSeen(const FileStamp& stamp, const QByteArray& bytes, int skipped)
{
    m_seen = true;
    m_seenStamp = stamp;
    m_seenStamp.hash = FileStamp::Hash(bytes);
    m_seenSkipped = skipped;
    m_base = baseOf(*this);
}

} // namespace memvela
