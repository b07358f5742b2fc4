// Tests of the decider on its own: it writes nothing, and a run made right
// after it does exactly what it planned.
#include <QTest>
#include "FakeHost.h"
#include "TestFolders.h"
#include "TreeSnapshot.h"
#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_decider.h"
#include "ut_General.h"

namespace {
struct PlanLines {
    QStringList copying;   // every examined source file, as the run logs it
    QStringList written;   // destination files to copy new or replace
    QStringList checking;
    QStringList deleting;
    QStringList actions;   // "new|replace|same|delete|keep relative/name"
};

// Runs the decider alone over the whole run, as a preview would.
PlanLines Plan(const TRunSettings &settings, TDecider *decider, QString *guard = nullptr)
{
    PlanLines lines;
    // Indexed by file.action, so the names follow the order of the action values: a plan's action
    // is looked up here, not compared by name.
    static const char *kNames[] = {"new", "replace", "same", "delete", "keep"};
    // Handed to both walks; each folder plan carries its relative path, so an action line reads
    // like "replace sub/s.txt".
    const auto keep = [&](TFolderPlan &plan) {
        for (const TPlannedFile &file : plan.files) {
            lines.actions << QString::fromLatin1(kNames[file.action]) + u' ' + plan.relative
                    + file.name;
            // Source-walk folders log source then destination; destination-walk folders log
            // destination then source, matching the run's "Copying" and "Checking" lines.
            if (plan.walk == TFolderPlan::wkCopy) {
                lines.copying << UiText::sCopyingLog.arg(plan.sourcePath + file.name,
                                                         plan.destPath + file.name);
                // Only new and replaced files are written; "same" files are examined but left
                // alone.
                if (file.action == faCopyNew || file.action == faReplace)
                    lines.written << plan.destPath + file.name;
            } else {
                lines.checking << UiText::sCheckingLog.arg(plan.destPath + file.name,
                                                           plan.sourcePath + file.name);
                if (file.action == faDelete)
                    lines.deleting << UiText::sDeletingLog.arg(plan.destPath + file.name);
            }
        }
    };
    // Called before any walk, as the run does, so the totals start from this run alone.
    decider->Begin();
    decider->WalkSource(keep);
    // The guard is read after the source walk; a non-empty refusal keeps the destination walk from
    // running, so nothing gets planned for deletion.
    const QString refused = decider->ReplicateGuard();
    if (guard)
        *guard = refused;
    // Only a replicate run walks the destination, because only it deletes files that have no
    // source counterpart.
    if (settings.copyType == ctReplicate && refused.isEmpty())
        decider->WalkDest(keep);
    return lines;
}
} // namespace

class tst_ut_decider : public QObject {
    Q_OBJECT
private slots:
    void planIsWhatTheRunDoes();
    void guardsWithoutWriting_data();
    void guardsWithoutWriting();
    void bigFolderDecidesLikeSmallOnes();
    void listingAheadKeepsPlansAndOrder();
};

