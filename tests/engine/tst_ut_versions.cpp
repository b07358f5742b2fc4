// Tests of what runs keep of the files they replace or delete, and of the
// limit on deletions, over real folders (and, as root, other file systems).
#include <QTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include "FakeHost.h"
#include "FileSystem.h"
#include "TEntryList.h"
#include "TestFolders.h"
#include "TreeSnapshot.h"
#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_General.h"
#include "ut_runTexts.h"
#include "ut_versions.h"

namespace {
// Files a destination holds before a run get kOld and the source's get kNew, so a.txt differs in
// both size and time, while sub/same.txt matches on both sides.
const QDateTime kOld(QDate(2023, 5, 6), QTime(7, 8, 10));
const QDateTime kNew(QDate(2024, 1, 2), QTime(3, 4, 6));

// A source and a destination where a replicate run of "*.txt" replaces
// a.txt, deletes gone.txt and sub/gone2.txt, adds new.txt and leaves the rest.
void MakeTrees(const TestFolders &f)
{
    f.createFile(u"src/a.txt"_qs, "a, new and longer", kNew);
    f.createFile(u"src/new.txt"_qs, "n", kNew);
    f.createFile(u"src/sub/same.txt"_qs, "s", kNew);
    f.createFile(u"dst/a.txt"_qs, "a, old", kOld);
    QFile::setPermissions(f.path(u"dst/a.txt"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    f.createFile(u"dst/gone.txt"_qs, "gone", kOld);
    QFile::setPermissions(f.path(u"dst/gone.txt"_qs), QFile::ReadOwner);
    f.createFile(u"dst/sub/gone2.txt"_qs, "gone too", kOld);
    f.createFile(u"dst/sub/same.txt"_qs, "s", kNew);
    // keep.dat is outside the "*.txt" mask, so no run touches it: it is never versioned, and it is
    // still in the destination after the unversioned run that ends
    // versionsFolderInSourceIsRefused.
    f.createFile(u"dst/keep.dat"_qs, "not matched", kOld);
}

// versions takes vmKeep, vmTrash or vmOff. Where versionsFolder is left empty, the tests find the
// kept files under dst/.vantor-versions/.
TDataObject *MakeEntry(FakeHost &host, const TestFolders &f, qint32 versions,
                       const QString &versionsFolder = QString())
{
    TDataObject *e = host.list.AddRow();
    e->FSource = f.path(u"src/"_qs);
    e->FDest = f.path(u"dst/"_qs);
    e->FFileMask = u"*.txt"_qs;
    e->FCopyType = ctReplicate;
    e->FVersions = versions;
    e->FVersionsFolder = versionsFolder;
    return e;
}

// The items of `before` at `paths` must be in `after` below `prefix`, unchanged.
void CompareKept(const TreeSnapshot &before, const TreeSnapshot &after, const QByteArray &prefix,
                 const QList<QByteArray> &paths)
{
    // A failed QVERIFY2 returns only from this helper, and the test is still marked failed.
    // Checking Has first names a missing path instead of comparing it with a default item. With an
    // empty prefix, the paths carry their own prefix.
    for (const QByteArray &path : paths) {
        QVERIFY2(after.Has(prefix + path), (prefix + path).constData());
        QVERIFY2(after.Items()[prefix + path] == before.Items()[path], path.constData());
    }
}
} // namespace

class tst_ut_versions : public QObject {
    Q_OBJECT
private slots:
    // Root would write into locked folders anyway.
    void initTestCase() { DropFileAccessOverride(); }
    void runKeepsWhatItReplacesAndDeletes();
    void versionThatCannotBeKeptLeavesTheFile();
    void trashTakesWhatARunReplacesAndDeletes();
    void versionsOnAnotherFileSystem_data();
    void versionsOnAnotherFileSystem();
    void killedDuringReplacementKeepsAWholeVersion();
    void retention_data();
    void retention();
    void versionsFolderInSourceIsRefused();
    void massDeletion_data();
    void massDeletion();
};

// Of the *.txt files, a.txt is replaced and new.txt added, so Copied is 2. gone.txt and
// sub/gone2.txt go, so Deleted is 2. sub/same.txt matches and is left alone.
void tst_ut_versions::runKeepsWhatItReplacesAndDeletes()
{
    TestFolders f;
    MakeTrees(f);
    const TreeSnapshot before(f.path(u"dst"_qs));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f, vmKeep);
    // The window opens a second before the run and is checked a second earlier still, so it
    // tolerates a run start read back from a folder name that holds whole seconds only.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    TCopyPasses passes(e, &host);
    passes.Execute();
    QCOMPARE(passes.Outcome().Failed, 0);
    QCOMPARE(passes.Outcome().Copied, 2);
    QCOMPARE(passes.Outcome().Deleted, 2);
    QCOMPARE(TestFolders::read(f.path(u"dst/a.txt"_qs)), QByteArray("a, new and longer"));

    const QString versions = f.path(u"dst/.vantor-versions/"_qs);
    const QStringList runs = RunFolders(versions);
    QCOMPARE(runs.size(), 1);
    const QDateTime runStart = *RunFolderStart(runs.first());
    QVERIFY(runStart >= start.addSecs(-1) && runStart <= QDateTime::currentDateTime());
    // TreeSnapshot keys are byte paths relative to dst, so a kept file sits below this run-folder
    // prefix.
    const QByteArray prefix = ".vantor-versions/" + runs.first().toUtf8() + '/';
    const TreeSnapshot after(f.path(u"dst"_qs));
    CompareKept(before, after, prefix, {"a.txt", "gone.txt", "sub/gone2.txt"});
    // new.txt had nothing to replace and sub/same.txt was not touched, so neither has a version.
    QVERIFY(!after.Has(prefix + "new.txt") && !after.Has(prefix + "sub/same.txt"));
    QVERIFY(!after.Has("gone.txt") && !after.Has("sub/gone2.txt"));

    // The next run neither checks nor deletes the versions, and keeps its own
    // in a folder of its own.
    QVERIFY(QFile::remove(f.path(u"src/new.txt"_qs)));
    // Clearing the log makes the filters below see only the second run.
    host.log.clear();
    TCopyPasses again(e, &host);
    again.Execute();
    QCOMPARE(host.log.filter(u".vantor-versions"_qs), QStringList());
    QCOMPARE(host.log.filter(u"Checking: "_qs).size(), 3);
    // The only deletion is new.txt, gone from the source. Its version goes to a second run folder,
    // while the first run folder stays first and keeps its files unchanged.
    QCOMPARE(again.Outcome().Deleted, 1);
    const QStringList runs2 = RunFolders(versions);
    QCOMPARE(runs2.size(), 2);
    QCOMPARE(runs2.first(), runs.first());
    const TreeSnapshot afterSecond(f.path(u"dst"_qs));
    CompareKept(after, afterSecond, ".vantor-versions/" + runs2.last().toUtf8() + '/', {"new.txt"});
    CompareKept(after, afterSecond, QByteArray(), {prefix + "a.txt", prefix + "gone.txt"});
}

// The versions folder is made read-only, so no version can be written there.
void tst_ut_versions::versionThatCannotBeKeptLeavesTheFile()
{
    TestFolders f;
    MakeTrees(f);
    const QString locked = f.createDir(u"locked"_qs);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const TreeSnapshot before(f.path(u"dst"_qs));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f, vmKeep, locked);
    TCopyPasses passes(e, &host);
    passes.Execute();
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const TreeSnapshot after(f.path(u"dst"_qs));
    for (const char *path : {"a.txt", "gone.txt", "sub/gone2.txt"})
        QVERIFY2(after.Items()[path] == before.Items()[path], path);
    const QString d = f.path(u"dst/"_qs);
    for (const QString &name : {u"a.txt"_qs, u"gone.txt"_qs, u"sub/gone2.txt"_qs})
        QVERIFY2(host.log.contains(RunText::sVersionNotKept.arg(d + name)), qPrintable(host.log.join(u'\n')));
    // The new file needs no version, but the run cannot journal it either.
    QCOMPARE(passes.Outcome().Copied, 1);
    QVERIFY(host.log.contains(RunText::sJournalFailed.arg(d + u"new.txt"_qs)));
    QCOMPARE(passes.Outcome().Failed, 4);
    QCOMPARE(passes.Outcome().Deleted, 0);
    // Each failure comes before the file's own line, as a failed copy's does.
    const qsizetype at = host.log.indexOf(RunText::sVersionNotKept.arg(d + u"gone.txt"_qs));
    QCOMPARE(host.log.value(at + 2), UiText::sDeletingLog.arg(d + u"gone.txt"_qs));
}

