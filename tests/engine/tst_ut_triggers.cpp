// Runs that start by themselves: the mount table, the source watch, and the
// scheduler starting entries when their source changes or their disk is
// connected (real inotify, real mounts as root).
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include <sys/mount.h>
#include <unistd.h>

#include "RunHost.h"
#include "TestFolders.h"
#include "ut_General.h"
#include "ut_jobList.h"
#include "ut_mountWatch.h"
#include "ut_sourceWatch.h"
#include "ut_triggerTexts.h"

namespace {

// One "second" of quiet in these tests.
constexpr int kSecondMs = 60;

// A file system mounted for one test and always taken away after it.
class TestMount {
public:
    ~TestMount()
    {
        for (auto it = FPoints.crbegin(); it != FPoints.crend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    // `source` is what the mount table names as the disk.
    bool Tmpfs(const QString &point, const char *source = "tmpfs")
    {
        return Add(::mount(source, QFile::encodeName(point).constData(), "tmpfs", 0, "size=8m"), point);
    }
    bool Bind(const QString &from, const QString &point)
    {
        return Add(::mount(QFile::encodeName(from).constData(), QFile::encodeName(point).constData(), nullptr,
                           MS_BIND, nullptr),
                   point);
    }
    void Unmount(const QString &point)
    {
        const QByteArray native = QFile::encodeName(point);
        ::umount2(native.constData(), MNT_DETACH);
        FPoints.removeAll(native);
    }

private:
    bool Add(int result, const QString &point)
    {
        if (result != 0)
            return false;
        FPoints << QFile::encodeName(point);
        return true;
    }
    QList<QByteArray> FPoints;
};

} // namespace

class tst_ut_triggers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mountTable_data();
    void mountTable();
    void sourceWatchFollowsTheTree();
    void sourceWatchFailures();
    void jobListKeys();
    void changeRunsOnceAfterQuiet();
    void changeDuringRunBringsOneMoreRun();
    void destinationInsideSourceDoesNotLoop();
    void disabledSchedulesHoldChangeRuns();
    void watchLimitLoggedScheduleStillRuns();
    void diskConnectedRunsEntry();

private:
    TDataObject *addEntry(RunHost &host, const QString &src, const QString &dest);
    int runsOf(const RunHost &host) const { return int(host.reports.size()); }
    std::unique_ptr<TestFolders> FDirs;
};

void tst_ut_triggers::initTestCase()
{
    qRegisterMetaType<const TDataObject *>();
}

void tst_ut_triggers::init()
{
    FDirs = std::make_unique<TestFolders>();
    TTriggerThread::SetSecondMsForTests(kSecondMs);
    TSourceWatch::SetWatchLimitForTests(0);
}

void tst_ut_triggers::cleanup()
{
    TTriggerThread::SetSecondMsForTests(0);
    TSourceWatch::SetWatchLimitForTests(0);
    FDirs.reset();
}

TDataObject *tst_ut_triggers::addEntry(RunHost &host, const QString &src, const QString &dest)
{
    TDataObject *entry = host.list.AddRow();
    entry->FSource = src;
    entry->FDest = dest;
    entry->FFileMask = u"*.*"_qs;
    entry->FCopyType = ctCopy;
    host.list.SetChecked(host.list.Count() - 1, true);
    return entry;
}

void tst_ut_triggers::mountTable_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("id");
    QTest::newRow("root") << QByteArray("/home/ann") << 1;
    QTest::newRow("below a mount") << QByteArray("/media/usb/Backup") << 30;
    QTest::newRow("the mount point itself") << QByteArray("/media/usb") << 30;
    QTest::newRow("a longer name is another folder") << QByteArray("/media/usb2/x") << 1;
    QTest::newRow("escaped blank") << QByteArray("/media/my disk/a") << 40;
    QTest::newRow("the later of two mounts at one point") << QByteArray("/mnt/x") << 51;
}

void tst_ut_triggers::mountTable()
{
    QFETCH(QByteArray, path);
    QFETCH(int, id);
    const QByteArray table = "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "30 1 8:17 / /media/usb rw shared:5 - vfat /dev/sdb1 rw\n"
                             "40 1 8:33 / /media/my\\040disk rw - exfat /dev/sdc1 rw\n"
                             "50 1 0:50 / /mnt rw - tmpfs tmpfs rw\n"
                             "52 50 0:52 / /mnt/x/ rw - nfs4 srv:/x rw\n"
                             "51 50 0:51 / /mnt/x rw - tmpfs tmpfs rw\n"
                             "garbage line\n";
    const QList<TMountEntry> mounts = ParseMountTable(table);
    QCOMPARE(mounts.size(), 6);
    const TMountEntry *found = MountHolding(mounts, path);
    QVERIFY(found);
    QCOMPARE(found->id, id);
    QVERIFY(TypeReportsChanges(u"ext4"_qs));
    QVERIFY(!TypeReportsChanges(u"nfs4"_qs));
    QVERIFY(!TypeReportsChanges(u"fuse.sshfs"_qs));
}

