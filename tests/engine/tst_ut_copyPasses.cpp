// Tests of the passes of a run over real temporary folders.
#include <QTest>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include "TEntryList.h"
#include "TestFolders.h"
#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_decider.h"
#include "ut_General.h"
#include <cerrno>

namespace {
// Stands in for the program's host: it keeps every log line, the modified flag and the last
// processed count, and does nothing for the panels and tray; schedules are never disabled.
class FakeHost : public TVantorHost {
public:
    // Members are built before this body runs, so the list already exists when it is told its
    // host.
    FakeHost() { list.SetHost(this); }
    void AddLog(const QString &text) override { log << text; }
    bool Modified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    // The count is kept as text, so it stays empty if the run never reports a count.
    void EntryProcessedChanged(const TDataObject &, int count) override { processed = QString::number(count); }
    QStringList log;
    QString processed;   // the count the entry reported last
    bool modified = false;
    TEntryList list;
};

// Records the status texts and lets a test act at a progress hand-over.
class RecordingPasses : private TDirectReport, public TCopyPasses {
public:
    // TDirectReport is listed first among the bases, so it is built before TCopyPasses receives
    // this object as its reporter.
    RecordingPasses(TDataObject *entry, TVantorHost *host)
        : TDirectReport(entry, host)
        , TCopyPasses(entry, host, this)
    {
    }
    QStringList statuses;
    std::function<void(RecordingPasses &)> onProgress;
private:
    // Records each status and then forwards it, so the entry and the host still see it.
    void SetStatus(const QString &text) override
    {
        statuses << text;
        TDirectReport::SetStatus(text);
    }
    // Forwards first and then calls the hook, so a test acting here sees the progress already
    // reported, for example to stop the run at a chosen count.
    void ShowProgress(qint32 count, const TFileLine &line) override
    {
        TDirectReport::ShowProgress(count, line);
        if (onProgress)
            onProgress(*this);
    }
};

// The three phase texts in the order a full run sets them.
const QStringList kAllStatuses{u"Copying.."_qs, u"Checking.."_qs, u"Deleting.."_qs};
} // namespace

class tst_ut_copyPasses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DropFileAccessOverride(); }
    void copyTypes_data();
    void copyTypes();
    void changeRule();
    void failuresAreLoggedBeforeTheirLine();
    void namedPipeDoesNotHoldTheRun();
    void refusedRuns_data();
    void refusedRuns();
    void replicateKeepsWhatItCannotSee();
    void nestedTreesAndLinkLoops();
    void stopDuringCheckStillDeletesListed();
    void walkEndsAreToldWithFinalTotals();

private:
    // Adds the entry to the host's own list, so its reports reach that host.
    TDataObject *MakeEntry(FakeHost &host, const QString &src, const QString &dst,
                           const QString &mask, quint8 type)
    {
        TDataObject *e = host.list.AddRow();
        e->FSource = src;
        e->FDest = dst;
        e->FFileMask = mask;
        e->FCopyType = type;
        return e;
    }
};

// The source holds a.txt, .hidden.txt, the read-only ro.txt, sub/b.txt, sub/skip.dat and an empty
// folder; the destination holds gone.txt, keep.dat and oldsub/gone2.txt. The mask is *.txt, so
// keep.dat survives every type. Replicate copies 4 files and deletes 2 (processed 6), copy only
// copies 4 and deletes nothing, and nothing leaves the destination as it was and never reports a
// count.
void tst_ut_copyPasses::copyTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("destTree");
    QTest::addColumn<QString>("processed");
    QTest::addColumn<int>("copyLines");
    QTest::addColumn<QStringList>("deleted");
    const QStringList copied{u".hidden.txt"_qs, u"a.txt"_qs, u"keep.dat"_qs, u"ro.txt"_qs,
                             u"sub/b.txt"_qs};
    QTest::newRow("replicate") << int(ctReplicate) << copied << u"6"_qs << 4
                               << QStringList{u"gone.txt"_qs, u"oldsub/gone2.txt"_qs};
    QTest::newRow("copy only") << int(ctCopy)
                               << (copied + QStringList{u"gone.txt"_qs, u"oldsub/gone2.txt"_qs})
                               << u"4"_qs << 4 << QStringList();
    QTest::newRow("nothing") << int(ctNothing)
                             << QStringList{u"gone.txt"_qs, u"keep.dat"_qs, u"oldsub/gone2.txt"_qs}
                             << QString() << 0 << QStringList();
}