void tst_ut_versions::trashTakesWhatARunReplacesAndDeletes()
{
    TestFolders f;
    MakeTrees(f);
    const TreeSnapshot before(f.path(u"dst"_qs));
    // The desktop's Trash of this test: on the same disk as the destination.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    // Under the freedesktop Trash layout, the trash is found below XDG_DATA_HOME, here
    // data/Trash/files. The old value is put back right after the run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.createDir(u"data"_qs)));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f, vmTrash);
    TCopyPasses passes(e, &host);
    passes.Execute();
    qputenv("XDG_DATA_HOME", home);
    QCOMPARE(passes.Outcome().Failed, 0);
    QCOMPARE(passes.Outcome().Deleted, 2);
    QCOMPARE(TestFolders::read(f.path(u"dst/a.txt"_qs)), QByteArray("a, new and longer"));
    const TreeSnapshot trash(f.path(u"data/Trash/files"_qs));
    QStringList names;
    for (auto it = trash.Items().cbegin(); it != trash.Items().cend(); ++it) {
        names << QString::fromUtf8(it.key());
        // Each trashed file is the destination's old file, unchanged.
        const QByteArray path = it.key() == "gone2.txt" ? "sub/gone2.txt" : it.key();
        QVERIFY2(it.value() == before.Items()[path], it.key().constData());
    }
    names.sort();
    QCOMPARE(names, (QStringList{u"a.txt"_qs, u"gone.txt"_qs, u"gone2.txt"_qs}));
    // Trashing replaces keeping, so no versions folder is made.
    QVERIFY(!QFileInfo::exists(f.path(u"dst/.vantor-versions"_qs)));
}

