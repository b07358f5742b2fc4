// Copies made side by side: the run's lines, counts and files are those of
// one copy after the other, whatever finishes first; a stop leaves only whole
// files, each with its line; and the progress a run reports is honest.
#include <QTest>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/resource.h>
#include "FakeHost.h"
#include "FileSystem.h"
#include "TestFolders.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_copyThread.h"
#include "ut_inFlight.h"

using namespace Qt::StringLiterals;

namespace {
// Reports straight to the host, as a run without a worker does, with lines
// that may run `ahead` of what was shown (the helpers then put copies in
// place themselves), and keeps the progress records.
class AheadPasses : private TDirectReport, public TCopyPasses {
public:
    AheadPasses(TDataObject *entry, TVantorHost *host, int ahead)
        : TDirectReport(entry, host)
        , TCopyPasses(entry, host, this)
        , FAhead(ahead)
    {
    }
    std::function<void(AheadPasses &, qint32 count)> onLine;
    std::mutex recordsMutex;   // the records are read by copy helpers in some tests
    QList<TRunProgress> records;
    std::condition_variable recordArrived;

private:
    int LinesAhead() const override { return FAhead; }
    void ShowProgress(qint32 count, const TFileLine &line) override
    {
        TDirectReport::ShowProgress(count, line);
        if (onLine)
            onLine(*this, count);
    }
    void RunProgress(const TRunProgress &progress) override
    {
        {
            std::lock_guard lock(recordsMutex);
            records << progress;
        }
        recordArrived.notify_all();
    }
    int FAhead;
};

// Holds the first piece of a copy that is written until `others` more
// pieces were written by other copies (or ten seconds went by), so that it
// finishes after copies that were handed out behind it.
struct THoldFirst {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    int others = 5;
    bool overtaken = false;
    static void Hook(void *context)
    {
        auto *hold = static_cast<THoldFirst *>(context);
        std::unique_lock lock(hold->mutex);
        if (hold->calls++ == 0) {
            hold->overtaken = hold->cv.wait_for(lock, std::chrono::seconds(10),
                                                [hold] { return hold->calls > hold->others; });
        } else {
            hold->cv.notify_all();
        }
    }
};

struct TInFlightSetting {
    explicit TInFlightSetting(int operations) { TCopyHelpers::SetOperationsInFlight(operations); }
    ~TInFlightSetting()
    {
        TCopyHelpers::SetOperationsInFlight(0);
        SetCopyStepHook(nullptr, nullptr);
    }
};

const QDateTime kTime(QDate(2024, 3, 4), QTime(10, 20, 30));

// Three folders of 20 files, one of them unreadable, and two files the
// destination already has unchanged.
void MakeTree(TestFolders &f)
{
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 20; ++i)
            f.createFile(u"src/d%1/file%2.dat"_s.arg(d).arg(i, 2, 10, QChar(u'0')),
                         QByteArray(500 + 97 * i + d, char('a' + i)), kTime.addSecs(i * 2));
    }
    QFile::setPermissions(f.path(u"src/d1/file07.dat"_s), QFileDevice::Permissions());
    for (const QString &same : {u"d0/file03.dat"_s, u"d2/file11.dat"_s})
        f.createFile(u"dst/"_s + same, TestFolders::read(f.path(u"src/"_s + same)),
                     QFileInfo(f.path(u"src/"_s + same)).lastModified());
}

TDataObject *MakeEntry(FakeHost &host, TestFolders &f)
{
    TDataObject *e = host.list.AddRow();
    e->FSource = f.path(u"src/"_s);
    e->FDest = f.path(u"dst/"_s);
    e->FFileMask = u"*.*"_s;
    e->FCopyType = ctCopy;
    return e;
}

// The log with the fixture's own folder taken out, so that runs in two
// fixtures compare.
QStringList Lines(const FakeHost &host, const TestFolders &f)
{
    QStringList lines = host.log;
    lines.replaceInStrings(f.path(), u"<root>/"_s);
    return lines;
}
} // namespace