void tst_ut_decider::planIsWhatTheRunDoes()
{
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    f.createFile(u"src/same.txt"_qs, "same", t);
    // Contents differ but size and time match, so the decider judges by size and time; the check
    // after the run shows "SAME" survives.
    f.createFile(u"dst/same.txt"_qs, "SAME", t);           // equal size and time: left alone
    f.createFile(u"src/bigger.txt"_qs, "longer now", t);
    f.createFile(u"dst/bigger.txt"_qs, "short", t);
    f.createFile(u"src/newer.txt"_qs, "abc", t);
    // Same size, but the destination is ten seconds older, so it is replaced.
    f.createFile(u"dst/newer.txt"_qs, "xyz", t.addSecs(-10));
    f.createFile(u"src/new.txt"_qs, "n", t);
    f.createFile(u"src/sub/deep/new2.txt"_qs, "n2", t);   // folders the run must make
    f.createFile(u"src/sub/s.txt"_qs, "s", t);
    f.createFile(u"dst/sub/s.txt"_qs, "s", t);
    // Does not match *.txt, so it appears in no action at all.
    f.createFile(u"src/skip.dat"_qs, "not matched", t);
    f.createFile(u"dst/orphan.txt"_qs, "o", t);
    f.createFile(u"dst/gone/orphan2.txt"_qs, "o2", t);
    // Outside the mask, so even a replicate run neither keeps nor deletes it: it is never listed.
    f.createFile(u"dst/keep.dat"_qs, "not matched", t);

    FakeHost host;
    TDataObject *e = host.AddEntry(f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.txt"_qs, ctReplicate);
    const TRunSettings settings = TRunSettings::Of(*e);

    const TreeSnapshot before(f.path());
    TDecider decider(settings);
    QCOMPARE(decider.SettingsRefusal(), QString());
    const PlanLines plan = Plan(settings, &decider);
    const TreeSnapshot afterPlan(f.path());
    // The planning pass alone must leave the tree byte for byte as it was.
    QVERIFY2(afterPlan == before, qPrintable(before.Diff(afterPlan)));

    QStringList actions = plan.actions;
    actions.sort();
    // Every destination file that has a source counterpart also gets a "keep" from the destination
    // walk, next to its "same" or "replace" from the source walk.
    QCOMPARE(actions, (QStringList{u"delete gone/orphan2.txt"_qs, u"delete orphan.txt"_qs,
                                   u"keep bigger.txt"_qs, u"keep newer.txt"_qs,
                                   u"keep same.txt"_qs, u"keep sub/s.txt"_qs, u"new new.txt"_qs,
                                   u"new sub/deep/new2.txt"_qs, u"replace bigger.txt"_qs,
                                   u"replace newer.txt"_qs, u"same same.txt"_qs,
                                   u"same sub/s.txt"_qs}));
    const TPlanTotals &totals = decider.Totals();
    QCOMPARE(totals.copyNew, 2);
    QCOMPARE(totals.replace, 2);
    QCOMPARE(totals.unchanged, 2);
    QCOMPARE(totals.deletes, 2);
    // Destination files matching *.txt: same, bigger, newer, sub/s, orphan and gone/orphan2.
    QCOMPARE(totals.destMatching, 6);
    // Bytes of what gets written: new.txt 1, new2.txt 2, bigger.txt's "longer now" 10, newer.txt's
    // "abc" 3, so 16.
    QCOMPARE(totals.bytesToCopy, qint64(1 + 2 + 10 + 3));

    // The run then copies, checks and deletes the same files, in the same order.
    TCopyPasses passes(e, &host);
    passes.Execute();
    // The filtered log must equal the plan line for line, which proves both the files and their
    // order.
    QCOMPARE(host.log.filter(u"Copying: "_qs), plan.copying);
    QCOMPARE(host.log.filter(u"Deleting: "_qs), plan.deleting);
    QCOMPARE(passes.Outcome().Copied, qint32(plan.written.size()));
    QCOMPARE(passes.Outcome().Deleted, totals.deletes);
    const TreeSnapshot after(f.path(u"dst"_qs), false);
    // Taken by value, so replace() below turns the copy into the matching source path without
    // touching plan.written.
    for (QString written : plan.written) {
        const QByteArray copy = TestFolders::read(written);
        QCOMPARE(copy, TestFolders::read(written.replace(f.path(u"dst/"_qs), f.path(u"src/"_qs))));
    }
    QVERIFY(!after.Has("orphan.txt") && !after.Has("gone/orphan2.txt"));
    QCOMPARE(TestFolders::read(f.path(u"dst/same.txt"_qs)), QByteArray("SAME"));
    // Its check pass checks what is there after the copies: the new files too.
    QCOMPARE(host.log.filter(u"Checking: "_qs).size(), plan.checking.size() + 2);
}

void tst_ut_decider::bigFolderDecidesLikeSmallOnes()
{
    // The destination's facts of a folder with many files are looked up on
    // another thread than the source's: each file must still meet its own
    // counterpart. Every case twice, in the big folder and alone in a folder
    // of its own.
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    const auto both = [&](const QString &name, const QByteArray &src, const QByteArray &dst,
                          const QDateTime &dstTime) {
        for (const QString &folder : {u"big/"_qs, u"alone_%1/"_qs.arg(name)}) {
            f.createFile(u"src/"_qs + folder + name, src, t);
            // A null dst means the file exists only in the source.
            if (!dst.isNull())
                f.createFile(u"dst/"_qs + folder + name, dst, dstTime);
        }
    };
    for (int i = 0; i < 4; ++i)
        both(u"same%1.txt"_qs.arg(i), "same", "SAME", t);
    both(u"grown.txt"_qs, "longer", "short", t);
    both(u"shrunk.txt"_qs, "s", "short", t);
    // Same size and content, but the destination is four seconds older: replaced.
    both(u"touched.txt"_qs, "abc", "abc", t.addSecs(-4));
    // The destination is one second newer, and the expected result treats that as unchanged.
    both(u"within2s.txt"_qs, "abc", "abc", t.addSecs(1));
    both(u"fresh1.txt"_qs, "n", QByteArray(), t);
    both(u"fresh2.txt"_qs, "n", QByteArray(), t);
    // A folder stands where the source has a file, so the file is planned as a replacement.
    for (const QString &folder : {u"big/"_qs, u"alone_isfolder.txt/"_qs}) {
        f.createFile(u"src/"_qs + folder + u"isfolder.txt"_qs, "f", t);
        f.createDir(u"dst/"_qs + folder + u"isfolder.txt"_qs);
    }

    FakeHost host;
    // A copy run walks only the source, so each name gets exactly one action.
    TDataObject *e = host.AddEntry(f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs, ctCopy);
    const TRunSettings settings = TRunSettings::Of(*e);
    TDecider decider(settings);
    const PlanLines plan = Plan(settings, &decider);

    QMap<QString, QString> big;
    QMap<QString, QString> alone;
    for (const QString &line : plan.actions) {
        const auto [action, path] = std::pair(line.section(u' ', 0, 0), line.section(u' ', 1));
        // The key drops the first folder, so "big/x" and "alone_x/x" both map to "x" and the two
        // maps can be compared directly.
        if (path.startsWith(u"big/"_qs))
            big.insert(path.section(u'/', 1), action);
        else
            alone.insert(path.section(u'/', 1), action);
    }
    const QMap<QString, QString> expected{
        {u"same0.txt"_qs, u"same"_qs},    {u"same1.txt"_qs, u"same"_qs},
        {u"same2.txt"_qs, u"same"_qs},    {u"same3.txt"_qs, u"same"_qs},
        {u"grown.txt"_qs, u"replace"_qs}, {u"shrunk.txt"_qs, u"replace"_qs},
        {u"touched.txt"_qs, u"replace"_qs}, {u"within2s.txt"_qs, u"same"_qs},
        {u"fresh1.txt"_qs, u"new"_qs},    {u"fresh2.txt"_qs, u"new"_qs},
        {u"isfolder.txt"_qs, u"replace"_qs}};
    QCOMPARE(big, expected);
    QCOMPARE(alone, expected);
    // Per folder: the four sameN files plus within2s.txt, in both the big folder and the lone
    // ones.
    QCOMPARE(decider.Totals().unchanged, 2 * 5);
    QCOMPARE(decider.Totals().copyNew, 2 * 2);
}

void tst_ut_decider::listingAheadKeepsPlansAndOrder()
{
    // Destination folders listed ahead, many at once (as on a share), finish
    // in any order and are bounded in number: the walks must still decide
    // every file alike and hand out the plans in walk order. More folders
    // than may be ahead at once, of all kinds: up to date, changed, missing
    // from the destination, only in the destination, a file where the
    // source has a folder.
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    for (int top = 0; top < 9; ++top) {
        for (int sub = 0; sub < 9; ++sub) {
            const QString folder = u"t%1/s%2/"_qs.arg(top).arg(sub);
            // Folders hold from 3 to 27 files, so small and larger folders mix and the walk hits
            // many destination folders.
            for (int i = 0; i < 3 + sub * 3; ++i) {
                const QString name = folder + u"f%1.txt"_qs.arg(i);
                f.createFile(u"src/"_qs + name, "same", t);
                if (top == 4)
                    continue;   // a whole branch the destination lacks
                // One file in five is older in the destination (replace), one in five is missing
                // (new), the rest match (same).
                if (i % 5 == 1)
                    f.createFile(u"dst/"_qs + name, "older", t.addSecs(-60));
                else if (i % 5 != 2)
                    f.createFile(u"dst/"_qs + name, "same", t);
            }
            // Subfolders 3 and 7 of each branch get a destination-only file to delete.
            if (sub % 4 == 3)
                f.createFile(u"dst/"_qs + folder + u"orphan.txt"_qs, "o", t);
        }
    }
    f.createFile(u"dst/only/in/dest.txt"_qs, "d", t);
    f.createFile(u"src/t1/s1/deep/x.txt"_qs, "x", t);
    // A file where the source has the folder "deep", the mismatch case from the listing.
    f.createFile(u"dst/t1/s1/deep"_qs, "a file, not a folder", t);

    FakeHost host;
    TDataObject *e = host.AddEntry(f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs, ctReplicate);
    const TRunSettings settings = TRunSettings::Of(*e);
    TDecider plain(settings);
    const PlanLines expected = Plan(settings, &plain);
    // 9 branches × (27 + 3 × 36) = 1215 source files, well over 700, so the plan covers more
    // folders than listing ahead may hold at once.
    QVERIFY(expected.actions.size() > 700);

    // A static switch: it is turned off again before any comparison, so a failing compare cannot
    // leave it on for later tests.
    TDecider::SetListAheadEverywhere(true);
    TDecider ahead(settings);
    const PlanLines got = Plan(settings, &ahead);
    TDecider::SetListAheadEverywhere(false);
    QCOMPARE(got.actions, expected.actions);
    QCOMPARE(got.copying, expected.copying);
    QCOMPARE(got.checking, expected.checking);
    const TPlanTotals &a = ahead.Totals();
    const TPlanTotals &b = plain.Totals();
    QCOMPARE(std::tuple(a.copyNew, a.replace, a.unchanged, a.deletes, a.destMatching, a.bytesToCopy),
             std::tuple(b.copyNew, b.replace, b.unchanged, b.deletes, b.destMatching, b.bytesToCopy));
    // Makes sure the fixture produces every kind of action, so the equal totals above compare
    // something real.
    QVERIFY(b.deletes > 0 && b.replace > 0 && b.copyNew > 0 && b.unchanged > 0);
}

void tst_ut_decider::guardsWithoutWriting_data()
{
    QTest::addColumn<QString>("source");   // "" = no source folder set
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("refusal");  // %1 = the fixture's folder
    QTest::addColumn<QString>("guard");
    // A missing source is refused by the settings check itself, before any walk.
    QTest::newRow("no source") << QString() << u"*.*"_qs << UiText::sNoSourceFolder << QString();
    QTest::newRow("mask climbs out") << u"src/"_qs << u"../*"_qs
                                     << UiText::sMaskLeavesFolder.arg(u"../*"_qs) << QString();
    // Settings pass; the refusal comes only from ReplicateGuard once the walk finds no readable
    // source. %1 is filled in with the fixture's folder below.
    QTest::newRow("missing source") << u"nosrc/"_qs << u"*.*"_qs << QString()
                                    << UiText::sSourceUnreadable.arg(u"%1nosrc/"_qs);
    QTest::newRow("empty source") << u"empty/"_qs << u"*.*"_qs << QString()
                                  << UiText::sSourceEmpty.arg(u"%1empty/"_qs);
    // Neither check refuses, and the destination walk runs.
    QTest::newRow("fine") << u"src/"_qs << u"*.*"_qs << QString() << QString();
}

void tst_ut_decider::guardsWithoutWriting()
{
    QFETCH(QString, source);
    QFETCH(QString, mask);
    QFETCH(QString, refusal);
    QFETCH(QString, guard);
    TestFolders f;
    f.createDir(u"empty"_qs);
    f.createFile(u"src/a.txt"_qs, "a");
    f.createFile(u"dst/b.txt"_qs, "b");
    const TreeSnapshot before(f.path());
    TRunSettings settings;
    // An empty column stands for a source that was never set, so a null string is passed rather
    // than the fixture root.
    settings.source = source.isEmpty() ? QString() : f.path(source);
    settings.dest = f.path(u"dst/"_qs);
    settings.mask = mask;
    settings.copyType = ctReplicate;
    TDecider decider(settings);
    QCOMPARE(decider.SettingsRefusal(), refusal);
    // A plan is made only when the settings are accepted, as a run would not start otherwise.
    if (refusal.isEmpty()) {
        QString found;
        Plan(settings, &decider, &found);
        QCOMPARE(found, guard.isEmpty() ? QString() : guard.arg(f.path()));
    }
    const TreeSnapshot after(f.path());
    // Whether refused early, refused by the guard or planned in full, no row may change the tree.
    QVERIFY2(after == before, qPrintable(before.Diff(after)));
}

QTEST_GUILESS_MAIN(tst_ut_decider)
#include "tst_ut_decider.moc"