// Events are queued by the system call that causes them, so a read right
// after it sees them (or sees that there are none).
void tst_ut_triggers::sourceWatchFollowsTheTree()
{
    FDirs->createFile(u"src/sub/a.txt"_qs, "a");
    FDirs->createDir(u"src/copy"_qs);
    TSourceWatch watch;
    QVERIFY(watch.Start(FDirs->path(u"src/"_qs), {FDirs->path(u"src/copy/"_qs), FDirs->path(u"src/vers"_qs)}));
    QCOMPARE(watch.WatchCount(), 2);   // src and src/sub; not the ignored folder
    QCOMPARE(watch.Read(), TSourceWatch::rrNothing);

    FDirs->createFile(u"src/sub/a.txt"_qs, "changed");
    QCOMPARE(watch.Read(), TSourceWatch::rrChanged);
    // A new folder is watched as it appears, and so is what it brings along.
    QVERIFY(QDir().rename(FDirs->createFile(u"outside/deep/b.txt"_qs, "b"), FDirs->path(u"outside/deep/c.txt"_qs)));
    QVERIFY(QDir().rename(FDirs->path(u"outside"_qs), FDirs->path(u"src/new"_qs)));
    QCOMPARE(watch.Read(), TSourceWatch::rrChanged);
    QCOMPARE(watch.WatchCount(), 4);
    FDirs->createFile(u"src/new/deep/d.txt"_qs, "d");
    QCOMPARE(watch.Read(), TSourceWatch::rrChanged);
    // Reads are no change: a run reads the whole source.
    QCOMPARE(TestFolders::read(FDirs->path(u"src/new/deep/d.txt"_qs)), QByteArray("d"));
    QCOMPARE(watch.Read(), TSourceWatch::rrNothing);

    // What the entry's runs write is not seen: inside the destination, the
    // destination made anew, a versions folder that did not exist at the start.
    FDirs->createFile(u"src/copy/a.txt"_qs, "a");
    QVERIFY(QDir(FDirs->path(u"src/copy"_qs)).removeRecursively());
    FDirs->createFile(u"src/copy/x/y.txt"_qs, "y");
    FDirs->createFile(u"src/vers/run/a.txt"_qs, "a");
    QCOMPARE(watch.Read(), TSourceWatch::rrNothing);

    // A folder moved out of the tree is no longer watched.
    QVERIFY(QDir().rename(FDirs->path(u"src/new"_qs), FDirs->path(u"gone"_qs)));
    QCOMPARE(watch.Read(), TSourceWatch::rrChanged);
    FDirs->createFile(u"gone/deep/e.txt"_qs, "e");
    QCOMPARE(watch.Read(), TSourceWatch::rrNothing);

    // The source itself going away ends the watch.
    QVERIFY(QDir(FDirs->path(u"src"_qs)).removeRecursively());
    QCOMPARE(watch.Read(), TSourceWatch::rrFailed);
    QVERIFY(watch.SourceMissing());
    QCOMPARE(watch.FailureText(), TriggerText::sSourceGone);
}

void tst_ut_triggers::sourceWatchFailures()
{
    TSourceWatch watch;
    QVERIFY(!watch.Start(FDirs->path(u"missing/"_qs), {}));
    QVERIFY(watch.SourceMissing());
    QCOMPARE(watch.FailureText(), TriggerText::sSourceMissing);

    // The limit reached at the start: nothing is watched, and it says why.
    FDirs->createDir(u"src/a"_qs);
    FDirs->createDir(u"src/b"_qs);
    TSourceWatch::SetWatchLimitForTests(2);
    QVERIFY(!watch.Start(FDirs->path(u"src/"_qs), {}));
    QVERIFY(!watch.Watching());
    QVERIFY(!watch.SourceMissing());
    QCOMPARE(watch.FailureText(), TriggerText::sWatchLimit.arg(2));

    // ... and reached by a folder that appears later.
    QVERIFY(QDir(FDirs->path(u"src/b"_qs)).removeRecursively());
    QVERIFY(watch.Start(FDirs->path(u"src/"_qs), {}));
    FDirs->createDir(u"src/c"_qs);
    QCOMPARE(watch.Read(), TSourceWatch::rrFailed);
    QCOMPARE(watch.FailureText(), TriggerText::sWatchLimit.arg(2));
}

