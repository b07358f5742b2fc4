// Runs that start by themselves, through the real window offscreen: the
// editor's triggers page and the job list, the watching mark of the Schedule
// column, and a disk mounted while the program runs (root only).
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/mount.h>
#include <unistd.h>

#include "RunFixture.h"
#include "frm_EditFile.h"
#include "ut_mainThread.h"
#include "ut_sourceWatch.h"
#include "ut_triggerTexts.h"

using namespace Qt::StringLiterals;

namespace {

template <typename Script>
void OnEditor(TformMain &w, Script script)
{
    TformEditFile *f = EntryEditor(&w);
    // The script is queued on a zero-delay timer owned by the editor, so it runs only once control
    // reaches an event loop; that is why each OnEditor call comes before the AddEntry or EditEntry
    // call it drives.
    QTimer::singleShot(0, f, [f, script] {
        script(f);
        // A failing QVERIFY or QCOMPARE only returns from the script, which can leave the editor
        // open; rejecting it then lets the pending Add or Edit call return.
        if (f->isVisible())
            f->reject();
    });
}

void SelectRow(TformMain &w, int row)
{
    // Sets the current index and a whole-row selection together, replacing any earlier selection.
    w.lvMain->selectionModel()->setCurrentIndex(w.FRows->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString ScheduleTip(const TformMain &w, int row)
{
    // Reads the Schedule column's tooltip through the model; a cell with no tip gives an empty
    // string.
    return w.FRows->data(w.FRows->index(row, ecSchedule), Qt::ToolTipRole).toString();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Creates the parent folders first, so nested paths such as src/sub/new.txt can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check here returns only from WriteFile, not from the calling test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

class tst_frm_Main_Triggers : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every test starts from the same test timing and watch limit; cleanup sets both back to
        // 0, so one test's values never leak into the next.
        TTriggerThread::SetSecondMsForTests(50);
        TSourceWatch::SetWatchLimitForTests(0);
    }
    void cleanup()
    {
        TTriggerThread::SetSecondMsForTests(0);
        TSourceWatch::SetWatchLimitForTests(0);
    }

    // The triggers page: both options reach the entry, Edit shows and keeps
    // them, Add starts with both off, and they survive the job list.
    void editorAndJobList()
    {
        QTemporaryDir dir;
        TformMain w;
        w.edDef->setText(u"/backup"_s);
        OnEditor(w, [](TformEditFile *f) {
            QVERIFY(!f->cbRunOnConnect->isChecked() && !f->cbRunOnChange->isChecked());
            QVERIFY(!f->seRunOnChange->isEnabled());
            // The change count is limited to 2 through 3600.
            QCOMPARE(f->seRunOnChange->minimum(), 2);
            QCOMPARE(f->seRunOnChange->maximum(), 3600);
            QTest::keyClicks(f->edSrc, u"/src/a"_s);
            f->pcPages->setCurrentWidget(f->tsTriggers);
            f->cbRunOnConnect->click();
            f->cbRunOnChange->click();
            QVERIFY(f->seRunOnChange->isEnabled());
            f->seRunOnChange->setValue(30);
            f->btnOK->click();
        });
        w.AddEntry();
        TDataObject *entry = w.EntryAt(0);
        QVERIFY(entry->FRunOnConnect);
        QCOMPARE(entry->FRunOnChange, 30);

        SelectRow(w, 0);
        OnEditor(w, [](TformEditFile *f) {
            QVERIFY(f->cbRunOnConnect->isChecked() && f->cbRunOnChange->isChecked());
            QCOMPARE(f->seRunOnChange->value(), 30);
            f->cbRunOnChange->click();   // the count stays in the box, but is off
            f->btnOK->click();
        });
        w.EditEntry();
        QVERIFY(entry->FRunOnConnect);
        // Unticking run-on-change stores 0 even though the box still shows 30, so 0 is how the
        // entry says the option is off; run-on-connect is untouched and stays on.
        QCOMPARE(entry->FRunOnChange, 0);

        // Row 0 is still selected with run-on-connect on, yet Add shows both boxes off.
        OnEditor(w, [](TformEditFile *f) {
            QVERIFY(!f->cbRunOnConnect->isChecked() && !f->cbRunOnChange->isChecked());
            QTest::keyClicks(f->edSrc, u"/src/b"_s);
            f->pcPages->setCurrentWidget(f->tsTriggers);
            f->cbRunOnChange->click();
            f->btnOK->click();
        });
        w.AddEntry();
        // Ticking run-on-change without touching the count stores the editor's default count.
        QCOMPARE(w.EntryAt(1)->FRunOnChange, TformEditFile::kRunOnChangeDefault);
        QVERIFY(!w.EntryAt(1)->FRunOnConnect);

        const QString path = dir.filePath(u"list.vnt"_s);
        w.SaveJobList(path);
        // A second window loads the saved list, so both the off value 0 and the default count must
        // survive the save and load.
        TformMain fresh;
        fresh.LoadJobList(path);
        QCOMPARE(fresh.EntryCount(), 2);
        QVERIFY(fresh.EntryAt(0)->FRunOnConnect);
        QCOMPARE(fresh.EntryAt(0)->FRunOnChange, 0);
        QVERIFY(!fresh.EntryAt(1)->FRunOnConnect);
        QCOMPARE(fresh.EntryAt(1)->FRunOnChange, TformEditFile::kRunOnChangeDefault);
    }

    // A watched source: the row says "watching", a change runs the entry; a
    // source over the watch limit says why not, in the log and in the row.
    void windowWatchesSources()
    {
        QTemporaryDir dir;
        QVERIFY(MakeSourceTree(dir.path(), 4));
        // Gives the big source three nested folders (big, big/a, big/a/b), against the limit of 2
        // set below.
        QDir().mkpath(dir.filePath(u"big/a/b"_s));
        TformMain w;
        w.show();
        // Clicking, unlike setChecked, also emits clicked for any handler tied to that signal.
        if (w.cbSuspend->isChecked())
            w.cbSuspend->click();
        TDataObject *watched = w.AddEntryRow(dir.filePath(u"src"_s), dir.filePath(u"dst"_s), u"*.*"_s, true,
                                             skNone, 0, 0, QString(), QString(), ctCopy);
        // Run-on-connect off and a change count of 2, the lowest the editor allows.
        watched->SetTriggers(false, 2);
        QTRY_COMPARE(ScheduleTip(w, 0), TriggerText::sWatchingTip);
        // The watching state shows only in the tooltip; the cell text stays unchanged.
        QCOMPARE(w.FRows->Text(0, ecSchedule), u"No Schedule"_s);

        WriteFile(dir.filePath(u"src/sub/new.txt"_s), "new");
        QTRY_COMPARE(LogLinesWith(w, TriggerText::sStartedOnChange.arg(watched->FSource)), 1);
        QTRY_COMPARE(LogLinesWith(w, u"Run ended (Done): "_s), 1);
        // The new file arrives in the destination under the same sub path.
        QVERIFY(QFile::exists(dir.filePath(u"dst/sub/new.txt"_s)));

        TSourceWatch::SetWatchLimitForTests(2);
        TDataObject *tooBig = w.AddEntryRow(dir.filePath(u"big"_s), dir.filePath(u"dst2"_s), u"*.*"_s, true,
                                            skNone, 0, 0, QString(), QString(), ctCopy);
        tooBig->SetTriggers(false, 2);
        const QString why = TriggerText::sWatchLimit.arg(2);
        QTRY_COMPARE(ScheduleTip(w, 1), TriggerText::sNotWatchingTip.arg(why));
        // Checked without waiting: the log line is expected to exist by the time the row's tip has
        // appeared.
        QCOMPARE(LogLinesWith(w, TriggerText::sNotWatching.arg(tooBig->FSource, why)), 1);
        // Switched off: the mark goes.
        tooBig->SetTriggers(false, 0);
        // A change count of 0 switches watching off, and the tooltip becomes empty.
        QTRY_COMPARE(ScheduleTip(w, 1), QString());
    }

    // A disk mounted while the program runs: the entry that runs on
    // connection, read from its job list, starts within about a second.
    void diskConnectedWhileWindowRuns()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir dir;
        QVERIFY(MakeSourceTree(dir.path(), 4));
        const QString staging = dir.filePath(u"staging"_s);
        const QString point = dir.filePath(u"media/usb"_s);
        QDir().mkpath(staging);
        QDir().mkpath(point);
        // An 8 MB tmpfs on the staging folder becomes the disk that is later bound onto the mount
        // point.
        QVERIFY(::mount("tmpfs", QFile::encodeName(staging).constData(), "tmpfs", 0, "size=8m") == 0);
        QList<QByteArray> mounted{QFile::encodeName(staging)};
        // Unmounts in reverse order, so the bind on the mount point goes before the staging tmpfs;
        // MNT_DETACH lets a mount that is still busy be detached anyway.
        const auto unmount = qScopeGuard([&mounted] {
            for (auto it = mounted.crbegin(); it != mounted.crend(); ++it)
                ::umount2(it->constData(), MNT_DETACH);
        });
        // Backup is created inside staging before the bind, so it appears as point/Backup once the
        // disk is mounted.
        QDir().mkpath(staging + u"/Backup"_s);

        const QString list = dir.filePath(u"list.vnt"_s);
        WriteFile(list, "[0]\r\nSrc=" + QFile::encodeName(dir.filePath(u"src"_s)) + "\r\nDest="
                            + QFile::encodeName(point) + "/Backup\r\nCopyType=2\r\nRunOnConnect=1\r\n");
        TformMain w;
        w.show();
        w.LoadJobList(list);
        if (w.cbSuspend->isChecked())
            w.cbSuspend->click();
        TDataObject *entry = w.EntryAt(0);
        QVERIFY(entry->FRunOnConnect);
        // Mounting before the scheduler is watching mounts could let the new disk go unnoticed, so
        // the test waits for this first.
        QTRY_VERIFY(w.FScheduler->Triggers() && w.FScheduler->Triggers()->WatchingMounts());

        // Binding staging onto the mount point makes the disk appear while the window runs.
        QVERIFY(::mount(QFile::encodeName(staging).constData(), QFile::encodeName(point).constData(), nullptr,
                        MS_BIND, nullptr)
                == 0);
        // Recorded after staging, so the guard unmounts this bind first.
        mounted << QFile::encodeName(point);
        // Allows 1500 ms, a margin over the expected start of about a second.
        QTRY_COMPARE_WITH_TIMEOUT(LogLinesWith(w, TriggerText::sStartedOnConnect.arg(entry->FSource, entry->FDest)),
                                  1, 1500);
        QTRY_COMPARE(LogLinesWith(w, u"Run ended (Done): "_s), 1);
        QCOMPARE(CompareTrees(dir.filePath(u"src"_s), point + u"/Backup"_s).mismatches, 0);
        QCOMPARE(CompareTrees(dir.filePath(u"src"_s), point + u"/Backup"_s).files.size(), 4);
    }
};

// The class is declared in this .cpp, so its moc output has to be included here.
QTEST_MAIN(tst_frm_Main_Triggers)
#include "tst_frm_Main_Triggers.moc"