void tst_ut_versions::versionsOnAnotherFileSystem_data()
{
    // size is the tmpfs size option. 1m holds every version, but 16k cannot hold the 64 KiB
    // gone.txt made below.
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("room");
    QTest::newRow("room for the versions") << u"1m"_qs << true;
    QTest::newRow("full") << u"16k"_qs << false;
}

void tst_ut_versions::versionsOnAnotherFileSystem()
{
    QFETCH(QString, size);
    QFETCH(bool, room);
    if (::geteuid() != 0)
        QSKIP("mounting a file system needs root");
    TestFolders f;
    MakeTrees(f);
    // Too big for the small disk when it is full.
    QVERIFY(QFile::remove(f.path(u"dst/gone.txt"_qs)));
    // A 64 KiB gone.txt cannot fit on the 16k file system, so only its version fails there.
    f.createFile(u"dst/gone.txt"_qs, QByteArray(64 * 1024, 'g'), kOld);
    const QString versions = f.createDir(u"other"_qs);
    if (::mount("tmpfs", QFile::encodeName(versions).constData(), "tmpfs", 0,
                ("size=" + size.toLatin1()).constData()) != 0)
        QSKIP("no tmpfs can be mounted here");
    const TreeSnapshot before(f.path(u"dst"_qs));
    FakeHost host;
    TDataObject *e = MakeEntry(host, f, vmKeep, versions);
    TCopyPasses passes(e, &host);
    passes.Execute();
    const TreeSnapshot after(f.path(u"dst"_qs));
    const TreeSnapshot kept(versions, false);
    const QStringList runs = RunFolders(versions);
    QCOMPARE(runs.size(), 1);
    // Here the snapshot is rooted at the mounted folder itself, so the prefix is just the run
    // folder.
    const QByteArray prefix = runs.first().toUtf8() + '/';
    if (room) {
        QVERIFY(!after.Has("gone.txt"));
        for (const char *path : {"a.txt", "gone.txt", "sub/gone2.txt"})
            QVERIFY2(kept.Items()[prefix + path] == before.Items()[path], path);
        QCOMPARE(passes.Outcome().Failed, 0);
    } else {
        // The big file finds no room: it stays, and nothing half-copied is left.
        QVERIFY(after.Items()["gone.txt"] == before.Items()["gone.txt"]);
        QVERIFY(!kept.Has(prefix + "gone.txt"));
        QCOMPARE(host.log.filter(u"Version could not be kept"_qs),
                 QStringList{RunText::sVersionNotKept.arg(f.path(u"dst/gone.txt"_qs))});
        // Once the disk is full, the journal finds no room either.
        QCOMPARE(passes.Outcome().Failed, 1 + host.log.filter(u"Run journal"_qs).size());
    }
    // The check on umount makes sure the mount does not outlive the test.
    QCOMPARE(::umount(QFile::encodeName(versions).constData()), 0);
}

