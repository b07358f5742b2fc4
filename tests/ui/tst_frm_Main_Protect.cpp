// Run protection in the real main window, offscreen, on real folders: the
// question before a mass deletion of a run started by hand (Yes deletes, No
// holds every deletion back and ends the run "Refused"), and Undo Last Run.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "DialogScript.h"
#include "DiskState.h"
#include "TEntryList.h"
#include "TEntryListModel.h"
#include "TreeSnapshot.h"
#include "frm_Main.h"
#include "ut_classes.h"

using namespace Qt::StringLiterals;

namespace {

// Parent folders are created first, so nested paths such as dest/sub/changed.txt can be written in
// one call.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// A file that cannot be opened reads as "<missing>", so it never matches expected content, not
// even an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Every test gets a fresh temporary folder through init and cleanup, including each data row, so a
// run never sees files left by an earlier one.
class tst_frm_Main_Protect : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString &relative) const { return FDir->filePath(relative); }

    // ClearAndSelect with Rows leaves exactly this row selected and current. The commands that run
    // or undo the selected entry act on that row.
    static void Select(TformMain &w, int row)
    {
        w.lvMain->selectionModel()->setCurrentIndex(w.FRows->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static QString Status(TformMain &w, int row) { return w.FRows->Text(row, ecStatus); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }
    void cleanup() { FDir.reset(); }

    void massDeletionAsksByHand_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    // The destination holds 21 files, only one of which is in the source. A replicate run would
    // delete 20 of 21, about 95%, which is above the 50% limit, so a run started by hand asks
    // first.
    void massDeletionAsksByHand()
    {
        QFETCH(bool, yes);
        const QString src = Path(u"src"_s), dest = Path(u"dest"_s);
        WriteFile(src + u"/kept.txt"_s, "kept");
        WriteFile(dest + u"/kept.txt"_s, "kept");
        for (int i = 0; i < 20; ++i)
            WriteFile(dest + u"/gone%1.txt"_s.arg(i), "gone");

        TDialogScript script;
        script.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        TformMain w;
        w.show();
        TDataObject *entry = w.AddEntryRow(src, dest, u"*.*"_s, true, skNone, 0, 0, QString(), QString(),
                                           ctReplicate);   // limit 50%
        Select(w, 0);
        w.ExecuteSelectedEntryNow1->trigger();
        // This polls until the worker has ended and the row shows a final status rather than an
        // empty one or "Running".
        QTRY_VERIFY(!entry->Running() && !Status(w, 0).isEmpty() && Status(w, 0) != u"Running"_s);

        QCOMPARE(script.unexpected, 0);
        QCOMPARE(script.messages.size(), 1);
        QCOMPARE(script.messages[0].icon, QMessageBox::Question);
        QVERIFY2(script.messages[0].text.startsWith(u"20 of 21 files in %1/ would be deleted"_s.arg(dest)),
                 qPrintable(script.messages[0].text));
        QCOMPARE(Status(w, 0), yes ? u"Done"_s : u"Refused"_s);
        // Yes leaves only kept.txt in the destination. No keeps all 21 files and the run ends
        // "Refused".
        QCOMPARE(QDir(dest).entryList(QDir::Files).size(), yes ? 1 : 21);
    }

    // A run started by hand whose destination lies on another disk than at
    // its last run asks first: Yes accepts the disk and runs, No writes
    // nothing and ends "Refused".
    void newDiskAsksByHand_data() { massDeletionAsksByHand_data(); }
    // The first run has no earlier disk to compare with, so it runs without asking. The value
    // stored under "DestDisk" for the destination is then replaced by "exFAT:1234-ABCD", which the
    // question quotes as the earlier disk.
    void newDiskAsksByHand()
    {
        QFETCH(bool, yes);
        const QString src = Path(u"src"_s), dest = Path(u"dest"_s);
        WriteFile(src + u"/first.txt"_s, "first");
        TDialogScript script;
        TformMain w;
        w.show();
        TDataObject *entry = w.AddEntryRow(src, dest, u"*.*"_s, true, skNone, 0, 0, QString(), QString(),
                                           ctReplicate);
        Select(w, 0);
        w.ExecuteSelectedEntryNow1->trigger();
        QTRY_VERIFY(!entry->Running() && Status(w, 0) == u"Done"_s);
        QVERIFY(PretendRememberedDisk(dest + u'/', u"DestDisk"_s, u"exFAT:1234-ABCD"_s));
        WriteFile(src + u"/second.txt"_s, "second");

        script.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        w.ExecuteSelectedEntryNow1->trigger();
        // The second run asks once, and only after the answer does it copy second.txt or refuse.
        QTRY_VERIFY(!entry->Running() && script.messages.size() == 1);
        QTRY_COMPARE(Status(w, 0), yes ? u"Done"_s : u"Refused"_s);
        QCOMPARE(script.unexpected, 0);
        QCOMPARE(script.messages[0].icon, QMessageBox::Question);
        QVERIFY2(script.messages[0].text.startsWith(u"%1/ lies on another disk than at the entry's last run "
                                                    "(exFAT:1234-ABCD then"_s.arg(dest)),
                 qPrintable(script.messages[0].text));
        QCOMPARE(QFile::exists(dest + u"/second.txt"_s), yes);
    }

    // Run, then Undo Last Run from the Tools menu: the destination is back as
    // it was; a second undo has nothing left and says so.
    void undoLastRunCommand()
    {
        // The replicate run will add new.txt, overwrite sub/changed.txt and delete deleted.txt.
        // The snapshot taken before the run is what the undo must bring back.
        const QString src = Path(u"src"_s), dest = Path(u"dest"_s);
        WriteFile(src + u"/new.txt"_s, "new");
        WriteFile(src + u"/sub/changed.txt"_s, "changed in the source");
        WriteFile(dest + u"/sub/changed.txt"_s, "as it was");
        WriteFile(dest + u"/deleted.txt"_s, "deleted by the run");
        const TreeSnapshot before(dest, false);

        TDialogScript script;
        TformMain w;
        w.show();
        TEntryProtection protection;
        // One version kept in a folder of its own gives the undo the overwritten and deleted files
        // to restore.
        protection.Versions = 1;
        protection.VersionsFolder = Path(u"versions"_s);
        TDataObject *entry = w.AddEntryRow(src, dest, u"*.*"_s, true, skNone, 0, 0, QString(), QString(),
                                           ctReplicate, protection);
        QVERIFY(!w.miUndoLastRun->isEnabled());   // nothing selected
        QVERIFY(w.miTools->actions().contains(w.miUndoLastRun));
        QVERIFY(w.pmList->actions().contains(w.miUndoLastRun));   // the list's context menu
        Select(w, 0);
        QVERIFY(w.miUndoLastRun->isEnabled());
        w.ExecuteSelectedEntryNow1->trigger();
        // The run cannot end until the event loop runs, so refreshing the command state now always
        // catches the entry while it is running.
        w.UpdateProtectionCommands();   // the run cannot end before the window's loop runs
        QVERIFY(!w.miUndoLastRun->isEnabled());   // while the entry runs
        QTRY_COMPARE(Status(w, 0), u"Done"_s);
        QTRY_VERIFY(!entry->Running());
        QTRY_VERIFY(w.miUndoLastRun->isEnabled());
        QCOMPARE(ReadAll(dest + u"/new.txt"_s), QByteArray("new"));

        w.miUndoLastRun->trigger();
        // On a mismatch, Diff describes what differs from the earlier snapshot.
        QVERIFY2(TreeSnapshot(dest, false) == before, qPrintable(TreeSnapshot(dest, false).Diff(before)));
        QCOMPARE(script.messages.size(), 0);
        // Nothing is left to undo a second time, so a message names the destination.
        w.miUndoLastRun->trigger();
        QCOMPARE(script.Texts(), QStringList({u"No run left to undo: %1/"_s.arg(dest)}));
        QCOMPARE(script.unexpected, 0);
    }
};

QTEST_MAIN(tst_frm_Main_Protect)
#include "tst_frm_Main_Protect.moc"
