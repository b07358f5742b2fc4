// The preview: it lists exactly what a run made right after it does, in the
// run's order, under the run's guards, and writes nothing at all.
#include <QTest>
#include "FakeHost.h"
#include "TestFolders.h"
#include "TreeSnapshot.h"
#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_General.h"
#include "ut_preview.h"

namespace {
// A tree with every kind of action, below "src" and "dst".
void EveryKind(const TestFolders &f)
{
    // Every file gets the same time t unless shifted, so size and time alone decide. same.txt
    // differs only in content and is unchanged, bigger.txt differs in size, and newer.txt's
    // destination is 10 s older, so both are replaced. gone, orphan and orphan2 exist only in dst
    // and are deleted.
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    f.createFile(u"src/same.txt"_qs, "same", t);
    f.createFile(u"dst/same.txt"_qs, "SAME", t);
    f.createFile(u"src/bigger.txt"_qs, "longer now", t);
    f.createFile(u"dst/bigger.txt"_qs, "short", t);
    f.createFile(u"src/newer.txt"_qs, "abc", t);
    f.createFile(u"dst/newer.txt"_qs, "xyz", t.addSecs(-10));
    f.createFile(u"src/new.txt"_qs, "n", t);
    f.createFile(u"src/sub/deep/new2.txt"_qs, "n2", t);
    f.createFile(u"src/sub/s.txt"_qs, "s", t);
    f.createFile(u"dst/sub/s.txt"_qs, "s", t);
    f.createFile(u"dst/sub/gone.txt"_qs, "gone!", t);
    f.createFile(u"dst/orphan.txt"_qs, "o", t);
    f.createFile(u"dst/old/orphan2.txt"_qs, "o2", t);
    // The source new.txt is left readable by its owner only, and the test still expects it to be
    // listed and copied.
    QVERIFY(QFile::setPermissions(f.path(u"src/new.txt"_qs), QFile::ReadOwner));
}

// Collects the destinations of one action kind in listed order, so the deletion log can be checked
// against that order.
QStringList Dests(const TPreviewResult &result, TFileAction kind)
{
    QStringList dests;
    for (const TPreviewAction &action : result.actions)
        if (action.action == kind)
            dests << action.dest;
    return dests;
}
} // namespace

namespace {
// A run's settings for the folders and copy type given, the rest as an entry
// made in code has them.
TRunSettings RunSettings(const QString &source, const QString &dest, const QString &mask,
                         quint8 copyType)
{
    // Fields not set here keep their default-constructed values.
    TRunSettings settings;
    settings.source = source;
    settings.dest = dest;
    settings.mask = mask;
    settings.copyType = copyType;
    return settings;
}
} // namespace

class tst_ut_preview : public QObject {
    Q_OBJECT
private slots:
    void previewThenRunDoesTheSame();
    void refusalsAndNothingWritten_data();
    void refusalsAndNothingWritten();
    void stopEndsTheWalks();
};

