// The Preview window driven through the main window on real folders: its
// commands, the counts and list of a real preview, the kind filter and
// sorting, Run starting the entry, and Cancel on a preview held mid-walk
// while the window goes on answering.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "../engine/TreeSnapshot.h"
#include "RunFixture.h"
#include "frm_Main.h"
#include "frm_Preview.h"
#include "ut_classes.h"
#include "TEntryListModel.h"

using namespace Qt::StringLiterals;

namespace {
void Write(const QString &path, const QByteArray &data, const QDateTime &time)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
    // The data is flushed before the time is set, so that nothing still buffered can be written at
    // close and change the modification time again.
    file.flush();
    file.setFileTime(time, QFileDevice::FileModificationTime);
}

// The column `column` of every row the window shows, top to bottom.
QStringList Shown(const TformPreview &p, int column)
{
    QStringList texts;
    // Reads through the view's own model, so rows come in the order and number left by the kind
    // filter and the sorting, not as the preview found them.
    const QAbstractItemModel *model = p.lvPreview->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}
} // namespace

class tst_frm_Preview : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void previewListsAndRunRuns()
    {
        const QString src = FDir.filePath(u"kinds/src"_s), dst = FDir.filePath(u"kinds/dst"_s);
        // One fixed time keeps the time columns exactly comparable; only the older copy of
        // changed.txt differs, by one day.
        const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 10));
        Write(src + u"/new.txt"_s, "new", t);
        Write(src + u"/sub/new2.txt"_s, "new two", t);
        Write(src + u"/changed.txt"_s, "changed, longer", t);
        Write(dst + u"/changed.txt"_s, "old", t.addDays(-1));
        Write(src + u"/same.txt"_s, "same", t);
        Write(dst + u"/same.txt"_s, "same", t);
        // The tree yields one action of each kind: new.txt and sub/new2.txt are missing at the
        // destination, changed.txt differs, gone.txt exists only there, and same.txt matches on
        // both sides.
        Write(dst + u"/gone.txt"_s, "gone", t);

        TformMain w;
        w.show();
        // The command is in the menu, on the toolbar and in the list's context menu.
        QVERIFY(w.miTools->actions().contains(w.miPreview));
        QVERIFY(w.tbMain->actions().contains(w.tbPreview));
        QVERIFY(w.pmList->actions().contains(w.miPreview));
        QCOMPARE(w.miPreview->shortcut(), QKeySequence(u"Ctrl+Shift+R"_s));
        QCOMPARE(w.lvMain->contextMenuPolicy(), Qt::CustomContextMenu);

        TDataObject *entry = w.AddEntryRow(src, dst, u"*.*"_s, false, skNone, 0, 0, QString(), QString(), ctReplicate);
        w.lvMain->setCurrentIndex(w.FRows->index(0, 0));
        // Snapshots taken before and after the preview show that working it out changes nothing on
        // disk.
        const TreeSnapshot before(FDir.filePath(u"kinds"_s));
        w.tbPreview->trigger();
        QPointer<TformPreview> p = w.findChild<TformPreview *>(u"formPreview"_s);
        QVERIFY(p);
        QTRY_VERIFY(!p->Busy() && p->btnRun->isEnabled());
        const TreeSnapshot after(FDir.filePath(u"kinds"_s));
        QVERIFY2(after == before, qPrintable(before.Diff(after)));

        // The figures are 2 new = 3 + 7 bytes, 1 replacement counted at its 15-byte source, and 1
        // deletion of the 4-byte gone.txt; same.txt adds nothing.
        QCOMPARE(p->lblTotals->text(), u"2 new (10 bytes), 1 to replace (15 bytes), 1 to delete (4 bytes)"_s);
        QVERIFY(p->lblRefusal->isHidden());
        QCOMPARE(Shown(*p, TformPreview::pcAction).size(), 4);
        // The replacement shows both sides.
        const int changed = int(Shown(*p, TformPreview::pcDest).indexOf(dst + u"/changed.txt"_s));
        QVERIFY(changed >= 0);
        const QAbstractItemModel *model = p->lvPreview->model();
        QCOMPARE(model->index(changed, TformPreview::pcSourceSize).data().toLongLong(), 15);
        QCOMPARE(model->index(changed, TformPreview::pcDestSize).data().toLongLong(), 3);
        QCOMPARE(model->index(changed, TformPreview::pcSourceTime).data().toDateTime(), t);
        QCOMPARE(model->index(changed, TformPreview::pcDestTime).data().toDateTime(), t.addDays(-1));

        // Filter by kind.
        const struct { const char *kind; QStringList dests; } kinds[] = {
            {"New", {dst + u"/new.txt"_s, dst + u"/sub/new2.txt"_s}},
            {"Replace", {dst + u"/changed.txt"_s}},
            {"Delete", {dst + u"/gone.txt"_s}},
        };
        for (const auto &kind : kinds) {
            p->cbKind->setCurrentText(QString::fromLatin1(kind.kind));
            QStringList dests = Shown(*p, TformPreview::pcDest);
            dests.sort();
            QCOMPARE(dests, kind.dests);
            // Within one kind every row has the same action, so removeDuplicates drops all but
            // one: for New, 2 rows give 1 removed.
            QCOMPARE(Shown(*p, TformPreview::pcAction).removeDuplicates(), kind.dests.size() - 1);
        }
        p->cbKind->setCurrentText(u"All"_s);
        // Sorting by a column.
        p->lvPreview->sortByColumn(TformPreview::pcDest, Qt::DescendingOrder);
        QCOMPARE(Shown(*p, TformPreview::pcDest),
                 (QStringList{dst + u"/sub/new2.txt"_s, dst + u"/new.txt"_s, dst + u"/gone.txt"_s,
                              dst + u"/changed.txt"_s}));
        p->lvPreview->sortByColumn(TformPreview::pcSourceSize, Qt::AscendingOrder);
        // By number, not by text; the deletion has no source size.
        QStringList sizes = Shown(*p, TformPreview::pcSourceSize);
        sizes.removeAll(QString());
        QCOMPARE(sizes, (QStringList{u"3"_s, u"7"_s, u"15"_s}));

        // Run starts that entry; the window goes.
        QTest::mouseClick(p->btnRun, Qt::LeftButton);
        // The QPointer turns null once the window is deleted, which is how its going is seen.
        QTRY_VERIFY(p.isNull());
        QTRY_COMPARE(w.FRows->Text(0, ecStatus), u"Done"_s);
        QTRY_VERIFY(!entry->Running());
        const TTreeCompare copy = CompareTrees(src, dst);
        // Under replicate the run removes gone.txt and keeps same.txt, so four files remain, all
        // equal to their sources.
        QCOMPARE(copy.files, (QStringList{u"changed.txt"_s, u"new.txt"_s, u"same.txt"_s, u"sub/new2.txt"_s}));
        QCOMPARE(copy.mismatches, 0);
    }

    void cancelStopsAPreviewUnderWay()
    {
        const QString root = FDir.filePath(u"large"_s);
        QVERIFY(MakeSourceTree(root, 400));
        TformMain w;
        w.show();
        TDataObject *entry = w.AddEntryRow(root + u"/src"_s, root + u"/dst"_s, u"*.*"_s, false, skNone, 0, 0,
                                           QString(), QString(), ctReplicate);
        // The window is built directly instead of through the command, so that Start can be given
        // a hook into the walk.
        auto *p = new TformPreview(&w, entry);
        p->show();
        // The worker is held when it comes to the second folder.
        QSemaphore held, go;
        std::atomic<int> listings{0};
        // The hook counts folder listings with an atomic; on the second one it reports the hold
        // and waits on `go`, stopping the walk at a known point.
        p->Start([&] {
            if (++listings == 2) {
                held.release();
                go.acquire();
            }
        });
        // One available `held` permit means the worker has reached the hold and is waiting.
        QTRY_VERIFY(held.available() == 1);
        // The window answers while the worker walks: it shows how far it got.
        QTRY_VERIFY(p->lblProgress->text().endsWith(u"files looked at"_s));
        QVERIFY(p->Busy() && !p->btnRun->isEnabled());
        // Cancel is clicked while the worker is still held, and only then released, so the walk
        // sees the cancellation as soon as it goes on.
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
        go.release();
        QTRY_VERIFY(!p->Busy());
        QVERIFY(p->Result().cancelled);
        // Stopped early, the walk has counted fewer new files than the tree holds.
        QVERIFY(p->Result().copyNew.count < 400);
        QVERIFY(p->lblProgress->text().startsWith(u"Cancelled"_s));
        // A preview, even a cancelled one, leaves the destination folder uncreated.
        QVERIFY(!QFileInfo::exists(root + u"/dst"_s));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    }
};

QTEST_MAIN(tst_frm_Preview)
#include "tst_frm_Preview.moc"
