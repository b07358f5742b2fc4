// Whole runs onto disks of other systems (FAT32, exFAT, NTFS through their
// FUSE drivers on loop devices) and onto disks that are not there (an
// unmounted or pulled-out tmpfs), through the real worker thread. The disks
// need root; the remembered-disk rules are also tested without it, by
// changing what is remembered.
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DiskState.h"
#include "RunHost.h"
#include "TestFolders.h"
#include "../platform/LoopDisk.h"
#include "FileSystem.h"
#include "ut_General.h"
#include "ut_fileUtils.h"
#include "ut_runTexts.h"

using namespace Qt::StringLiterals;

namespace {
const QString kElsewhere = u"ext4:00000000-0000-0000-0000-000000000000"_s;

// One entry of a run host, run on its worker thread as the window runs it.
struct Job {
    RunHost host;
    TDataObject *entry = nullptr;
    int questions = 0;

    Job(const QString &src, const QString &dest, quint8 copyType = ctReplicate)
    {
        entry = host.list.AddRow();
        entry->FSource = AddTrailingBackslash(src);
        entry->FDest = AddTrailingBackslash(dest);
        entry->FFileMask = u"*.*"_s;
        entry->FCopyType = copyType;
    }
    // Runs once; `accept` answers the new-disk question (none: nobody asks).
    TRunResult Run(std::optional<bool> accept = std::nullopt)
    {
        host.log.clear();
        host.reports.clear();
        if (accept) {
            TCopyThread::SetDiskQuestion([this, yes = *accept](const TDiskVerdict &) {
                ++questions;
                return yes;
            });
        } else {
            TCopyThread::SetDiskQuestion({});
        }
        if (!entry->StartRun() || !WaitUntil([this] { return !entry->Running() && !host.reports.isEmpty(); }))
            return TRunResult{u"<did not end>"_s, 0, 0, 0, QString()};
        TCopyThread::SetDiskQuestion({});
        return host.reports.constLast().second;
    }
    // The "Reason: " line after the failure line that starts with `line`.
    QString ReasonAfter(const QString &line) const
    {
        const qsizetype at = host.log.indexOf(line);
        return at >= 0 && at + 1 < host.log.size() ? host.log[at + 1] : QString();
    }
};

QStringList EntriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The names of the folder's files in the order a walk meets them.
QStringList WalkOrder(const QString &folder)
{
    QStringList names;
    for (const TFoundItem &item : TFolderHandle(folder).List(u"*.*"_s, false).value_or(QList<TFoundItem>()))
        names << item.name;
    return names;
}

bool MountTmpfs(const QString &point)
{
    return ::geteuid() == 0
        && ::mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", 0, "size=64m") == 0;
}

void SetMtime(const QString &path, qint64 secondsSinceEpoch)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secondsSinceEpoch), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Pull {
    QString mountPoint;
    bool done = false;
};
} // namespace

#define MOUNT_OR_SKIP(disk)                                                                    \
    if (!(disk).IsMounted())                                                                   \
        QSKIP(qPrintable((disk).Why()))

class tst_ForeignRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DropFileAccessOverride(); }

    void diskOtherThanRemembered_data();
    void diskOtherThanRemembered();
    void renamedInLetterCaseOnLocalDisk();
    void unmountedDiskIsRefused();
    void diskPulledOutMidRun();

    void letterCasePair_data();
    void letterCasePair();
    void namesAndSizesTheDiskRefuses_data();
    void namesAndSizesTheDiskRefuses();
    void secondRunCopiesNothing_data();
    void secondRunCopiesNothing();
};