void tst_ut_copyPasses::copyTypes()
{
    QFETCH(int, type);
    QFETCH(QStringList, destTree);
    QFETCH(QString, processed);
    QFETCH(int, copyLines);
    QFETCH(QStringList, deleted);
    // The expected listing is sorted so that it can be compared with the tree the fixture returns.
    destTree.sort();
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    f.createFile(u"src/a.txt"_qs, "a", t);
    f.createFile(u"src/.hidden.txt"_qs, "h", t);
    const QString ro = f.createFile(u"src/ro.txt"_qs, "r", t);
    // The source file loses its write right, which the copy must keep.
    QFile::setPermissions(ro, QFile::ReadOwner);
    f.createFile(u"src/sub/b.txt"_qs, "b", t);
    f.createFile(u"src/sub/skip.dat"_qs, "s", t);
    f.createDir(u"src/empty"_qs);
    f.createFile(u"dst/gone.txt"_qs, "g");
    f.createFile(u"dst/keep.dat"_qs, "k");
    f.createFile(u"dst/oldsub/gone2.txt"_qs, "g2");

    FakeHost host;
    TDataObject *e = MakeEntry(host, f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.txt"_qs,
                               quint8(type));
    RecordingPasses passes(e, &host);
    passes.Execute();

    QCOMPARE(passes.Phase(), qint32(phFinished));
    QCOMPARE(passes.statuses, kAllStatuses);
    QCOMPARE(f.tree(u"dst"_qs), destTree);
    // Folders are never deleted, not even oldsub after its only file has gone; the empty source
    // folder is not created, because no file needs it.
    QVERIFY(QFileInfo(f.path(u"dst/oldsub"_qs)).isDir());   // folders always stay
    QVERIFY(!QFileInfo::exists(f.path(u"dst/empty"_qs)));   // made only for files
    QCOMPARE(host.processed, processed);
    // Copies keep the source's modification time and its missing write right.
    if (type != ctNothing) {
        QCOMPARE(QFileInfo(f.path(u"dst/sub/b.txt"_qs)).lastModified(), t);
        QVERIFY(!(QFileInfo(f.path(u"dst/ro.txt"_qs)).permissions() & QFile::WriteOwner));
    }

    // Log: every examined source file, files of a folder before its subfolders,
    // then the check lines (replicate only), then the deletions in list order.
    const QString s = f.path(u"src/"_qs), d = f.path(u"dst/"_qs);
    // There are 4 copying lines; the last one is sub/b.txt, because a folder's files are logged
    // before its subfolders. The hidden file is copied too.
    QStringList copying = host.log.filter(u"Copying: "_qs);
    QCOMPARE(copying.size(), copyLines);
    if (copyLines) {
        QCOMPARE(copying.last(), UiText::sCopyingLog.arg(s + u"sub/b.txt"_qs, d + u"sub/b.txt"_qs));
        QVERIFY(copying.contains(UiText::sCopyingLog.arg(s + u".hidden.txt"_qs, d + u".hidden.txt"_qs)));
    }
    const QStringList checking = host.log.filter(u"Checking: "_qs);
    // The replicate check walks the 6 destination files that match *.txt (the 4 copies plus
    // gone.txt and oldsub/gone2.txt), and all of its lines come after the last copy line.
    QCOMPARE(checking.size(), type == ctReplicate ? 6 : 0);
    if (type == ctReplicate) {
        QVERIFY(checking.contains(UiText::sCheckingLog.arg(d + u"gone.txt"_qs, s + u"gone.txt"_qs)));
        QVERIFY(host.log.indexOf(checking.first()) > host.log.indexOf(copying.last()));
    }
    QStringList expectedDeleting;
    for (const QString &name : deleted)
        expectedDeleting << UiText::sDeletingLog.arg(d + name);
    QCOMPARE(host.log.filter(u"Deleting: "_qs), expectedDeleting);
    // The log holds nothing but these three kinds of line.
    QCOMPARE(host.log.size(), copyLines + checking.size() + expectedDeleting.size());
    QCOMPARE(passes.Outcome().Copied, copyLines);
    QCOMPARE(passes.Outcome().Deleted, qint32(deleted.size()));
    QCOMPARE(passes.Outcome().Failed, 0);
    QCOMPARE(passes.Outcome().Refused, QString());
}

