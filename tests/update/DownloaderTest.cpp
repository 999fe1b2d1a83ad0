// Tests of the download control's logic over a scripted read facility: lists, state rule, event order,
// the save file and the batch check.
#include "update/Downloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace memvela;

namespace {

// What the control asked of its facility, kept beyond the facility's life.
struct FacilityLog {
    // Options are logged through QVariant::toString, so an integer option appears as its decimal
    // digits.
    QStringList started; // "url|tag|options"
    QStringList cancelled;
    // When set, StartRead fails and logs nothing, to test the refused start.
    bool refuse = false;
    // The listener the Downloader registered. Tests call it directly to play read events. It lives
    // in the shared log so it can still be checked after the facility is destroyed along with the
    // Downloader.
    ReadListener* listener = nullptr;
};

// Owned by the Downloader, while the test keeps its own handle on the shared log.
class FakeFacility : public ReadFacility {
public:
    explicit FakeFacility(std::shared_ptr<FacilityLog> log) : m_log(std::move(log)) {}
    void SetListener(ReadListener* listener) override { m_log->listener = listener; }
    bool StartRead(const QString& url, const QString& tag, const QVariant& options) override
    {
        if (m_log->refuse)
            return false;
        m_log->started.append(url + '|' + tag + '|' + options.toString());
        return true;
    }
    void CancelRead(const QString& tag) override { m_log->cancelled.append(tag); }

private:
    std::shared_ptr<FacilityLog> m_log;
};

// One scripted action. For a Complete step, bytesMax carries the length that is handed to
// ReadComplete.
struct Step {
    enum Kind { Begin, Progress, Complete, CancelAll } kind;
    QString tag;
    QString url;
    qint64 bytes = 0;
    qint64 bytesMax = 0;
    int status = 0;
    QByteArray body = {};
};

// The save file doubles as the tag: run passes step.tag as BeginDownload's second argument, and
// the events report it as the file.
Step Begin(const QString& url, const QString& file = QString())
{
    return {Step::Begin, file, url};
}
Step Progress(const QString& tag, const QString& url, qint64 bytes, qint64 bytesMax, int status)
{
    return {Step::Progress, tag, url, bytes, bytesMax, status};
}
Step Complete(const QString& tag, const QString& url, int status, const QByteArray& body = {})
{
    // The length is the body's size, so Complete("", "u", 6, "abc") reports "complete 3 <abc> u".
    return {Step::Complete, tag, url, 0, body.size(), status, body};
}
Step CancelAll()
{
    return {Step::CancelAll, {}, {}};
}

class DownloaderTest : public ::testing::Test {
protected:
    // Scenarios name relative save files; they land in a folder of the test's own.
    QTemporaryDir workDir;
    // Captured in the member initializer, before the constructor body changes the current folder,
    // so the destructor can put it back.
    QString previousDir = QDir::currentPath();
    ~DownloaderTest() override { QDir::setCurrent(previousDir); }

    // All four signals are recorded as text in one list, so scenarios check both the content and
    // the order of events.
    DownloaderTest() : log(std::make_shared<FacilityLog>())
    {
        QDir::setCurrent(workDir.path());
        dl = std::make_unique<Downloader>(nullptr, std::make_unique<FakeFacility>(log));
        QObject::connect(dl.get(), &Downloader::DownloadProgress,
                         [this](qint32 cur, qint32 max, const QString& file, const QString& url) {
                             events << QString("progress %1/%2 %3 %4").arg(cur).arg(max).arg(file, url);
                         });
        QObject::connect(dl.get(), &Downloader::DownloadError,
                         [this](const QString& file, const QString& url) {
                             events << QString("error %1 %2").arg(file, url);
                         });
        QObject::connect(dl.get(), &Downloader::DownloadComplete,
                         [this](qint32 max, const QByteArray& arr, const QString& url) {
                             events << QString("complete %1 <%2> %3").arg(max).arg(QString(arr), url);
                         });
        QObject::connect(dl.get(), &Downloader::DownloadAllComplete,
                         [this](const QStringList& notDone) { events << "all [" + notDone.join(',') + "]"; });
    }