namespace {
// SIGKILL cannot be caught, so the child dies at once with no cleanup, as a killed process would.
void KillSelf(void *)
{
    ::kill(::getpid(), SIGKILL);
}
} // namespace

void tst_ut_versions::killedDuringReplacementKeepsAWholeVersion()
{
    TestFolders f;
    // The new data is 7 bytes longer, so a partly written file matches neither buffer.
    const QByteArray oldData(4 << 20, 'o');
    const QByteArray newData((4 << 20) + 7, 'n');
    f.createFile(u"src/big.bin"_qs, newData, kNew);
    f.createFile(u"dst/big.bin"_qs, oldData, kOld);
    // Only the forked child runs the copy and dies. The parent survives to inspect the folders.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Killed in the middle of writing the new copy.
        SetCopyStepHook(KillSelf, nullptr);
        FakeHost host;
        TDataObject *e = MakeEntry(host, f, vmKeep);
        e->FFileMask = u"*.*"_qs;
        TCopyPasses(e, &host).Execute();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // This confirms the child died from the signal instead of finishing the copy and reaching
    // _exit(0).
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QByteArray now = TestFolders::read(f.path(u"dst/big.bin"_qs));
    QVERIFY(now == oldData || now == newData);
    const QStringList runs = RunFolders(f.path(u"dst/.vantor-versions/"_qs));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(TestFolders::read(f.path(u"dst/.vantor-versions/"_qs) + runs.first() + u"/big.bin"_qs),
             oldData);
    // Nothing half-written is left behind in the destination.
    QCOMPARE(f.tree(u"dst"_qs), (QStringList{u".vantor-versions/"_qs + runs.first() + u"/big.bin"_qs,
                                             u"big.bin"_qs}));
}

void tst_ut_versions::retention_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("left");
    // At 2024-03-05 10:00, these folders are about 64 days, 13 days 22 hours and 4 days 2 hours
    // old.
    const QStringList three{u"2024-01-01 000000"_qs, u"2024-02-20 120000"_qs, u"2024-03-01 080000"_qs};
    // "Now" is 2024-03-05 10:00.
    QTest::newRow("older than 30 days go") << three << 30
                                           << QStringList{three[1], three[2]};
    // With 0 days nothing is removed, so all three stay.
    QTest::newRow("0 keeps for ever") << three << 0 << three;
    // A 1-day limit would remove all three, but the newest run is kept regardless.
    QTest::newRow("the newest stays however old") << three << 1 << QStringList{three[2]};
    // All three are older than 30 days, so only the newest stays. The kept one is "10", not "2",
    // so the suffix counts as a number; as text, "10" sorts before "2".
    QTest::newRow("same second, numbered") << QStringList{u"2024-01-01 000000"_qs, u"2024-01-01 000000 2"_qs,
                                                          u"2024-01-01 000000 10"_qs}
                                           << 30 << QStringList{u"2024-01-01 000000 10"_qs};
    // "notes" and month 13 are not run names and stay. The one real run is the newest, so it stays
    // too.
    QTest::newRow("other folders are not runs")
        << QStringList{u"2024-01-01 000000"_qs, u"notes"_qs, u"2024-13-01 000000"_qs} << 1
        << QStringList{u"2024-01-01 000000"_qs, u"2024-13-01 000000"_qs, u"notes"_qs};
}