// same.txt differs in content but has the same size and a time 1 s later, in the same 2-second
// slot, so it counts as unchanged and keeps BBBB. size.txt differs in size and time.txt is 2 s
// older, so both are copied, and time.txt takes the source's time.
void tst_ut_copyPasses::changeRule()
{
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    f.createFile(u"src/same.txt"_qs, "AAAA", t);
    f.createFile(u"dst/same.txt"_qs, "BBBB", t.addSecs(1));  // same size, same 2-s slot
    f.createFile(u"src/size.txt"_qs, "new!", t);
    f.createFile(u"dst/size.txt"_qs, "old", t);
    f.createFile(u"src/time.txt"_qs, "new", t);
    f.createFile(u"dst/time.txt"_qs, "old", t.addSecs(-2));

    FakeHost host;
    TDataObject *e = MakeEntry(host, f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs, ctCopy);
    TCopyPasses(e, &host).Execute();
    QCOMPARE(TestFolders::read(f.path(u"dst/same.txt"_qs)), QByteArray("BBBB"));
    QCOMPARE(TestFolders::read(f.path(u"dst/size.txt"_qs)), QByteArray("new!"));
    QCOMPARE(TestFolders::read(f.path(u"dst/time.txt"_qs)), QByteArray("new"));
    QCOMPARE(QFileInfo(f.path(u"dst/time.txt"_qs)).lastModified(), t);
    // All 3 files are logged and counted, including the one that was skipped.
    QCOMPARE(host.log.size(), 3);  // unchanged files are logged too
    QCOMPARE(host.processed, u"3"_qs);

    // A second run finds everything equal and copies nothing.
    f.createFile(u"dst/size.txt"_qs, "XXXX", t);
    host.log.clear();
    TCopyPasses(e, &host).Execute();
    QCOMPARE(TestFolders::read(f.path(u"dst/size.txt"_qs)), QByteArray("XXXX"));
    QCOMPARE(host.log.filter(u"failed"_qs), QStringList());
}

// secret.txt cannot be read; dst/locked can be entered but not written, so new.txt cannot be
// copied into it and orphan.txt cannot be deleted from it; and one source folder cannot be read at
// all. Only fine.txt copies.
void tst_ut_copyPasses::failuresAreLoggedBeforeTheirLine()
{
    TestFolders f;
    const QString s = f.path(u"src/"_qs), d = f.path(u"dst/"_qs);
    const QString secret = f.createFile(u"src/secret.txt"_qs, "s");
    QFile::setPermissions(secret, QFileDevice::Permissions());
    f.createFile(u"src/locked/new.txt"_qs, "n");
    f.createFile(u"dst/locked/orphan.txt"_qs, "o");
    const auto rx = QFile::ReadOwner | QFile::ExeOwner;
    QFile::setPermissions(f.path(u"dst/locked"_qs), rx);

    f.createFile(u"src/fine.txt"_qs, "f");
    const QString unreadable = f.createDir(u"src/unreadable"_qs);
    QFile::setPermissions(unreadable, QFileDevice::Permissions());

    FakeHost host;
    TDataObject *e = MakeEntry(host, s, d, u"*.txt"_qs, ctReplicate);
    TCopyPasses passes(e, &host);
    passes.Execute();
    // The write and enter rights are given back straight after the run, before any check can fail
    // and return early.
    QFile::setPermissions(f.path(u"dst/locked"_qs), rx | QFile::WriteOwner);
    QFile::setPermissions(unreadable, rx | QFile::WriteOwner);
    // Two copies, one delete and one folder that could not be read.
    QCOMPARE(passes.Outcome().Failed, 4);
    QCOMPARE(passes.Outcome().Copied, 1);
    QCOMPARE(passes.Outcome().Deleted, 0);

    // Each failure line, then the system's reason, then the file's own line.
    const QString denied = UiText::sFailureReason.arg(SystemErrorText(EACCES));
    // Finds a file's own line and requires the failure line two places before it and the system's
    // reason one place before it; at > 1 also rejects a line that is missing (-1).
    auto before = [&](const QString &first, const QString &second) {
        const qsizetype at = host.log.indexOf(second);
        QVERIFY2(at > 1 && host.log.at(at - 2) == first && host.log.at(at - 1) == denied,
                 qPrintable(host.log.join(u'\n')));
    };
    before(UiText::sCopyFailed.arg(s + u"secret.txt"_qs, d + u"secret.txt"_qs),
           UiText::sCopyingLog.arg(s + u"secret.txt"_qs, d + u"secret.txt"_qs));
    before(UiText::sCopyFailed.arg(s + u"locked/new.txt"_qs, d + u"locked/new.txt"_qs),
           UiText::sCopyingLog.arg(s + u"locked/new.txt"_qs, d + u"locked/new.txt"_qs));
    before(UiText::sDeleteFailed.arg(d + u"locked/orphan.txt"_qs),
           UiText::sDeletingLog.arg(d + u"locked/orphan.txt"_qs));
    // Only fine.txt and the orphan that could not be deleted remain; the failed copies leave no
    // partial files behind.
    QCOMPARE(f.tree(u"dst"_qs), (QStringList{u"fine.txt"_qs, u"locked/orphan.txt"_qs}));  // no partial files
}

