// Tests of undoing runs over real folders: the destination comes back byte
// for byte and time for time, and nothing changed since a run is touched.
#include <QTest>
#include "FakeHost.h"
#include "TEntryList.h"
#include "TestFolders.h"
#include "TreeSnapshot.h"
#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_journal.h"
#include "ut_runTexts.h"
#include "ut_undo.h"
#include "ut_versions.h"

namespace {
const QDateTime kOld(QDate(2023, 5, 6), QTime(7, 8, 10));
const QDateTime kNew(QDate(2024, 1, 2), QTime(3, 4, 6));

// The destination as a snapshot, without the versions kept in it.
QMap<QByteArray, TreeItem> Dest(const TestFolders &f)
{
    QMap<QByteArray, TreeItem> items = TreeSnapshot(f.path(u"dst"_qs), false).Items();
    for (auto it = items.begin(); it != items.end();)
        it = it.key().startsWith(".vantor-versions") ? items.erase(it) : std::next(it);
    return items;
}

QString Diff(const QMap<QByteArray, TreeItem> &a, const QMap<QByteArray, TreeItem> &b)
{
    QStringList lines;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key()) || !(b[it.key()] == it.value()))
            lines << u"before: "_qs + QString::fromUtf8(it.key());
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key()))
            lines << u"after: "_qs + QString::fromUtf8(it.key());
    }
    return lines.join(u'\n');
}

TDataObject *MakeEntry(FakeHost &host, const TestFolders &f)
{
    TDataObject *e = host.list.AddRow();
    e->FSource = f.path(u"src/"_qs);
    e->FDest = f.path(u"dst/"_qs);
    e->FFileMask = u"*.*"_qs;
    e->FCopyType = ctReplicate;
    e->FVersions = vmKeep;
    return e;
}

// Sources for two runs: every kind of action, a name no text form holds.
void FirstSources(const TestFolders &f)
{
    f.createFile(u"src/a.txt"_qs, "a, new and longer", kNew);
    f.createFile(u"src/new/deep/n.txt"_qs, "n", kNew);
    f.createFile(u"src/same.txt"_qs, "s", kOld);
    f.createFile(u"dst/a.txt"_qs, "a, old", kOld);
    QFile::setPermissions(f.path(u"dst/a.txt"_qs), QFile::ReadOwner | QFile::ReadGroup);
    f.createFile(u"dst/same.txt"_qs, "s", kOld);
    f.createFile(u"dst/gone.txt"_qs, "gone", kOld);
    f.createFile(u"dst/old/gone\ttab.txt"_qs, "gone too", kOld);
}
} // namespace

class tst_ut_undo : public QObject {
    Q_OBJECT
private slots:
    void undoPutsBackRunAfterRun();
    void undoLeavesChangedFilesAlone();
    void onlyRunsWithVersionsCanBeUndone();
};

void tst_ut_undo::undoPutsBackRunAfterRun()
{
    TestFolders f;
    FirstSources(f);
    FakeHost host;
    TDataObject *e = MakeEntry(host, f);
    const auto beforeFirst = Dest(f);
    TCopyPasses(e, &host).Execute();
    QCOMPARE(TestFolders::read(f.path(u"dst/new/deep/n.txt"_qs)), QByteArray("n"));
    QVERIFY(!QFile::exists(f.path(u"dst/gone.txt"_qs)));

    // A second run replaces again and deletes what the first one made.
    f.createFile(u"src/a.txt"_qs, "a, newest", kNew.addDays(1));
    QVERIFY(QDir(f.path(u"src/new"_qs)).removeRecursively());
    const auto beforeSecond = Dest(f);
    TCopyPasses(e, &host).Execute();
    QVERIFY(!QFile::exists(f.path(u"dst/new/deep/n.txt"_qs)));
    QCOMPARE(RunFolders(f.path(u"dst/.vantor-versions/"_qs)).size(), 2);

    const TRunSettings settings = TRunSettings::Of(*e);
    QStringList log;
    const auto logTo = [&log](const QString &line) { log << line; };
    TUndoResult undone = UndoLastRun(settings, logTo);
    QCOMPARE(undone.state, TUndoResult::usDone);
    QVERIFY2(Dest(f) == beforeSecond, qPrintable(Diff(beforeSecond, Dest(f))));
    QCOMPARE(RunFolders(f.path(u"dst/.vantor-versions/"_qs)).size(), 1);

    undone = UndoLastRun(settings, logTo);
    QCOMPARE(undone.state, TUndoResult::usDone);
    QCOMPARE(undone.removed, 1);    // new/deep/n.txt
    QCOMPARE(undone.restored, 3);   // a.txt, gone.txt, old/gone<tab>tab.txt
    QVERIFY2(Dest(f) == beforeFirst, qPrintable(Diff(beforeFirst, Dest(f))));
    // The folders the first run made are gone again.
    QVERIFY(!QFileInfo::exists(f.path(u"dst/new"_qs)));
    QCOMPARE(RunFolders(f.path(u"dst/.vantor-versions/"_qs)), QStringList());

    QCOMPARE(UndoLastRun(settings, logTo).state, TUndoResult::usNothing);
    QCOMPARE(log.last(), RunText::sUndoNothing.arg(settings.dest));
}