// Lists that use neither trigger are written as before; lists without the
// keys read with both off.
void tst_ut_triggers::jobListKeys()
{
    const QString path = FDirs->path(u"list.vnt"_qs);
    TJobList list;
    list.Entries.resize(2);
    list.Entries[1].RunOnConnect = true;
    list.Entries[1].RunOnChange = 30;
    WriteJobList(path, list);
    const QByteArray text = TestFolders::read(path);
    QCOMPARE(text.count("RunOnConnect=1\r\n"), 1);
    QCOMPARE(text.count("RunOnChange=30\r\n"), 1);
    QCOMPARE(text.count("RunOn"), 2);
    TJobList back = ReadJobList(path);
    QCOMPARE(back.Entries.size(), size_t(2));
    QVERIFY(!back.Entries[0].RunOnConnect);
    QCOMPARE(back.Entries[0].RunOnChange, 0);
    QVERIFY(back.Entries[1].RunOnConnect);
    QCOMPARE(back.Entries[1].RunOnChange, 30);

    FDirs->createFile(u"damaged.vnt"_qs, "[0]\r\nSrc=/a/\r\nRunOnConnect=x\r\nRunOnChange=-5\r\n");
    back = ReadJobList(FDirs->path(u"damaged.vnt"_qs));
    QVERIFY(!back.Entries[0].RunOnConnect);
    QCOMPARE(back.Entries[0].RunOnChange, 0);
}

// A change, and a burst of changes: one run each, once the source has been
// quiet; none while it is not.
void tst_ut_triggers::changeRunsOnceAfterQuiet()
{
    FDirs->createFile(u"src/a.txt"_qs, "a");
    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy triggers(&scheduler, &TMainThread::triggerCame);
    QSignalSpy states(&scheduler, &TMainThread::watchStateChanged);
    TDataObject *entry = addEntry(host, FDirs->path(u"src/"_qs), FDirs->path(u"dst/"_qs));
    entry->SetTriggers(false, 5);
    scheduler.Start();
    QVERIFY(states.wait());
    QCOMPARE(states.first().at(1).toInt(), int(wsWatching));
    QVERIFY(scheduler.Triggers());
    QVERIFY(!triggers.wait(6 * kSecondMs));   // nothing changed yet
    QCOMPARE(runsOf(host), 0);

    FDirs->createFile(u"src/b.txt"_qs, "b");
    QVERIFY(WaitUntil([&] { return runsOf(host) == 1; }));
    QCOMPARE(host.lines(TriggerText::sStartedOnChange.arg(entry->FSource)).size(), 1);
    QCOMPARE(TestFolders::read(FDirs->path(u"dst/b.txt"_qs)), QByteArray("b"));

    for (int i = 0; i < 40; ++i)
        FDirs->createFile(u"src/burst/%1.txt"_qs.arg(i), "x");
    QVERIFY(WaitUntil([&] { return runsOf(host) == 2; }));
    QVERIFY(!triggers.wait(6 * kSecondMs));
    QCOMPARE(runsOf(host), 2);
    QCOMPARE(triggers.size(), 2);
    QCOMPARE(FDirs->tree(u"dst"_qs).size(), 42);
}

// A change while the entry runs: one more run after it, never two at once.
void tst_ut_triggers::changeDuringRunBringsOneMoreRun()
{
    FDirs->createFile(u"src/a.txt"_qs, "a");
    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy triggers(&scheduler, &TMainThread::triggerCame);
    QSignalSpy states(&scheduler, &TMainThread::watchStateChanged);
    TDataObject *entry = addEntry(host, FDirs->path(u"src/"_qs), FDirs->path(u"dst/"_qs));
    entry->SetTriggers(false, 1);
    scheduler.Start();
    QVERIFY(states.wait());

    // The first run halts at its first file; the source changes twice meanwhile.
    // Every hand-over waits for the window here, so the run halts right there.
    TCopyThread::SetHandOverAhead(0);
    const auto restore = qScopeGuard([] { TCopyThread::SetHandOverAhead(TCopyThread::kDefaultHandOverAhead); });
    bool paused = false;
    host.onLog = [&](const QString &line) {
        if (!paused && line.startsWith(u"Copying:"_qs)) {
            paused = true;
            entry->PauseRun();
        }
    };
    FDirs->createFile(u"src/b.txt"_qs, "b");
    QVERIFY(WaitUntil([&] { return paused; }));
    const int before = triggers.size();
    FDirs->createFile(u"src/c.txt"_qs, "c");
    QVERIFY(WaitUntil([&] { return triggers.size() == before + 1; }));
    FDirs->createFile(u"src/d.txt"_qs, "d");
    QVERIFY(WaitUntil([&] { return triggers.size() == before + 2; }));
    QVERIFY(entry->Running());
    QCOMPARE(runsOf(host), 0);
    entry->ResumeRun();

    QVERIFY(WaitUntil([&] { return runsOf(host) == 2 && !entry->Running(); }));
    QVERIFY(!triggers.wait(8 * kSecondMs));
    QCOMPARE(runsOf(host), 2);
    QCOMPARE(host.maxRunning, 1);
    QCOMPARE(FDirs->tree(u"dst"_qs), QStringList({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs, u"d.txt"_qs}));
}