void tst_ut_copyPasses::namedPipeDoesNotHoldTheRun()
{
    // A named pipe has no writer: opening it for reading would wait for one
    // for ever, and a stop could not end the run.
    TestFolders f;
    const QString s = f.path(u"src/"_qs), d = f.path(u"dst/"_qs);
    f.createFile(u"src/a.txt"_qs, "a");
    const QByteArray pipe = QFile::encodeName(s + u"pipe.txt"_qs);
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);

    FakeHost host;
    TDataObject *e = MakeEntry(host, s, d, u"*.*"_qs, ctReplicate);
    // The run goes on another thread so that the test can give up waiting after 20 s instead of
    // hanging with it.
    auto run = std::async(std::launch::async, [&] { TCopyPasses(e, &host).Execute(); });
    const bool ended = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Polls until the run ends; while a reader is stuck opening the pipe, a non-blocking open for
    // writing succeeds and releases it. This is needed because the future's destructor would
    // otherwise wait for the stuck run for ever.
    while (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Release the stuck run so the test can end.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    // Checked only after the release, so a failure still lets the test end; the pipe is logged as
    // a failed copy and only a.txt arrives.
    QVERIFY(ended);
    QVERIFY(host.log.contains(UiText::sCopyFailed.arg(s + u"pipe.txt"_qs, d + u"pipe.txt"_qs)));
    QCOMPARE(f.tree(u"dst"_qs), QStringList{u"a.txt"_qs});
}

// Each row must be refused with exactly this one line; a folder marked "rel:" is passed without
// the fixture path, so it stays relative.
void tst_ut_copyPasses::refusedRuns_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty source") << QString() << u"dst/"_qs << u"*.*"_qs << UiText::sNoSourceFolder;
    QTest::newRow("empty destination") << u"src/"_qs << QString() << u"*.*"_qs << UiText::sNoDestFolder;
    QTest::newRow("mask climbs out") << u"src/"_qs << u"dst/"_qs << u"../*"_qs
                                     << UiText::sMaskLeavesFolder.arg(u"../*"_qs);
    QTest::newRow("mask climbs out deeper") << u"src/"_qs << u"dst/"_qs << u"a/../../*.txt"_qs
                                            << UiText::sMaskLeavesFolder.arg(u"a/../../*.txt"_qs);
    QTest::newRow("absolute mask") << u"src/"_qs << u"dst/"_qs << u"/tmp/*"_qs
                                   << UiText::sMaskLeavesFolder.arg(u"/tmp/*"_qs);
    // Relative folders (marked "rel:") would be taken from the current folder.
    QTest::newRow("relative source") << u"rel:src/"_qs << u"dst/"_qs << u"*.*"_qs
                                     << UiText::sSourceNotAbsolute.arg(u"src/"_qs);
    QTest::newRow("relative destination") << u"src/"_qs << u"rel:dst/"_qs << u"*.*"_qs
                                          << UiText::sDestNotAbsolute.arg(u"dst/"_qs);
}