// After a run, the remembered disk of one folder is changed to stand for
// "it lay on another disk then"; the next run is refused unless the new disk
// is accepted, and a source on another disk is refused only when empty.
void tst_ForeignRuns::diskOtherThanRemembered_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("emptySource");
    QTest::addColumn<int>("accept");   // the answer to the question: -1 nobody asks, 0 No, 1 Yes
    QTest::addColumn<QString>("status");
    QTest::newRow("destination, nobody asked") << u"DestDisk"_s << false << -1 << UiText::sRefused;
    QTest::newRow("destination, declined") << u"DestDisk"_s << false << 0 << UiText::sRefused;
    QTest::newRow("destination, accepted") << u"DestDisk"_s << false << 1 << UiText::sDone;
    QTest::newRow("empty source, nobody asked") << u"SourceDisk"_s << true << -1 << UiText::sRefused;
    QTest::newRow("source with files") << u"SourceDisk"_s << false << -1 << UiText::sDone;
}

void tst_ForeignRuns::diskOtherThanRemembered()
{
    QFETCH(QString, key);
    QFETCH(bool, emptySource);
    QFETCH(int, accept);
    QFETCH(QString, status);
    TestFolders f;
    f.createFile(u"src/a.txt"_s, "a");
    const QString dest = f.createDir(u"dst"_s);
    Job job(f.path(u"src"_s), dest);
    QCOMPARE(job.Run().Status, UiText::sDone);
    QVERIFY(PretendRememberedDisk(job.entry->FDest, key, kElsewhere));
    if (emptySource)
        QVERIFY(QFile::remove(f.path(u"src/a.txt"_s)));
    else
        f.createFile(u"src/b.txt"_s, "b");
    f.createFile(u"dst/orphan.txt"_s, "o");

    const TRunResult result = job.Run(accept < 0 ? std::nullopt : std::optional<bool>(accept == 1));
    QCOMPARE(result.Status, status);
    const bool refused = status == UiText::sRefused;
    const QStringList destBefore{u"a.txt"_s, u"orphan.txt"_s};
    const QStringList destAfter{u"a.txt"_s, u"b.txt"_s};
    QCOMPARE(EntriesOf(dest), refused ? destBefore : destAfter);
    // The question comes only for the disk that changed, and only when asked.
    QCOMPARE(job.questions, accept >= 0 && key == u"DestDisk" ? 1 : 0);
    if (refused) {
        const QString line = key == u"DestDisk" ? u"Destination disk seems to be missing"_s
                                                : u"Source disk seems to be missing"_s;
        QCOMPARE(job.host.lines(line).size(), 1);
        QVERIFY(result.Refused.contains(u"--accept-disk"_s));
        QVERIFY(result.Refused.contains(kElsewhere));
        QCOMPARE(result.Copied + result.Deleted, 0);
    } else {
        // The disks are remembered as they are now: the next run goes ahead unasked.
        QCOMPARE(job.Run().Status, UiText::sDone);
    }
    QVERIFY(DisksAsRemembered(*job.entry) != refused);
}

// A source renamed only in letter case on a disk that tells case apart: the
// old copy is an orphan like any other.
void tst_ForeignRuns::renamedInLetterCaseOnLocalDisk()
{
    TestFolders f;
    f.createFile(u"src/Case.txt"_s, "c");
    const QString dest = f.createDir(u"dst"_s);
    Job job(f.path(u"src"_s), dest);
    QCOMPARE(job.Run().Status, UiText::sDone);
    QVERIFY(QFile::rename(f.path(u"src/Case.txt"_s), f.path(u"src/case.txt"_s)));
    const TRunResult second = job.Run();
    QCOMPARE(second.Status, UiText::sDone);
    QCOMPARE(second.Copied, 1);
    QCOMPARE(second.Deleted, 1);
    QCOMPARE(EntriesOf(dest), QStringList{u"case.txt"_s});
}