    void run(const Step& step)
    {
        switch (step.kind) {
        case Step::Begin:
            // An ASSERT inside a helper returns only from run; the calling test keeps going and
            // records the failure.
            ASSERT_TRUE(dl->BeginDownload(step.url, step.tag));
            break;
        case Step::Progress:
            log->listener->ReadProgress(step.tag, step.url, step.bytes, step.bytesMax, step.status);
            break;
        case Step::Complete:
            // Listener argument order is tag, url, length, status, body.
            log->listener->ReadComplete(step.tag, step.url, step.bytesMax, step.status, step.body);
            break;
        case Step::CancelAll:
            EXPECT_TRUE(dl->CancelAllDownload());
            break;
        }
    }

    // Copies the states into a std::vector<int> so they compare directly against the scenario's
    // expectation.
    std::vector<int> states() const { return {dl->ReadStates().begin(), dl->ReadStates().end()}; }

    std::shared_ptr<FacilityLog> log;
    std::unique_ptr<Downloader> dl;
    QStringList events;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    QStringList events;
    // Every list starts with an entry that has an empty save file and state 0, and it is still
    // there after each scenario.
    QStringList saveFiles; // lists after the last step, placeholder included
    std::vector<int> states;
    QStringList cancelled;
};

TEST_F(DownloaderTest, Scenarios)
{
    // Worked example, "same tag twice": both completions land on the first entry, so the states
    // are {0, 6, 255}; the second entry still reads 255 and no "all" event fires. In "failures
    // listed in start order", c fails first, yet the final list reads [,a,c]: the placeholder,
    // then the failures in start order.
    const Scenario scenarios[] = {
        {"URL alone",
         {Begin("u"), Complete("", "u", 6, "abc")},
         {"complete 3 <abc> u", "all []"},
         {""},
         {0},
         {""}},
        {"empty body", {Begin("u"), Complete("", "u", 6)}, {"complete 0 <> u", "all []"}, {""}, {0}, {""}},
        {"one failure",
         {Begin("u", "f"), Complete("f", "u", 0)},
         {"error f u", "all [,f]"},
         {""},
         {0},
         {"f", "f"}},
        {"failures listed in start order",
         {Begin("u1", "a"), Begin("u2", "b"), Begin("u3", "c"), Complete("c", "u3", 0),
          Complete("b", "u2", 6), Complete("a", "u1", 0)},
         {"error c u3", "complete 0 <> u2", "error a u1", "all [,a,c]"},
         {""},
         {0},
         {"c", "a", "a", "b", "c"}},
        {"same tag twice: completions go to the first entry",
         {Begin("u1"), Begin("u2"), Complete("", "u1", 6, "x"), Complete("", "u2", 6, "y")},
         {"complete 1 <x> u1", "complete 1 <y> u2"},
         {"", "", ""},
         {0, 6, 255},
         {}},
        {"same tag twice: emptied by CancelAllDownload",
         {Begin("u1"), Begin("u2"), Complete("", "u1", 6), CancelAll()},
         {"complete 0 <> u1"},
         {""},
         {0},
         {"", ""}},
        {"progress with a total of 0 raises nothing",
         {Begin("u", "f"), Progress("f", "u", 5, 0, 4), Progress("f", "u", 5, 10, 4)},
         {"progress 5/10 f u"},
         {"", "f"},
         {0, 255},
         {}},
        {"progress with status 0 cancels silently",
         {Begin("u", "f"), Progress("f", "u", 1, 10, 0)},
         {"progress 1/10 f u"},
         {"", "f"},
         {0, 255},
         {"f"}},
        {"other completion status is stored and keeps the batch open",
         {Begin("u", "f"), Complete("f", "u", 3)},
         {},
         {"", "f"},
         {0, 3},
         {}},
        {"completion after CancelAllDownload",
         {Begin("u", "f"), CancelAll(), Complete("f", "u", 6, "z")},
         {"complete 1 <z> u", "all []"},
         {""},
         {0},
         {"f"}},
        {"tag matching no entry still checks the batch",
         {Begin("u", "a"), Complete("b", "u", 6)},
         {"complete 0 <> u"},
         {"", "a"},
         {0, 255},
         {}},
        {"tags compared case-sensitively",
         {Begin("u", "A"), Complete("a", "u", 0)},
         {"error a u"},
         {"", "A"},
         {0, 255},
         {"a"}},
    };
    // Reset before each scenario. The log is emptied but keeps the listener, which the Downloader
    // registers only once. CancelAllDownload drops entries left by the previous scenario, and the
    // cancels it causes are cleared so only the scenario's own are compared.
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        *log = FacilityLog{{}, {}, false, log->listener};
        dl->CancelAllDownload();
        log->cancelled.clear();
        events.clear();
        for (const auto& step : s.steps)
            run(step);
        EXPECT_EQ(events, s.events);
        EXPECT_EQ(dl->SaveFiles(), s.saveFiles);
        EXPECT_EQ(states(), s.states);
        EXPECT_EQ(log->cancelled, s.cancelled);
    }
}