void tst_ut_preview::previewThenRunDoesTheSame()
{
    TestFolders f;
    EveryKind(f);
    FakeHost host;
    // The source and destination carry trailing slashes, as the expected paths built from d
    // assume.
    TDataObject *e = host.AddEntry(f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs, ctReplicate);

    // Two snapshots are taken: the whole tree to prove the preview wrote nothing, and dst alone
    // for later comparison with what the run changed.
    const TreeSnapshot before(f.path());
    const TreeSnapshot destBefore(f.path(u"dst"_qs));
    TPreview preview(TRunSettings::Of(*e));
    preview.Execute();
    const TreeSnapshot afterPreview(f.path());
    QVERIFY2(afterPreview == before, qPrintable(before.Diff(afterPreview)));

    const TPreviewResult &r = preview.Result();
    QCOMPARE(r.refusal, QString());
    QVERIFY(!r.cancelled);
    const QString d = f.path(u"dst/"_qs);
    // Deletions come last, after every copy.
    const qsizetype firstDelete = r.actions.size() - r.deletes.count;
    for (qsizetype i = 0; i < r.actions.size(); ++i)
        QCOMPARE(r.actions[i].action == faDelete, i >= firstDelete);
    QStringList news = Dests(r, faCopyNew), replaces = Dests(r, faReplace), deletes = Dests(r, faDelete);
    QCOMPARE(QSet<QString>(news.begin(), news.end()),
             (QSet<QString>{d + u"new.txt"_qs, d + u"sub/deep/new2.txt"_qs}));
    QCOMPARE(QSet<QString>(replaces.begin(), replaces.end()),
             (QSet<QString>{d + u"bigger.txt"_qs, d + u"newer.txt"_qs}));
    QCOMPARE(r.copyNew.count, 2);
    // The counted bytes are source sizes: "n" + "n2" for new copies, and "longer now" + "abc" for
    // replacements. Deleted bytes are destination sizes: "gone!", "o" and "o2".
    QCOMPARE(r.copyNew.bytes, qint64(1 + 2));
    QCOMPARE(r.replace.count, 2);
    QCOMPARE(r.replace.bytes, qint64(10 + 3));
    QCOMPARE(r.deletes.count, 3);
    QCOMPARE(r.deletes.bytes, qint64(5 + 1 + 2));
    // same.txt and sub/s.txt match in size and time.
    QCOMPARE(r.unchanged, 2);
    for (const TPreviewAction &a : r.actions) {
        if (a.action != faReplace)
            continue;
        // Both sides' facts, as they are on the disk.
        QCOMPARE(a.sourceFacts.openedSize, std::optional<qint64>(QFileInfo(a.source).size()));
        QCOMPARE(a.destFacts.openedSize, std::optional<qint64>(QFileInfo(a.dest).size()));
        QVERIFY(a.sourceFacts.dosTime && a.destFacts.dosTime);
        if (a.dest.endsWith(u"newer.txt"_qs))
            QVERIFY(*a.sourceFacts.dosTime > *a.destFacts.dosTime);
    }

    // The run: what changed in the destination is what was listed, and its
    // copies and deletions come in the listed order.
    TCopyPasses passes(e, &host);
    passes.Execute();
    QCOMPARE(passes.Outcome().Refused, QString());
    QCOMPARE(passes.Outcome().Failed, 0);
    const TreeSnapshot destAfter(f.path(u"dst"_qs), false);
    QStringList written, removed;
    // A file counts as written when its data or mtime changed, and as removed when it is gone.
    // Folders are ignored.
    for (auto it = destBefore.Items().cbegin(); it != destBefore.Items().cend(); ++it) {
        if (it->kind != 'f')
            continue;
        if (!destAfter.Has(it.key()))
            removed << d + QString::fromUtf8(it.key());
        else if (!(destAfter.Items()[it.key()].data == it->data && destAfter.Items()[it.key()].mtimeNs == it->mtimeNs))
            written << d + QString::fromUtf8(it.key());
    }
    for (auto it = destAfter.Items().cbegin(); it != destAfter.Items().cend(); ++it)
        if (it->kind == 'f' && !destBefore.Has(it.key()))
            written << d + QString::fromUtf8(it.key());
    QStringList copied;
    // Each "Copying:" log line is matched to a listed action by its exact formatted text. This
    // keeps copied in log order, so the comparison with listedCopies checks order as well as
    // membership.
    for (const QString &line : host.log.filter(u"Copying: "_qs))
        for (const TPreviewAction &a : r.actions)
            if (a.action != faDelete && line == UiText::sCopyingLog.arg(a.source, a.dest))
                copied << a.dest;
    QStringList expectedDeleting;
    for (const QString &dest : deletes)
        expectedDeleting << UiText::sDeletingLog.arg(dest);
    // Deletion lines must appear exactly in the preview's listed order.
    QCOMPARE(host.log.filter(u"Deleting: "_qs), expectedDeleting);
    QStringList listedCopies;
    for (const TPreviewAction &a : r.actions)
        if (a.action != faDelete)
            listedCopies << a.dest;
    QCOMPARE(copied, listedCopies);
    // Both lists are sorted because the snapshot walks dst in its own key order, not in run order.
    written.sort();
    listedCopies.sort();
    QCOMPARE(written, listedCopies);
    removed.sort();
    deletes.sort();
    QCOMPARE(removed, deletes);
}