void tst_ut_copyPasses::refusedRuns()
{
    QFETCH(QString, src);
    QFETCH(QString, dst);
    QFETCH(QString, mask);
    QFETCH(QString, line);
    TestFolders f;
    f.createFile(u"src/a.txt"_qs, "a");
    f.createFile(u"dst/b.txt"_qs, "b");
    f.createFile(u"other.txt"_qs, "o");
    const QStringList before = f.tree();
    FakeHost host;
    // Strips "rel:" and keeps the rest relative; an empty folder stays empty; any other folder is
    // made absolute under the fixture.
    auto folder = [&](const QString &given) {
        if (given.startsWith(u"rel:"_qs))
            return given.mid(4);
        return given.isEmpty() ? given : f.path(given);
    };
    // Run from the fixture, where a relative folder would find files.
    const QString current = QDir::currentPath();
    // The current folder is the fixture, so a relative src/ or dst/ would find real files; the
    // refusal therefore comes from the path form and not from a missing folder.
    QDir::setCurrent(f.path());
    TDataObject *e = MakeEntry(host, folder(src), folder(dst), mask, ctReplicate);
    RecordingPasses passes(e, &host);
    passes.Execute();
    // Restored before any check, because a failing QCOMPARE returns early and would leave the
    // process in the fixture.
    QDir::setCurrent(current);
    QCOMPARE(host.log, QStringList{line});
    QCOMPARE(passes.Outcome().Refused, line);
    // No status is ever set: the run is refused before its first phase, yet Phase still reads
    // finished, and no file anywhere changes.
    QCOMPARE(passes.statuses, QStringList());
    QCOMPARE(f.tree(), before);
    QCOMPARE(passes.Phase(), qint32(phFinished));
}

// A source that is missing or partly unreadable must never make destination files look like
// orphans.
void tst_ut_copyPasses::replicateKeepsWhatItCannotSee()
{
    TestFolders f;
    f.createFile(u"dst/a.txt"_qs, "a");
    f.createFile(u"dst/hidden/b.txt"_qs, "b");
    FakeHost host;
    // Source folder missing: nothing is deleted, one line says why.
    TDataObject *e = MakeEntry(host, f.path(u"nosrc/"_qs), f.path(u"dst/"_qs), u"*.*"_qs,
                               ctReplicate);
    RecordingPasses passes(e, &host);
    passes.Execute();
    QCOMPARE(host.log, QStringList{UiText::sSourceUnreadable.arg(f.path(u"nosrc/"_qs))});
    QCOMPARE(passes.Outcome().Refused, host.log.first());
    // Unlike the refusals above, this run reaches the copy phase, sets its status, and stops there
    // with a single line.
    QCOMPARE(passes.statuses, QStringList{u"Copying.."_qs});
    QCOMPARE(f.tree(u"dst"_qs), (QStringList{u"a.txt"_qs, u"hidden/b.txt"_qs}));

    // A source subfolder that cannot be read keeps its destination copies.
    f.createFile(u"src/a.txt"_qs, "a");
    f.createFile(u"src/hidden/b.txt"_qs, "b");
    const auto rwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // With no rights on src/hidden its files cannot be listed, so dst/hidden/b.txt is kept and no
    // deleting line appears.
    QFile::setPermissions(f.path(u"src/hidden"_qs), QFileDevice::Permissions());
    e->FSource = f.path(u"src/"_qs);
    host.log.clear();
    TCopyPasses(e, &host).Execute();
    QFile::setPermissions(f.path(u"src/hidden"_qs), rwx);
    QCOMPARE(f.tree(u"dst"_qs), (QStringList{u"a.txt"_qs, u"hidden/b.txt"_qs}));
    QCOMPARE(host.log.filter(u"Deleting"_qs), QStringList());
}

// root/sub/loop links back to root, and the backup lies inside the source. The second run sees the
// backup made by the first, yet the backup still holds only a.txt and sub/b.txt: it neither copies
// itself nor follows the loop.
void tst_ut_copyPasses::nestedTreesAndLinkLoops()
{
    TestFolders f;
    // Destination inside the source, with a folder link looping back to the top.
    f.createFile(u"root/a.txt"_qs, "a");
    f.createFile(u"root/sub/b.txt"_qs, "b");
    QVERIFY(QFile::link(f.path(u"root"_qs), f.path(u"root/sub/loop"_qs)));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f.path(u"root/"_qs), f.path(u"root/backup/"_qs), u"*.*"_qs,
                               ctReplicate);
    TCopyPasses(e, &host).Execute();
    TCopyPasses(e, &host).Execute();
    QCOMPARE(f.tree(u"root/backup"_qs), (QStringList{u"a.txt"_qs, u"sub/b.txt"_qs}));

    // Source inside the destination: its files are never taken for orphans.
    f.createFile(u"top/src/c.txt"_qs, "c");
    f.createFile(u"top/orphan.txt"_qs, "o");
    e->FSource = f.path(u"top/src/"_qs);
    e->FDest = f.path(u"top/"_qs);
    TCopyPasses(e, &host).Execute();
    QCOMPARE(f.tree(u"top"_qs), (QStringList{u"c.txt"_qs, u"src/c.txt"_qs}));
}