// The entry ran onto a mounted disk; unmounted, its mount point is an empty
// folder of the system's disk: nothing is written into it, nothing deleted.
void tst_ForeignRuns::unmountedDiskIsRefused()
{
    TestFolders f;
    f.createFile(u"src/a.txt"_s, "a");
    f.createFile(u"src/sub/b.txt"_s, "b");
    const QString point = f.createDir(u"mnt"_s);
    if (!MountTmpfs(point))
        QSKIP("mounting a tmpfs needs root");
    Job job(f.path(u"src"_s), point + u"/backup"_s);
    const TRunResult first = job.Run();
    ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    QCOMPARE(first.Status, UiText::sDone);
    QCOMPARE(first.Copied, 2);

    // Once more, as a second unattended run would try.
    for (int run = 0; run < 2; ++run) {
        const TRunResult result = job.Run();
        QVERIFY2(result.Status == UiText::sRefused, qPrintable(job.host.log.join(u'\n')));
        QCOMPARE(job.host.lines(u"Destination disk seems to be missing"_s).size(), 1);
        QCOMPARE(EntriesOf(point), QStringList());
        QCOMPARE(f.tree(u"src"_s), (QStringList{u"a.txt"_s, u"sub/b.txt"_s}));
    }
}

// The disk goes away (a lazy unmount, as a pulled-out disk leaves the run's
// open folders reaching a disk that is no longer at its path) while a large
// file is copied: the run does not end "Done", and deletes nothing.
void tst_ForeignRuns::diskPulledOutMidRun()
{
    TestFolders f;
    f.createFile(u"src/a.txt"_s, "a");
    const QString point = f.createDir(u"mnt"_s);
    if (!MountTmpfs(point))
        QSKIP("mounting a tmpfs needs root");
    Job job(f.path(u"src"_s), point);
    QCOMPARE(job.Run().Status, UiText::sDone);
    f.createFile(u"src/large.bin"_s, QByteArray(32 << 20, 'x'));
    QVERIFY(QFile::remove(f.path(u"src/a.txt"_s)));   // its copy is due for deletion
    // Held open, so the disk can still be looked at once it is gone from its path.
    const TFolderHandle disk(point);
    QVERIFY(disk.IsOpen());

    static Pull pull;
    pull = Pull{point, false};
    SetCopyStepHook([](void *) {
        if (!pull.done)
            pull.done = ::umount2(QFile::encodeName(pull.mountPoint).constData(), MNT_DETACH) == 0;
    }, nullptr);
    const TRunResult result = job.Run();
    SetCopyStepHook(nullptr, nullptr);
    QVERIFY(pull.done);
    QVERIFY2(result.Status != UiText::sDone, qPrintable(result.Status));
    QCOMPARE(result.Deleted, 0);
    QVERIFY(!disk.IsMissing(u"a.txt"_s));
    QCOMPARE(job.host.lines(RunText::sDestLost.arg(job.entry->FDest)).size(), 1);
    // The next run meets the empty mount point and is refused.
    QCOMPARE(job.Run().Status, UiText::sRefused);
    QCOMPARE(EntriesOf(point), QStringList());
}

void tst_ForeignRuns::letterCasePair_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("folds");
    QTest::newRow("FAT32") << u"fat"_s << true;
    QTest::newRow("exFAT") << u"exfat"_s << true;
    QTest::newRow("NTFS") << u"ntfs"_s << false;
}