class tst_ut_inFlight : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DropFileAccessOverride(); }
    void sameRunWhateverFinishesFirst_data();
    void sameRunWhateverFinishesFirst();
    void stopLeavesOnlyWholeLoggedFiles_data();
    void stopLeavesOnlyWholeLoggedFiles();
    void copiesHeldWithinTheOpenFileLimit();
    void progressCountsWhatIsWritten();
    void progressReachesTheHostThroughTheWorker();
    void limitByDisks_data();
    void limitByDisks();
};

void tst_ut_inFlight::sameRunWhateverFinishesFirst_data()
{
    // With two copies at once, one a folder: the copies that overtake the
    // held one go into the other folders.
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("atOnce");
    QTest::newRow("put in place by the run") << 0 << 4;
    QTest::newRow("put in place by the helpers") << 64 << 4;
    QTest::newRow("two at once, put in place by the run") << 0 << 2;
    QTest::newRow("two at once, put in place by the helpers") << 64 << 2;
}

void tst_ut_inFlight::sameRunWhateverFinishesFirst()
{
    QFETCH(int, ahead);
    QFETCH(int, atOnce);
    QStringList reference;
    TRunOutcome referenceOutcome;
    {
        const TInFlightSetting one(1);
        TestFolders f;
        MakeTree(f);
        FakeHost host;
        AheadPasses passes(MakeEntry(host, f), &host, 0);
        passes.Execute();
        reference = Lines(host, f);
        referenceOutcome = passes.Outcome();
    }
    QCOMPARE(referenceOutcome.Copied, 57);
    QCOMPARE(referenceOutcome.Failed, 1);
    QCOMPARE(reference.filter(u"Copying: "_s).size(), 60);

    const TInFlightSetting several(atOnce);
    THoldFirst hold;
    SetCopyStepHook(&THoldFirst::Hook, &hold);
    TestFolders f;
    MakeTree(f);
    FakeHost host;
    AheadPasses passes(MakeEntry(host, f), &host, ahead);
    passes.Execute();
    SetCopyStepHook(nullptr, nullptr);
    QVERIFY(hold.overtaken);   // later copies were done before the first one
    QCOMPARE(Lines(host, f), reference);
    QCOMPARE(passes.Outcome().Copied, referenceOutcome.Copied);
    QCOMPARE(passes.Outcome().Failed, referenceOutcome.Failed);
    QFile::setPermissions(f.path(u"src/d1/file07.dat"_s), QFile::ReadOwner | QFile::WriteOwner);
    QStringList copied = f.tree(u"src"_s);
    copied.removeAll(u"d1/file07.dat"_s);
    QCOMPARE(f.tree(u"dst"_s), copied);
    for (const QString &file : std::as_const(copied))
        QCOMPARE(TestFolders::read(f.path(u"dst/"_s + file)), TestFolders::read(f.path(u"src/"_s + file)));
}

void tst_ut_inFlight::stopLeavesOnlyWholeLoggedFiles_data()
{
    QTest::addColumn<int>("ahead");
    QTest::newRow("put in place by the run") << 0;
    QTest::newRow("put in place by the helpers") << 64;
}

void tst_ut_inFlight::stopLeavesOnlyWholeLoggedFiles()
{
    QFETCH(int, ahead);
    const TInFlightSetting four(4);
    TestFolders f;
    for (int i = 0; i < 200; ++i)
        f.createFile(u"src/f%1.dat"_s.arg(i, 3, 10, QChar(u'0')), QByteArray(3000 + i, char('a' + i % 26)));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f);
    e->FCopyType = ctReplicate;
    AheadPasses passes(e, &host, ahead);
    passes.onLine = [](AheadPasses &p, qint32 count) {
        if (p.Phase() == phCopy && count == 10)
            p.RequestStop();
    };
    passes.Execute();

    // Every file in the destination is whole and has its line; nothing else
    // is there, no temporary either.
    QStringList logged;
    for (const QString &line : host.log.filter(u"Copying: "_s))
        logged << line.mid(line.lastIndexOf(u'/') + 1);
    QCOMPARE(host.log.filter(u"failed"_s), QStringList());
    QStringList sorted = logged;
    sorted.sort();
    QCOMPARE(f.tree(u"dst"_s), sorted);
    QCOMPARE(passes.Outcome().Copied, int(logged.size()));
    for (const QString &file : std::as_const(logged))
        QCOMPARE(TestFolders::read(f.path(u"dst/"_s + file)), TestFolders::read(f.path(u"src/"_s + file)));
    if (ahead == 0)
        QCOMPARE(logged.size(), 10);   // as one copy after the other: nothing past the stop
    else
        QVERIFY(logged.size() >= 10 && logged.size() <= 10 + ahead);
}