// Five orphans wait in the destination. The stop comes at check count 2, so the delete list holds
// only 2, and those are still deleted: 6 files minus 2 leaves 4, and all three statuses are set.
void tst_ut_copyPasses::stopDuringCheckStillDeletesListed()
{
    TestFolders f;
    for (int i = 0; i < 5; ++i)
        f.createFile(u"dst/old%1.txt"_qs.arg(i), "x");
    f.createFile(u"src/sub/keep.txt"_qs, "k");
    FakeHost host;
    TDataObject *e = MakeEntry(host, f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs,
                               ctReplicate);
    RecordingPasses passes(e, &host);
    passes.onProgress = [](RecordingPasses &p) {
        if (p.Phase() == phCheck && p.Count() == 2)
            p.RequestStop();
    };
    passes.Execute();
    QCOMPARE(passes.DeleteList().size(), 2);
    QCOMPARE(f.tree(u"dst"_qs).size(), 4);
    QCOMPARE(passes.statuses, kAllStatuses);
    QCOMPARE(host.processed, u"2"_qs);
}

// 300 files of 4 bytes each in 30 folders (d0 to d29, 10 files each), plus one orphan in the
// destination.
void tst_ut_copyPasses::walkEndsAreToldWithFinalTotals()
{
    // Enough folders that the walk's plans queue up ahead of the copies.
    TestFolders f;
    for (int i = 0; i < 300; ++i)
        f.createFile(u"src/d%1/f%2.txt"_qs.arg(i % 30).arg(i), "data");
    f.createFile(u"dst/orphan.txt"_qs, "o");
    FakeHost host;
    TDataObject *e = MakeEntry(host, f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs,
                               ctReplicate);
    TCopyPasses passes(e, &host);
    struct Told {
        TFolderPlan::TWalk walk;
        TPlanTotals totals;
        QStringList logSoFar;
    };
    QList<Told> told;
    // Saves each walk's kind and totals together with a copy of the log at that moment, to show
    // when the report came.
    passes.SetWalkEndedHandler([&](TFolderPlan::TWalk walk, const TPlanTotals &totals) {
        told.append({walk, totals, host.log});
    });
    passes.Execute();

    QCOMPARE(told.size(), 2);
    QVERIFY(told[0].walk == TFolderPlan::wkCopy);
    // The copy walk plans 300 new files and 300 × 4 = 1200 bytes.
    QCOMPARE(told[0].totals.copyNew, 300);
    QCOMPARE(told[0].totals.unchanged, 0);
    QCOMPARE(told[0].totals.bytesToCopy, qint64(300 * 4));
    // Told before the check walk's first line, as soon as the walk was over.
    QVERIFY(told[0].logSoFar.filter(u"Checking: "_qs).isEmpty());
    QVERIFY(told[0].logSoFar.size() <= 300);
    QVERIFY(told[1].walk == TFolderPlan::wkCheck);
    // The check walk finds the 300 copies plus the orphan (301 matching files) and one delete, and
    // it still carries the copy walk's 300. It is reported before any deleting line, and exactly
    // one deleting line follows.
    QCOMPARE(told[1].totals.deletes, 1);
    QCOMPARE(told[1].totals.destMatching, 301);
    QCOMPARE(told[1].totals.copyNew, 300);
    QVERIFY(told[1].logSoFar.filter(u"Deleting: "_qs).isEmpty());
    QCOMPARE(host.log.filter(u"Deleting: "_qs).size(), 1);
}

// Creates a QCoreApplication with no GUI and runs every test slot.
QTEST_GUILESS_MAIN(tst_ut_copyPasses)
#include "tst_ut_copyPasses.moc"