void tst_ut_versions::retention()
{
    QFETCH(QStringList, folders);
    QFETCH(int, keepDays);
    QFETCH(QStringList, left);
    TestFolders f;
    for (const QString &folder : folders)
        f.createFile(u"v/"_qs + folder + u"/sub/x.txt"_qs, "x");
    // Passing "now" explicitly keeps the rows independent of the clock.
    ApplyRetention(f.path(u"v"_qs), keepDays, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    QStringList found = QDir(f.path(u"v"_qs)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    found.sort();
    QCOMPARE(found, left);
}

void tst_ut_versions::versionsFolderInSourceIsRefused()
{
    TestFolders f;
    MakeTrees(f);
    const TreeSnapshot before(f.path());
    FakeHost host;
    // src/old lies inside the source even though it does not exist yet.
    TDataObject *e = MakeEntry(host, f, vmKeep, f.path(u"src/old"_qs));
    TCopyPasses passes(e, &host);
    passes.Execute();
    // The refusal is the run's only log line. The whole test tree, source included, is unchanged.
    QCOMPARE(host.log, QStringList{RunText::sVersionsInSource.arg(f.path(u"src/old/"_qs))});
    QCOMPARE(passes.Outcome().Refused, host.log.first());
    QVERIFY(TreeSnapshot(f.path()) == before);
    // Without versions the same folder is no concern of the run.
    e->FVersions = vmOff;
    TCopyPasses(e, &host).Execute();
    // Without versions the run goes ahead: gone.txt and sub/gone2.txt are deleted, new.txt is
    // added and keep.dat stays.
    QCOMPARE(f.tree(u"dst"_qs), (QStringList{u"a.txt"_qs, u"keep.dat"_qs, u"new.txt"_qs,
                                             u"sub/same.txt"_qs}));
}

void tst_ut_versions::massDeletion_data()
{
    // Once new.txt is copied, the destination holds 21 files. With kept 5, 15 of 21 (about 71%)
    // would go, which is over a limit of 50 and under one of 80. With kept 9, 11 of 21 (about 52%)
    // would go, over 50. With kept 10, 10 go, and that count is never treated as a mass deletion
    // even against a limit of 10.
    QTest::addColumn<int>("kept");       // of 20 destination files, still in the source
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("answer");     // -1 nobody asked, 0 no, 1 yes
    QTest::addColumn<bool>("deletes");
    // With limit 0 there is no limit, and a yes answer lets the deletions go ahead.
    QTest::newRow("15 of 21, nobody to ask") << 5 << 50 << -1 << false;
    QTest::newRow("15 of 21, answered no") << 5 << 50 << 0 << false;
    QTest::newRow("15 of 21, answered yes") << 5 << 50 << 1 << true;
    QTest::newRow("15 of 21, no limit") << 5 << 0 << -1 << true;
    QTest::newRow("15 of 21, limit 80") << 5 << 80 << -1 << true;
    QTest::newRow("10 files are never a mass") << 10 << 10 << -1 << true;
    QTest::newRow("11 files over the limit") << 9 << 50 << -1 << false;
}

void tst_ut_versions::massDeletion()
{
    QFETCH(int, kept);
    QFETCH(int, limit);
    QFETCH(int, answer);
    QFETCH(bool, deletes);
    TestFolders f;
    for (int i = 0; i < 20; ++i) {
        f.createFile(u"dst/f%1.txt"_qs.arg(i), "x", kOld);
        if (i < kept)
            f.createFile(u"src/f%1.txt"_qs.arg(i), "x", kOld);
    }
    f.createFile(u"src/new.txt"_qs, "n", kNew);
    FakeHost host;
    TDataObject *e = MakeEntry(host, f, vmOff);
    e->FDeleteLimit = limit;
    TCopyPasses passes(e, &host);
    QList<TMassDeletion> asked;
    // With answer -1 no question is set, so the run has nobody to ask and refuses.
    if (answer >= 0) {
        passes.SetMassDeletionQuestion([&](const TMassDeletion &m) {
            asked << m;
            return answer == 1;
        });
    }
    passes.Execute();
    const int orphans = 20 - kept;
    // The copy pass ran in any case.
    QCOMPARE(TestFolders::read(f.path(u"dst/new.txt"_qs)), QByteArray("n"));
    QCOMPARE(passes.Outcome().Deleted, deletes ? orphans : 0);
    // 21 is the 20 old files plus new.txt. After deleting, only the kept files and new.txt are
    // left.
    QCOMPARE(f.tree(u"dst"_qs).size(), deletes ? kept + 1 : 21);
    if (answer >= 0) {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().deletes, orphans);
        QCOMPARE(asked.first().files, 21);
        QCOMPARE(asked.first().folder, f.path(u"dst/"_qs));
    }
    // The arguments are the files to delete, the destination's count, the folder and the limit.
    const QString line = RunText::sMassDeletion.arg(QString::number(orphans), u"21"_qs,
                                                    f.path(u"dst/"_qs), QString::number(limit));
    // Refused stays empty when the deletions go ahead. Otherwise it holds the same line as the one
    // the log shows.
    QCOMPARE(passes.Outcome().Refused, deletes ? QString() : line);
    QCOMPARE(host.log.filter(u"Mass deletion"_qs), deletes ? QStringList() : QStringList{line});
}

QTEST_GUILESS_MAIN(tst_ut_versions)
#include "tst_ut_versions.moc"