void tst_ut_inFlight::copiesHeldWithinTheOpenFileLimit()
{
    // Copies the run puts in place itself stay open until their turn: a
    // process that may open few files must still copy every file.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
    struct TRestore {
        rlimit limit;
        ~TRestore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    const TInFlightSetting four(4);
    TestFolders f;
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < 300; ++i)
            f.createFile(u"src/d%1/f%2.dat"_s.arg(d).arg(i, 3, 10, QChar(u'0')), QByteArray(100 + i, 'x'));
    }
    FakeHost host;
    AheadPasses passes(MakeEntry(host, f), &host, 0);
    rlimit few = before;
    few.rlim_cur = std::min<rlim_t>(before.rlim_cur, 128);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &few), 0);
    passes.Execute();
    QCOMPARE(host.log.filter(u"failed"_s), QStringList());
    QCOMPARE(passes.Outcome().Copied, 600);
    QCOMPARE(passes.Outcome().Failed, 0);
}

void tst_ut_inFlight::progressCountsWhatIsWritten()
{
    // One helper: the big file is copied first, and while it is held in the
    // middle the run must report the bytes written so far.
    const TInFlightSetting one(1);
    TestFolders f;
    constexpr qint64 kBig = qint64(20) << 20;
    f.createFile(u"src/big.bin"_s, QByteArray(kBig, 'b'), kTime);
    qint64 small = 0;
    for (int i = 0; i < 5; ++i) {
        f.createFile(u"src/sub/s%1.txt"_s.arg(i), QByteArray(1000 * (i + 1), 's'), kTime);
        small += 1000 * (i + 1);
    }
    f.createFile(u"src/sub/same.txt"_s, "same", kTime);
    f.createFile(u"dst/sub/same.txt"_s, "same", kTime);
    FakeHost host;
    AheadPasses passes(MakeEntry(host, f), &host, 0);

    struct TMidFile {
        AheadPasses *passes;
        bool seen = false;
        bool asked = false;
    } mid{&passes};
    SetCopyStepHook([](void *context) {
        auto *m = static_cast<TMidFile *>(context);
        if (m->asked)
            return;
        m->asked = true;
        std::unique_lock lock(m->passes->recordsMutex);
        m->seen = m->passes->recordArrived.wait_for(lock, std::chrono::seconds(10), [m] {
            const auto &r = m->passes->records;
            return !r.isEmpty() && r.last().bytesDone > 0 && r.last().bytesDone < kBig
                && r.last().filesDone == 0;
        });
    }, &mid);
    passes.Execute();
    SetCopyStepHook(nullptr, nullptr);
    QVERIFY2(mid.seen, "no progress record while the big file was under way");

    const QList<TRunProgress> &records = passes.records;
    QVERIFY(!records.isEmpty());
    // Totals never shrink, done never goes back, and once final stays final.
    for (qsizetype i = 1; i < records.size(); ++i) {
        QVERIFY(records[i].filesTotal >= records[i - 1].filesTotal);
        QVERIFY(records[i].bytesTotal >= records[i - 1].bytesTotal);
        QVERIFY(records[i].filesDone >= records[i - 1].filesDone);
        QVERIFY(records[i].bytesDone >= records[i - 1].bytesDone);
        QVERIFY(records[i].elapsedMs >= records[i - 1].elapsedMs);
        QVERIFY(!records[i - 1].totalsKnown || records[i].totalsKnown);
    }
    const auto final = std::find_if(records.begin(), records.end(),
                                    [](const TRunProgress &r) { return r.totalsKnown; });
    QVERIFY(final != records.end());
    QCOMPARE(final->filesTotal, 6);
    QCOMPARE(final->bytesTotal, kBig + small);
    // The last record is the run's end, whatever the throttle let through.
    const TRunProgress &last = records.last();
    QCOMPARE(last.filesDone, 6);
    QCOMPARE(last.filesDone, passes.Outcome().Copied);
    QCOMPARE(last.bytesDone, kBig + small);
    QCOMPARE(last.filesTotal, 6);
    QCOMPARE(last.bytesTotal, kBig + small);
    QVERIFY(last.totalsKnown);
    // A few records a second while copying, plus the final totals and the end.
    QVERIFY2(records.size() <= last.elapsedMs / 250 + 4,
             qPrintable(u"%1 records in %2 ms"_s.arg(records.size()).arg(last.elapsedMs)));
}