// The destination inside the source: the run's own writes wake nobody.
void tst_ut_triggers::destinationInsideSourceDoesNotLoop()
{
    FDirs->createFile(u"src/a.txt"_qs, "a");
    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy triggers(&scheduler, &TMainThread::triggerCame);
    QSignalSpy states(&scheduler, &TMainThread::watchStateChanged);
    TDataObject *entry = addEntry(host, FDirs->path(u"src/"_qs), FDirs->path(u"src/backup/"_qs));
    entry->FCopyType = ctReplicate;
    entry->SetTriggers(false, 1);
    scheduler.Start();
    QVERIFY(states.wait());

    FDirs->createFile(u"src/a.txt"_qs, "changed");
    QVERIFY(WaitUntil([&] { return runsOf(host) == 1 && !entry->Running(); }));
    QCOMPARE(TestFolders::read(FDirs->path(u"src/backup/a.txt"_qs)), QByteArray("changed"));
    QVERIFY(!triggers.wait(8 * kSecondMs));
    QCOMPARE(runsOf(host), 1);
    QCOMPARE(triggers.size(), 1);
}

void tst_ut_triggers::disabledSchedulesHoldChangeRuns()
{
    FDirs->createFile(u"src/a.txt"_qs, "a");
    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy triggers(&scheduler, &TMainThread::triggerCame);
    QSignalSpy states(&scheduler, &TMainThread::watchStateChanged);
    TDataObject *entry = addEntry(host, FDirs->path(u"src/"_qs), FDirs->path(u"dst/"_qs));
    entry->SetTriggers(false, 1);
    host.disabled = true;
    scheduler.Start();
    QVERIFY(states.wait());

    FDirs->createFile(u"src/b.txt"_qs, "b");
    QVERIFY(triggers.wait());
    QVERIFY(!triggers.wait(6 * kSecondMs));
    QCOMPARE(runsOf(host), 0);
    QVERIFY(!entry->Running());
    // Switched on again, what was held runs once.
    host.disabled = false;
    scheduler.Wake();
    QVERIFY(WaitUntil([&] { return runsOf(host) == 1; }));
    QCOMPARE(TestFolders::read(FDirs->path(u"dst/b.txt"_qs)), QByteArray("b"));
}

// Too many folders to watch: one line says so and why, the row can show it,
// and the schedule goes on as before.
void tst_ut_triggers::watchLimitLoggedScheduleStillRuns()
{
    FDirs->createFile(u"src/one/a.txt"_qs, "a");
    FDirs->createFile(u"src/two/b.txt"_qs, "b");
    TSourceWatch::SetWatchLimitForTests(2);
    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy states(&scheduler, &TMainThread::watchStateChanged);
    TDataObject *entry = addEntry(host, FDirs->path(u"src/"_qs), FDirs->path(u"dst/"_qs));
    {
        QMutexLocker locker(&host.list.Lock());
        entry->FSchedule = skFixed;
        entry->FScheduleTime = CurrentOle() + 1.0 / 86400;   // a second from now
        entry->FNextRun = entry->FScheduleTime;
    }
    entry->SetTriggers(false, 5);
    scheduler.Start();
    QVERIFY(states.wait());
    const QString why = TriggerText::sWatchLimit.arg(2);
    QCOMPARE(states.first().at(1).toInt(), int(wsNotWatching));
    QCOMPARE(states.first().at(2).toString(), why);
    QCOMPARE(host.lines(TriggerText::sNotWatching.arg(entry->FSource, why)).size(), 1);

    QVERIFY(WaitUntil([&] { return runsOf(host) == 1; }));
    QCOMPARE(host.reports.first().second.Status, EngineText::sDone);
    QCOMPARE(FDirs->tree(u"dst"_qs), QStringList({u"one/a.txt"_qs, u"two/b.txt"_qs}));
    QCOMPARE(host.lines(u"Not watching"_qs).size(), 1);
}