// Two source files, and two source folders, whose names differ only in
// letter case: on a disk that folds case the first in walk order is copied
// and the other fails with a reason naming it, run after run; a later rename
// in letter case alone keeps the copies. A disk that tells case apart takes
// both.
void tst_ForeignRuns::letterCasePair()
{
    QFETCH(QString, kind);
    QFETCH(bool, folds);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    const QString src = disk.Scratch() + u"src/"_s;
    const auto write = [&](const QString &relative, const QByteArray &data) {
        QDir().mkpath(QFileInfo(src + relative).path());
        QFile file(src + relative);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    QVERIFY(write(u"sub/Case.txt"_s, "upper"));
    QVERIFY(write(u"sub/case.txt"_s, "lower!"));
    QVERIFY(write(u"Pair/x.txt"_s, "in Pair"));
    QVERIFY(write(u"pair/x.txt"_s, "in pair!"));
    const QStringList files = WalkOrder(src + u"sub"_s);
    const QStringList folders = WalkOrder(src).filter(u"pair"_s, Qt::CaseInsensitive);
    QCOMPARE(files.size(), 2);
    QCOMPARE(folders.size(), 2);
    const QString dest = disk.Path(u"backup/"_s);
    Job job(src, dest);
    const auto failure = [&](const QString &relative) {
        return job.ReasonAfter(UiText::sCopyFailed.arg(src + relative, dest + relative));
    };

    for (int run = 1; run <= 2; ++run) {
        const TRunResult result = job.Run();
        if (!folds) {
            QCOMPARE(result.Status, UiText::sDone);
            QCOMPARE(result.Copied, run == 1 ? 4 : 0);
            QCOMPARE(EntriesOf(dest + u"sub"_s), (QStringList{u"Case.txt"_s, u"case.txt"_s}));
            QCOMPARE(EntriesOf(dest), (QStringList{u"Pair"_s, u"pair"_s, u"sub"_s}));
            continue;
        }
        QCOMPARE(result.Status, UiText::sFailed);
        QCOMPARE(result.Copied, run == 1 ? 2 : 0);
        QCOMPARE(result.Failed, 2);
        QCOMPARE(failure(u"sub/"_s + files[1]), UiText::sFailureReason.arg(RunText::sCaseTwin.arg(files[0])));
        QCOMPARE(failure(folders[1] + u"/x.txt"_s),
                 UiText::sFailureReason.arg(RunText::sCaseTwinFolder.arg(folders[0])));
        QCOMPARE(EntriesOf(dest + u"sub"_s), QStringList{files[0]});
        QCOMPARE(EntriesOf(dest), (QStringList{folders[0], u"sub"_s}));
        QCOMPARE(TestFolders::read(dest + u"sub/"_s + files[0]), TestFolders::read(src + u"sub/"_s + files[0]));
        QCOMPARE(TestFolders::read(dest + folders[0] + u"/x.txt"_s),
                 TestFolders::read(src + folders[0] + u"/x.txt"_s));
    }
    if (!folds)
        return;
    // The source keeps one of each, renamed to the other's spelling: the
    // disk's file and folder (under the old spelling) are their copies, not
    // orphans.
    QVERIFY(QFile::remove(src + u"sub/"_s + files[1]));
    QVERIFY(QFile::rename(src + u"sub/"_s + files[0], src + u"sub/"_s + files[1]));
    QVERIFY(QDir(src + folders[1]).removeRecursively());
    QVERIFY(QDir().rename(src + folders[0], src + folders[1]));
    const TRunResult renamed = job.Run();
    QCOMPARE(renamed.Status, UiText::sDone);
    QCOMPARE(renamed.Deleted, 0);
    QCOMPARE(renamed.Copied, 0);
    QCOMPARE(EntriesOf(dest + u"sub"_s), QStringList{files[0]});
    QCOMPARE(EntriesOf(dest + folders[0]), QStringList{u"x.txt"_s});
}

void tst_ForeignRuns::namesAndSizesTheDiskRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("family");
    QTest::newRow("FAT32") << u"fat"_s << int(ffFat);
    QTest::newRow("exFAT") << u"exfat"_s << int(ffExFat);
}