void tst_ut_undo::undoLeavesChangedFilesAlone()
{
    TestFolders f;
    FirstSources(f);
    FakeHost host;
    TDataObject *e = MakeEntry(host, f);
    TCopyPasses(e, &host).Execute();
    // Changed since the run: a file it made, a file it replaced (same size,
    // other time), and a deleted file made again.
    f.createFile(u"dst/new/deep/n.txt"_qs, "N", kNew.addSecs(30));
    f.createFile(u"dst/a.txt"_qs, "a, new and LONGER", kNew.addSecs(60));
    f.createFile(u"dst/gone.txt"_qs, "back by hand", kNew);
    const auto changed = Dest(f);

    QStringList log;
    const TRunSettings settings = TRunSettings::Of(*e);
    const TUndoResult undone = UndoLastRun(settings, [&log](const QString &line) { log << line; });
    QCOMPARE(undone.state, TUndoResult::usPartly);
    const QString d = f.path(u"dst/"_qs);
    QStringList leftAlone = undone.leftAlone;
    leftAlone.sort();
    QCOMPARE(leftAlone, (QStringList{d + u"a.txt"_qs, d + u"gone.txt"_qs, d + u"new/deep/n.txt"_qs}));
    for (const QString &file : leftAlone)
        QVERIFY(log.contains(RunText::sUndoChanged.arg(file)));
    // The changed files are as they were; the one unchanged deletion is back.
    for (const char *path : {"a.txt", "gone.txt", "new/deep/n.txt"})
        QVERIFY2(Dest(f)[path] == changed[path], path);
    QCOMPARE(TestFolders::read(d + u"old/gone\ttab.txt"_qs), QByteArray("gone too"));
    // The old a.txt and gone.txt stay in the run folder for the user.
    QCOMPARE(TestFolders::read(undone.runFolder + u"a.txt"_qs), QByteArray("a, old"));
    // The run counts as undone: there is none before it.
    QCOMPARE(UndoLastRun(settings).state, TUndoResult::usNothing);
}

void tst_ut_undo::onlyRunsWithVersionsCanBeUndone()
{
    TestFolders f;
    FirstSources(f);
    FakeHost host;
    TDataObject *e = MakeEntry(host, f);
    e->FVersions = vmOff;
    TCopyPasses(e, &host).Execute();
    const auto after = Dest(f);
    QStringList log;
    const TUndoResult undone = UndoLastRun(TRunSettings::Of(*e), [&log](const QString &line) { log << line; });
    QCOMPARE(undone.state, TUndoResult::usNoVersions);
    QCOMPARE(log, QStringList{RunText::sUndoNoVersions.arg(e->FDest)});
    QVERIFY(Dest(f) == after);
    QVERIFY(!QFileInfo::exists(f.path(u"dst/.vantor-versions"_qs)));
}

QTEST_GUILESS_MAIN(tst_ut_undo)
#include "tst_ut_undo.moc"