void tst_ut_preview::refusalsAndNothingWritten_data()
{
    // An empty source string makes the test pass a null QString instead of a path under the
    // fixture.
    QTest::addColumn<QString>("source");   // "" = none set
    QTest::addColumn<QString>("dest");
    QTest::addColumn<int>("copyType");
    // Rows whose refusal contains %1 get the fixture folder filled in by the test. Other rows are
    // compared as given.
    QTest::addColumn<QString>("refusal");  // %1 = the fixture's folder
    QTest::addColumn<int>("actions");
    QTest::newRow("empty source, replicate") << u"empty/"_qs << u"dst/"_qs << int(ctReplicate)
                                             << UiText::sSourceEmpty.arg(u"%1empty/"_qs) << 0;
    QTest::newRow("missing source, replicate") << u"nosrc/"_qs << u"dst/"_qs << int(ctReplicate)
                                               << UiText::sSourceUnreadable.arg(u"%1nosrc/"_qs) << 0;
    QTest::newRow("no source") << QString() << u"dst/"_qs << int(ctReplicate) << UiText::sNoSourceFolder << 0;
    QTest::newRow("nothing to do") << u"src/"_qs << u"dst/"_qs << int(ctNothing) << QString() << 0;
    // ctCopy lists the 2 new and 2 replaced files but no deletions, so 4 actions.
    QTest::newRow("copy keeps extra files") << u"src/"_qs << u"dst/"_qs << int(ctCopy) << QString() << 4;
    // A destination that is not there yet is not made by a preview.
    QTest::newRow("new destination") << u"src/"_qs << u"fresh/dst/"_qs << int(ctReplicate) << QString() << 6;
}

void tst_ut_preview::refusalsAndNothingWritten()
{
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(int, copyType);
    QFETCH(QString, refusal);
    QFETCH(int, actions);
    TestFolders f;
    EveryKind(f);
    // The "empty" folder is made here for the empty-source row. It is created before the snapshot,
    // so it counts as part of the unchanged tree.
    f.createDir(u"empty"_qs);
    const TreeSnapshot before(f.path());
    TPreview preview(RunSettings(source.isEmpty() ? QString() : f.path(source), f.path(dest), u"*.*"_qs,
                                 quint8(copyType)));
    preview.Execute();
    // arg is applied only when the text carries %1. Otherwise arg would change an unrelated text
    // and emit a warning.
    QCOMPARE(preview.Result().refusal, refusal.contains(u"%1"_qs) ? refusal.arg(f.path()) : refusal);
    QCOMPARE(preview.Result().actions.size(), actions);
    const TreeSnapshot after(f.path());
    QVERIFY2(after == before, qPrintable(before.Diff(after)));
}

void tst_ut_preview::stopEndsTheWalks()
{
    TestFolders f;
    EveryKind(f);
    // The settings are built in code, with no FakeHost entry behind them.
    TPreview preview(RunSettings(f.path(u"src/"_qs), f.path(u"dst/"_qs), u"*.*"_qs, ctReplicate));
    // A stop arriving while the walk is under way (as from the window's Cancel).
    int listings = 0;
    // The gate runs once per listing. On the second call it asks the preview to stop, so the walk
    // ends part-way.
    preview.SetGate([&] {
        if (++listings == 2)
            preview.RequestStop();
    });
    preview.Execute();
    QVERIFY(preview.Result().cancelled);
    // No deletion is ever listed from a walk that did not finish.
    QCOMPARE(preview.Result().deletes.count, 0);
    // Fewer than the 4 copy actions are listed because the stop lands before the walk finishes.
    QVERIFY(preview.Result().actions.size() < 4);
    // Something was still looked at before the stop, so the preview did start its walk.
    QVERIFY(preview.Looked() > 0);
}

QTEST_GUILESS_MAIN(tst_ut_preview)
#include "tst_ut_preview.moc"