// A refused start leaves the lists unchanged, so an entry is recorded only after StartRead
// succeeds. A call without options passes 16 to the facility.
TEST_F(DownloaderTest, StartsBeforeRecordingAndPassesOptions)
{
    EXPECT_EQ(dl->SaveFiles(), QStringList{""});
    EXPECT_EQ(states(), std::vector<int>{0});

    log->refuse = true;
    EXPECT_FALSE(dl->BeginDownload("bad"));
    EXPECT_EQ(dl->SaveFiles(), QStringList{""});

    log->refuse = false;
    EXPECT_TRUE(dl->BeginDownload("u"));
    EXPECT_TRUE(dl->BeginDownload("v", "f", 512));
    EXPECT_EQ(log->started, (QStringList{"u||16", "v|f|512"}));
    EXPECT_EQ(dl->SaveFiles(), (QStringList{"", "", "f"}));
    EXPECT_EQ(states(), (std::vector<int>{0, 255, 255}));
}

// When DownloadComplete fires, the finished entry still reads 255, because its state is stored
// after the handlers run. The batch handler already sees the lists cut back to the placeholder,
// and the download it begins there survives the end of the batch.
TEST_F(DownloaderTest, HandlersRunBeforeTheStateIsStoredAndMayStartANewBatch)
{
    std::vector<int> seenInComplete;
    QStringList seenInAll;
    QObject::connect(dl.get(), &Downloader::DownloadComplete, [&] { seenInComplete = states(); });
    QObject::connect(dl.get(), &Downloader::DownloadAllComplete, [&] {
        seenInAll = dl->SaveFiles();
        dl->BeginDownload("next", "n");
    });
    dl->BeginDownload("u", "f");
    log->listener->ReadComplete("f", "u", 0, 6, {});
    EXPECT_EQ(seenInComplete, (std::vector<int>{0, 255}));
    EXPECT_EQ(seenInAll, QStringList{""});
    EXPECT_EQ(dl->SaveFiles(), (QStringList{"", "n"}));
    EXPECT_EQ(states(), (std::vector<int>{0, 255}));
}

// The earlier, longer content must vanish completely, so the file is rewritten rather than
// overwritten in place. A save path inside a missing folder is not created and raises no error.
TEST_F(DownloaderTest, WritesTheBodyToTheSaveFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("page.html");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a much longer earlier content");
    }
    const QString unwritable = dir.filePath("missing/page.html");
    dl->BeginDownload("u", path);
    dl->BeginDownload("v", unwritable);
    // Length 4, status 6: the body is written to the file and reported with that length.
    log->listener->ReadComplete(path, "u", 4, 6, "body");
    log->listener->ReadComplete(unwritable, "v", 2, 6, "xy");

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("body"));
    EXPECT_FALSE(QFile::exists(unwritable));
    // The unwritable file is not reported: the body still arrives and the batch ends.
    EXPECT_EQ(events, (QStringList{"complete 4 <body> u", "complete 2 <xy> v", "all []"}));

    // A failed read leaves the file alone.
    events.clear();
    dl->BeginDownload("u", path);
    // Status 0 reports a failure; the body passed along is not written.
    log->listener->ReadComplete(path, "u", 0, 0, "ignored");
    // Closing and reopening makes the next read start from the beginning of the file again.
    written.close();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("body"));
}

// Destruction cancels each running tag in start order, emits no signals, and clears the listener
// through SetListener.
TEST_F(DownloaderTest, DestructionCancelsRunningReadsWithoutEvents)
{
    dl->BeginDownload("u1", "a");
    dl->BeginDownload("u2", "b");
    dl.reset();
    EXPECT_EQ(log->cancelled, (QStringList{"a", "b"}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log->listener, nullptr);
}

// The control keeps a fixed 32x32 size whatever it is resized to.
TEST_F(DownloaderTest, KeepsItsSize)
{
    dl->resize(200, 100);
    EXPECT_EQ(dl->size(), QSize(32, 32));
}

} // namespace