void tst_ut_inFlight::progressReachesTheHostThroughTheWorker()
{
    class ProgressHost : public FakeHost {
    public:
        void EntryRunProgress(const TDataObject &, const TRunProgress &progress) override
        {
            records << progress;
            onHostThread = onHostThread && QThread::currentThread() == thread;
        }
        void RunEnded(const TDataObject &, const TRunResult &) override { ended = true; }
        QList<TRunProgress> records;
        QThread *thread = QThread::currentThread();
        bool onHostThread = true;
        bool ended = false;
    };
    TestFolders f;
    f.createFile(u"src/a.txt"_s, "aaaa");
    f.createFile(u"src/b/c.txt"_s, "cc");
    ProgressHost host;
    host.list.SetHost(&host);
    TDataObject *e = MakeEntry(host, f);
    QVERIFY(e->StartRun());
    QTRY_VERIFY_WITH_TIMEOUT(host.ended, 20000);
    QVERIFY(host.onHostThread);
    QVERIFY(!host.records.isEmpty());
    QCOMPARE(host.records.last().filesDone, 2);
    QCOMPARE(host.records.last().bytesDone, 6);
    QVERIFY(host.records.last().totalsKnown);
}

void tst_ut_inFlight::limitByDisks_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("dest");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("expected");
    const int local = TCopyHelpers::kLocalInFlight, network = TCopyHelpers::kNetworkInFlight;
    QTest::newRow("local to local") << int(dkLocal) << int(dkLocal) << 0 << local;
    QTest::newRow("rotating source") << int(dkRotating) << int(dkLocal) << 0 << 1;
    QTest::newRow("rotating destination") << int(dkLocal) << int(dkRotating) << 0 << 1;
    QTest::newRow("into a share") << int(dkLocal) << int(dkNetwork) << 0 << network;
    QTest::newRow("rotating disk into a share") << int(dkRotating) << int(dkNetwork) << 0 << network;
    QTest::newRow("share to local") << int(dkNetwork) << int(dkLocal) << 0 << network;
    QTest::newRow("share to rotating disk") << int(dkNetwork) << int(dkRotating) << 0 << 1;
    // In memory the processors are the limit.
    const int processors = std::clamp(int(std::thread::hardware_concurrency()), 1, local);
    QTest::newRow("memory to memory") << int(dkMemory) << int(dkMemory) << 0 << processors;
    QTest::newRow("local disk into memory") << int(dkLocal) << int(dkMemory) << 0 << local;
    QTest::newRow("memory to rotating disk") << int(dkMemory) << int(dkRotating) << 0 << 1;
    QTest::newRow("chosen by the user") << int(dkRotating) << int(dkNetwork) << 3 << 3;
    QTest::newRow("chosen beyond the most") << int(dkLocal) << int(dkLocal) << 1000
                                            << TCopyHelpers::kMaxInFlight;
}

void tst_ut_inFlight::limitByDisks()
{
    QFETCH(int, source);
    QFETCH(int, dest);
    QFETCH(int, chosen);
    QFETCH(int, expected);
    const TInFlightSetting setting(chosen);
    QCOMPARE(TCopyHelpers::LimitFor(TDiskKind(source), TDiskKind(dest)), expected);
}

QTEST_GUILESS_MAIN(tst_ut_inFlight)
#include "tst_ut_inFlight.moc"
