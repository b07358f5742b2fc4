// Closing the main window: what is still running once the close rules have
// let it go.
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "frm_Main.h"
#include "OleDateTime.h"
#include "TEntryList.h"
#include "ut_classes.h"

using namespace Qt::StringLiterals;

class tst_frm_Main_Close : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A close that passes the close rules ends the scheduler before it
    // abandons the runs, as Exit does: an entry that falls due afterwards is
    // never started, and no run outlives the close.
    void closeStopsTheSchedulerFirst()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(u"src"_s)));
        QFile file(dir.filePath(u"src/f.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();

        TformMain w;
        w.show();
        if (w.cbSuspend->isChecked())
            w.cbSuspend->click(); // schedules on
        QVERIFY(!w.FSchedulesDisabled.load());
        TDataObject *entry = w.AddEntryRow(dir.filePath(u"src"_s), dir.filePath(u"dst"_s), u"*.*"_s, false, skDaily,
                                           0.5, 0, QString(), QString(), ctCopy);
        w.FModified = false;
        auto *scheduler = w.findChild<QThread *>(u"FScheduler"_s);
        QVERIFY(scheduler && scheduler->isRunning());

        QVERIFY(w.close());
        QVERIFY(scheduler->isFinished());
        QCOMPARE(w.RunningCount(), 0);

        // Due and ticked after the close: nobody is left to start it.
        entry->FNextRun = CurrentOle() - 1.0 / 1440;
        w.EntryList().SetChecked(0, true);
        QCoreApplication::processEvents();
        QVERIFY(!entry->Running());
        QCOMPARE(w.RunningCount(), 0);
        QVERIFY(!QFile::exists(dir.filePath(u"dst/f.txt"_s)));
    }
};

QTEST_MAIN(tst_frm_Main_Close)
#include "tst_frm_Main_Close.moc"
