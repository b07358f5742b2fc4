// A run and the destination lock: it waits on its worker while another run
// holds its destination (the UI thread goes on), Stop ends the wait, and a
// lock that cannot be had refuses the run before anything is written.
#include <QDir>
#include <QMutexLocker>
#include <QTest>
#include "RunHost.h"
#include "TestFolders.h"
#include "ut_classes.h"
#include "ut_destLock.h"
#include "ut_fileUtils.h"
#include "ut_General.h"

class tst_ut_destLock : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> FDirs;

    TDataObject *MakeEntry(RunHost &host)
    {
        FDirs->createFile(u"src/a.txt"_qs, "alpha");
        FDirs->createFile(u"src/sub/b.txt"_qs, "beta");
        TDataObject *entry = host.list.AddRow();
        QMutexLocker lock(&host.list.Lock());
        entry->FSource = AddTrailingBackslash(FDirs->path(u"src"_qs));
        entry->FDest = AddTrailingBackslash(FDirs->path(u"dest"_qs));
        entry->FFileMask = u"*.*"_qs;
        entry->FCopyType = ctReplicate;
        return entry;
    }

private slots:
    void init() { FDirs = std::make_unique<TestFolders>(); }
    void cleanup() { FDirs.reset(); }

    // Held by another run: the run says it waits and writes nothing; it goes
    // on when the holder lets go, or ends at once when it is stopped.
    void waitsForTheHolder_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("holder ends") << false;
        QTest::newRow("stopped while waiting") << true;
    }

    void waitsForTheHolder()
    {
        QFETCH(bool, stop);
        RunHost host;
        TDataObject *entry = MakeEntry(host);
        const QString dest = FDirs->path(u"dest"_qs);
        TDestinationLock holder;
        // Another spelling of the same folder holds it.
        QCOMPARE(holder.TryLock(dest + u"/../dest/"_qs), TDestinationLock::lrLocked);
        QVERIFY(entry->StartRun());
        const QString waiting = UiText::sWaitingForDest.arg(entry->FDest);
        // The UI thread's loop runs on and shows the worker's line.
        QVERIFY(WaitUntil([&] { return host.log.contains(waiting); }));
        QVERIFY(entry->Running());
        QVERIFY(!QFileInfo::exists(dest));
        if (stop)
            entry->StopRun();
        else
            holder.Unlock();
        QVERIFY(WaitUntil([&] { return !entry->Running(); }));

        QCOMPARE(host.log.count(waiting), 1);
        QVERIFY(host.log.constLast().startsWith(u"Run ended (%1)"_qs.arg(stop ? u"Stopped"_qs : u"Done"_qs)));
        QCOMPARE(FDirs->tree(u"dest"_qs), stop ? QStringList() : QStringList({u"a.txt"_qs, u"sub/b.txt"_qs}));
        QCOMPARE(host.lines(u"Copying: "_qs).size(), stop ? 0 : 2);
    }

    // When no lock can be had, nobody can tell whether another run writes
    // there: the run is refused before it writes anything.
    void refusedWhenItCannotTell()
    {
        RunHost host;
        TDataObject *entry = MakeEntry(host);
        QString error;
        const QString lockFile = TDestinationLock::LockFilePath(entry->FDest, &error);
        QVERIFY2(!lockFile.isEmpty(), qPrintable(error));
        QVERIFY(QDir().mkpath(lockFile));   // a folder where the lock file belongs
        const auto unblock = qScopeGuard([lockFile] { QDir().rmdir(lockFile); });
        QVERIFY(entry->StartRun());
        QVERIFY(WaitUntil([&] { return !entry->Running(); }));

        QCOMPARE(entry->StatusText(), UiText::sRefused);
        QVERIFY(!host.lines(u"Cannot tell whether another run writes into %1, no file handled: "_qs.arg(entry->FDest))
                     .isEmpty());
        QVERIFY(host.log.constLast().startsWith(u"Run ended (Refused)"_qs));
        QCOMPARE(host.problems.size(), 1);
        QVERIFY(!QFileInfo::exists(FDirs->path(u"dest"_qs)));
    }
};

QTEST_GUILESS_MAIN(tst_ut_destLock)
#include "tst_ut_destLock.moc"