// Each file the disk cannot take fails with a reason that says why, before
// a byte of it is written; the rest of the run goes on.
void tst_ForeignRuns::namesAndSizesTheDiskRefuses()
{
    QFETCH(QString, kind);
    QFETCH(int, family);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    const QString src = disk.Scratch() + u"src/"_s;
    QDir().mkpath(src + u"bad?folder"_s);
    const auto make = [&](const QString &relative, qint64 size) {
        QFile file(src + relative);
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    };
    QVERIFY(make(u"ok.txt"_s, 10));
    QVERIFY(make(u"what?.txt"_s, 10));
    QVERIFY(make(u"trailing."_s, 10));
    QVERIFY(make(u"bad?folder/inside.txt"_s, 10));
    const qint64 tooLarge = (qint64(1) << 32) + 1;
    // Sparse: it takes no room here. (Only FAT's own limit is tried: the
    // other disk is too small to take it anyway.)
    const bool sparse = TFileSystemFamily(family) == ffFat && make(u"large.bin"_s, tooLarge);
    const QString dest = disk.Path(u"backup/"_s);
    Job job(src, dest);
    const TRunResult result = job.Run();
    QCOMPARE(result.Status, UiText::sFailed);

    const auto reasonOf = [&](const QString &relative) {
        return job.ReasonAfter(UiText::sCopyFailed.arg(src + relative, dest + relative));
    };
    const auto fam = TFileSystemFamily(family);
    QCOMPARE(reasonOf(u"what?.txt"_s), UiText::sFailureReason.arg(NameNotAllowedReason(u"what?.txt"_s, fam)));
    QCOMPARE(reasonOf(u"trailing."_s), UiText::sFailureReason.arg(NameNotAllowedReason(u"trailing."_s, fam)));
    QCOMPARE(reasonOf(u"bad?folder/inside.txt"_s),
             UiText::sFailureReason.arg(NameNotAllowedReason(u"bad?folder"_s, fam)));
    if (sparse)
        QCOMPARE(reasonOf(u"large.bin"_s), UiText::sFailureReason.arg(FileTooLargeReason(tooLarge, fam)));
    QCOMPARE(EntriesOf(dest), QStringList{u"ok.txt"_s});
    QCOMPARE(result.Copied, 1);
}

void tst_ForeignRuns::secondRunCopiesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hourShiftUnchanged");
    QTest::newRow("FAT32") << u"fat"_s << true;
    QTest::newRow("exFAT") << u"exfat"_s << false;
    QTest::newRow("NTFS") << u"ntfs"_s << false;
}

// Permission bits the disk cannot keep are no failure, and what was copied
// is not copied again. A copy whose time reads exactly one hour off (a
// change to or from daylight-saving time on a disk that keeps local time)
// is unchanged on FAT only.
void tst_ForeignRuns::secondRunCopiesNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, hourShiftUnchanged);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    const QString src = disk.Scratch() + u"src/"_s;
    QDir().mkpath(src + u"sub"_s);
    const QDateTime odd(QDate(2024, 3, 1), QTime(9, 30, 13));
    const struct { const char *name; QFile::Permissions mode; } files[] = {
        {"private.txt", QFile::ReadOwner | QFile::WriteOwner},
        {"tool.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther},
        {"sub/plain.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
    };
    for (const auto &file : files) {
        QFile out(src + QLatin1StringView(file.name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.name);
        out.close();
        QVERIFY(out.setPermissions(file.mode));
        SetMtime(out.fileName(), odd.toSecsSinceEpoch());
    }
    const QString dest = disk.Path(u"backup/"_s);
    Job job(src, dest);
    const TRunResult first = job.Run();
    QCOMPARE(first.Status, UiText::sDone);
    QCOMPARE(first.Copied, 3);
    const TRunResult second = job.Run();
    QCOMPARE(second.Status, UiText::sDone);
    QCOMPARE(second.Copied, 0);

    // The source's time is moved (the disk's drivers do not all let a time be
    // set by hand): the two read one hour apart all the same.
    SetMtime(src + u"sub/plain.txt"_s, odd.toSecsSinceEpoch() + 3600);
    const TRunResult shifted = job.Run();
    QCOMPARE(shifted.Status, UiText::sDone);
    QCOMPARE(shifted.Copied, hourShiftUnchanged ? 0 : 1);
}

QTEST_GUILESS_MAIN(tst_ForeignRuns)
#include "tst_ForeignRuns.moc"