// A disk connected while the program runs (root only): an entry without a
// schedule runs at every connection; a scheduled one that fell due while its
// disk was away waits for it and then runs; one that is not due waits for
// its time.
void tst_ut_triggers::diskConnectedRunsEntry()
{
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    TestMount mounts;
    const QString staging = FDirs->createDir(u"staging"_qs);
    const QString point = FDirs->createDir(u"media/disk"_qs);
    QVERIFY(mounts.Tmpfs(staging));
    FDirs->createDir(u"staging/always"_qs);
    FDirs->createDir(u"staging/due"_qs);
    FDirs->createDir(u"staging/later"_qs);
    FDirs->createFile(u"src/a.txt"_qs, "a");

    RunHost host;
    TMainThread scheduler(host, host.list);
    QSignalSpy triggers(&scheduler, &TMainThread::triggerCame);
    const QString src = FDirs->path(u"src/"_qs);
    TDataObject *always = addEntry(host, src, point + u"/always/"_qs);
    TDataObject *due = addEntry(host, src, point + u"/due/"_qs);
    TDataObject *later = addEntry(host, src, point + u"/later/"_qs);
    {
        QMutexLocker locker(&host.list.Lock());
        due->FSchedule = skDaily;
        due->FLastRun = CurrentOle() - 2;
        due->CalcNextRun();   // a day ago
        later->FSchedule = skDaily;
        later->FLastRun = CurrentOle();
        later->CalcNextRun();   // a day ahead
    }
    for (TDataObject *entry : {always, due, later})
        entry->SetTriggers(true, 0);
    scheduler.Start();
    // Due without its disk: it waits, and says so once.
    const QString waiting = TriggerText::sWaitingForDisk.arg(src, due->FDest, u""_qs).chopped(3);
    QVERIFY(WaitUntil([&] { return host.lines(waiting).size() == 1; }));
    QCOMPARE(runsOf(host), 0);
    QVERIFY(WaitUntil([&] { return scheduler.Triggers() && scheduler.Triggers()->WatchingMounts(); }));

    QElapsedTimer sinceMount;
    sinceMount.start();
    QVERIFY(mounts.Bind(staging, point));
    QVERIFY(WaitUntil([&] { return runsOf(host) == 2 && !always->Running() && !due->Running(); }));
    QVERIFY2(sinceMount.elapsed() < 5000, "the runs start when the disk appears");
    QCOMPARE(host.lines(TriggerText::sStartedOnConnect.arg(src, always->FDest)).size(), 1);
    QCOMPARE(host.lines(TriggerText::sStartedOnConnect.arg(src, due->FDest)).size(), 1);
    QCOMPARE(TestFolders::read(point + u"/due/a.txt"_qs), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(point + u"/later/a.txt"_qs));
    QCOMPARE(host.lines(waiting).size(), 1);

    // Away and back: the entry without a schedule runs again, the others are
    // not due. (The disk is away long enough for the table to be read without it.)
    const auto unplug = [&] {
        const quint64 reads = scheduler.Triggers()->MountReads();
        mounts.Unmount(point);
        return WaitUntil([&] { return scheduler.Triggers()->MountReads() > reads; });
    };
    QVERIFY(unplug());
    QVERIFY(mounts.Bind(staging, point));
    QVERIFY(WaitUntil([&] { return runsOf(host) == 3 && !always->Running() && triggers.size() == 6; }));
    QVERIFY(!QTest::qWaitFor([&] { return runsOf(host) > 3 || due->Running() || later->Running(); }, 500));
    QCOMPARE(host.lines(TriggerText::sStartedOnConnect.arg(src, always->FDest)).size(), 2);

    // Another disk mounted at the same place: nothing is started, and one
    // line says that the disk seems to be missing.
    QVERIFY(unplug());
    const QString other = FDirs->createDir(u"other"_qs);
    QVERIFY(mounts.Tmpfs(other, "otherdisk"));
    for (const QString &name : {u"always"_qs, u"due"_qs, u"later"_qs})
        FDirs->createDir(u"other/"_qs + name);
    QVERIFY(mounts.Bind(other, point));
    QVERIFY(WaitUntil([&] { return triggers.size() == 9; }));
    QVERIFY(WaitUntil([&] { return host.lines(u"Destination disk seems to be missing"_qs).size() == 1; }));
    QVERIFY(!QTest::qWaitFor([&] { return runsOf(host) > 3 || always->Running(); }, 500));
    QVERIFY(!QFileInfo::exists(point + u"/always/a.txt"_qs));
}

QTEST_GUILESS_MAIN(tst_ut_triggers)
#include "tst_ut_triggers.moc"
