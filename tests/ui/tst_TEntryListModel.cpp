// Tests of the rows lvMain shows: texts made from what the entries report,
// check marks that are the entries' active flags, row images, captions and
// widths, and rows that stay in step with the engine's list.
#include <QSignalSpy>
#include <QTest>
#include "LocaleFormats.h"
#include "TEntryList.h"
#include "TEntryListModel.h"
#include "VantorHost.h"
#include "ut_General.h"
#include "ut_classes.h"

using namespace Qt::StringLiterals;

namespace {
// Passes what the entries report to the model, as the main window does.
class ModelHost : public TVantorHost {
public:
    // Registering this host with the list is what lets the entries' reports reach the four Entry…
    // overrides below, and through them the model.
    ModelHost() { list.SetHost(this); }
    void AddLog(const QString &) override {}
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    // Each report is passed straight on to the matching Show… method of the model, so the rows
    // change only through these four calls.
    void EntryStatusChanged(const TDataObject &e, const QString &s) override { rows.ShowStatus(e, s); }
    void EntryProcessedChanged(const TDataObject &e, int n) override { rows.ShowProcessed(e, n); }
    void EntryRefreshed(const TDataObject &e, const TEntryFacts &f) override { rows.ShowFacts(e, f); }
    void EntryRunningChanged(const TDataObject &e, bool r) override { rows.ShowRunning(e, r); }

    TEntryList list;
    // Declared after list because it is built from it, and members are built in declaration order;
    // swapping the two would hand the model a list that is not yet built.
    TEntryListModel rows{list};
};

QDateTime At(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
} // namespace

class tst_TEntryListModel : public QObject {
    Q_OBJECT
private slots:
    // Replaces the fixed clock that a test set with an empty source, so a fixed time never carries
    // over into the next test.
    void cleanup() { SetCurrentDateTimeSource({}); }
    void rowsShowWhatEntriesReport();
    void checkMarksImagesAndCaptions();
};

void tst_TEntryListModel::rowsShowWhatEntriesReport()
{
    // A fixed "now" of 16 May 2024 09:00 makes the computed Next Copy the same on every run.
    SetCurrentDateTimeSource([] { return At(2024, 5, 16, 9); });
    ModelHost host;
    TEntryListModel &rows = host.rows;
    TDataObject *first = host.list.AddRow();
    TDataObject *entry = host.list.AddRow();
    // Each AddRow adds one model row at once, before any field of the entry is set.
    QCOMPARE(rows.rowCount(), 2);
    entry->FSource = u"/data/"_s;
    entry->FDest = u"/backup/data/"_s;
    entry->FSchedule = skMonthly;
    // Monthly on day 15 at 10:00: the day is the whole part and the hour is the fraction, 10/24 of
    // a day.
    entry->FScheduleTime = 15 + 10.0 / 24;
    entry->FLastRun = OleFromDateTime(At(2024, 5, 3, 12));
    // From the last run on 3 May and now on 16 May, 15 May 10:00 is already past, so the next run
    // lands on 15 Jun 10:00, as the last expected text shows.
    entry->CalcNextRun();
    // Sends the entry's facts through EntryRefreshed to ShowFacts, which fills the source,
    // destination, schedule and date columns.
    entry->RefreshRow();
    entry->SetStatus(EngineText::sCopyingStatus);
    entry->SetProcessed(42);
    const QStringList expected{u"/data/"_s, u"/backup/data/"_s, u"Copying.."_s, u"42"_s,
                               u"Monthly every 15 at 10:00:00"_s, u"3 May 2024 12:00:00"_s,
                               u"15 Jun 2024 10:00:00"_s};
    // The expected texts are in column order, so c is both the column and the index into expected.
    for (int c = 0; c < ecColumnCount; ++c)
        QCOMPARE(rows.data(rows.index(1, c)).toString(), expected[c]);
    QCOMPARE(rows.Text(0, ecSource), QString());   // the other row is untouched

    // Rows keep their texts when a row above them goes, and reports still
    // reach the right row afterwards.
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    // After row 0 goes, entry moves up to row 0, and the checks below read it there.
    QVERIFY(host.list.RemoveRow(host.list.RowOf(first)));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.Text(0, ecSource), u"/data/"_s);
    entry->SetStatus(EngineText::sDone);
    QCOMPARE(rows.Text(0, ecStatus), u"Done"_s);
    // EntryRole hands back the entry behind a row, which shows that row 0 now belongs to entry.
    QCOMPARE(rows.data(rows.index(0, ecSource), TEntryListModel::EntryRole).value<void *>(),
             static_cast<void *>(entry));

    // A report that changes nothing announces nothing.
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // The status is already Done, so this report matches what the row shows.
    entry->SetStatus(EngineText::sDone);
    QCOMPARE(changes.count(), 0);

    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // Clearing the list resets the model once, rather than removing rows one by one.
    host.list.Clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(rows.rowCount(), 0);
    // A row that does not exist reads as an empty text.
    QCOMPARE(rows.Text(0, ecSource), QString());
}

void tst_TEntryListModel::checkMarksImagesAndCaptions()
{
    ModelHost host;
    TEntryListModel &rows = host.rows;
    QCOMPARE(rows.columnCount(), 7);
    const QStringList captions{u"Source"_s, u"Destination"_s, u"Status"_s, u"Processed files"_s,
                               u"Schedule"_s, u"Last Copy"_s, u"Next Copy"_s};
    // Widths in column order, read through the static ColumnWidth, so no model is needed for them.
    const int widths[] = {200, 200, 100, 50, 150, 80, 80};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(rows.headerData(c, Qt::Horizontal).toString(), captions[c]);
        QCOMPARE(TEntryListModel::ColumnWidth(c), widths[c]);
    }
    // A caption set here replaces the built-in one for that column.
    QVERIFY(rows.setHeaderData(2, Qt::Horizontal, u"Zustand"_s));
    QCOMPARE(rows.headerData(2, Qt::Horizontal).toString(), u"Zustand"_s);

    TDataObject *entry = host.list.AddRow();
    const QModelIndex caption = rows.index(0, ecSource);
    // A new entry starts with the idle image and no check mark.
    QCOMPARE(rows.data(caption, TEntryListModel::ImageIndexRole).toInt(), int(riIdle));
    QCOMPARE(rows.data(caption, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Only the source column carries the check box; the destination column must not.
    QVERIFY(rows.flags(caption) & Qt::ItemIsUserCheckable);
    QVERIFY(!(rows.flags(rows.index(0, ecDest)) & Qt::ItemIsUserCheckable));

    // The check mark is the entry's active flag, whichever side changes it;
    // only the user's change is announced as such.
    QSignalSpy checks(&rows, &TEntryListModel::checkChanged);
    // A check from the view sets the list's active flag and raises checkChanged.
    QVERIFY(rows.setData(caption, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(host.list.IsChecked(0));
    QCOMPARE(checks.count(), 1);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // A change made on the list side updates the row through dataChanged but does not raise
    // checkChanged.
    host.list.SetChecked(0, false);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(rows.data(caption, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    entry->ShowRunning(true);
    QCOMPARE(rows.data(caption, TEntryListModel::ImageIndexRole).toInt(), int(riRunning));
    QCOMPARE(changes.count(), 2);
    // The same running state again changes neither the image nor the dataChanged count.
    entry->ShowRunning(true);
    QCOMPARE(changes.count(), 2);
    entry->ShowRunning(false);
    QCOMPARE(rows.Image(0), int(riIdle));
}

QTEST_MAIN(tst_TEntryListModel)
#include "tst_TEntryListModel.moc"
