// Tests of the copy entry: next-run arithmetic, schedule texts, what it
// reports of itself, and the list that holds it.
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include "RunHost.h"
#include "ut_classes.h"
#include "ut_General.h"
#include "ut_schedule.h"
#include "LocaleFormats.h"

namespace {
// Converts a date-time to the day-number form the entries store; an invalid date-time gives 0,
// which the rows below use to mean "never ran" for the last run and "no next run" for the expected
// result.
double Ole(const QDateTime &dt)
{
    return dt.isValid() ? OleFromDateTime(dt) : 0.0;
}
// Builds a local date-time whose seconds are always zero, so the expected values compare exactly
// with what CalcNextRun produces.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
} // namespace

// Each private slot is one test; the ones with a _data partner run once per row added there.
class tst_ut_classes : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after every test function and after every data row, so a row that sets a
    // fixed clock or another default locale cannot leak into the next one.
    void cleanup() { SetCurrentDateTimeSource({}); QLocale::setDefault(QLocale::c()); }
    void calcNextRun_data();
    void calcNextRun();
    void scheduleText_data();
    void scheduleText();
    void dateTimeText();
    void scheduleValue_data();
    void scheduleValue();
    void entryReportsToItsHost();
    void listStructure();
};

// The schedule time is read differently for each kind: hours for hourly, a time-of-day fraction
// for daily, a full day number for fixed, and a whole part plus a time-of-day fraction for weekly
// (day counted from Monday = 0) and monthly (day of the month).
void tst_ut_classes::calcNextRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("scheduleTime");
    QTest::addColumn<QDateTime>("lastRun");  // invalid: never ran (0)
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("next");     // invalid: 0
    const QDateTime never;
    // Every row that does not give its own clock is judged from Thursday 16 May 2024 09:00.
    const QDateTime now = At(2024, 5, 16, 9);  // Thursday of ISO week 20
    // wed10 is 2 days past Monday plus 10/24 of a day, so about 2.4167; mon10 is 10/24, so about
    // 0.4167.
    const double wed10 = 2 + 10.0 / 24, mon10 = 0 + 10.0 / 24;

    // None, unset and unknown kinds all clear the next run to 0, even when a schedule time of 5 is
    // present.
    QTest::newRow("none") << int(skNone) << 0.0 << never << now << never;
    QTest::newRow("no kind chosen") << int(skUnset) << 5.0 << never << now << never;
    QTest::newRow("unknown code") << 9 << 5.0 << never << now << never;
    // A fixed schedule returns its own time unchanged, even though 1 Jan 2020 lies before both the
    // last run and now.
    QTest::newRow("fixed stays in the past") << int(skFixed) << Ole(At(2020, 1, 1, 8)) << now
                                             << now << At(2020, 1, 1, 8);
    // The 7/24 (07:00) is ignored: the last run ended 10 May 10:05, and one day later gives 11 May
    // 10:05, which already lies before now.
    QTest::newRow("daily from end of last run, not its time of day")
        << int(skDaily) << 7.0 / 24 << At(2024, 5, 10, 10, 5) << now << At(2024, 5, 11, 10, 5);
    // With no last run the base is now, so 16 May 09:00 plus one day gives 17 May 09:00.
    QTest::newRow("daily never ran: a day from now")
        << int(skDaily) << 0.0 << never << now << At(2024, 5, 17, 9);
    // The last run was 10:00, so 6 hours on gives 16:00 and 1.5 hours gives 11:30.
    QTest::newRow("hourly 6") << int(skHourly) << 6.0 << At(2024, 5, 10, 10) << now
                              << At(2024, 5, 10, 16);
    QTest::newRow("hourly 1.5") << int(skHourly) << 1.5 << At(2024, 5, 10, 10) << now
                                << At(2024, 5, 10, 11, 30);
    // Due again the moment each run ended, for ever: never due instead.
    QTest::newRow("hourly 0: never due") << int(skHourly) << 0.0 << At(2024, 5, 10, 10) << now
                                         << never;
    // A negative interval is treated like 0.
    QTest::newRow("hourly negative: never due") << int(skHourly) << -2.0 << At(2024, 5, 10, 10)
                                                << now << never;
    // Below 1 only a hand-edited job list gives (the editor refuses it): a
    // run every few seconds for ever otherwise.
    QTest::newRow("hourly 0.001: never due") << int(skHourly) << 0.001 << At(2024, 5, 10, 10)
                                             << now << never;
    // 0.999 still counts as below 1, so 1.0 in the next row is the smallest interval that gets a
    // next run.
    QTest::newRow("hourly 0.999: never due") << int(skHourly) << 0.999 << At(2024, 5, 10, 10)
                                             << now << never;
    QTest::newRow("hourly 1") << int(skHourly) << 1.0 << At(2024, 5, 10, 10) << now
                              << At(2024, 5, 10, 11);
    // With an interval of 0 there is no next run even when there was no last run.
    QTest::newRow("hourly 0, never ran: never due") << int(skHourly) << 0.0 << never << now
                                                    << never;
    // Now is Thursday, so this week's Wednesday has passed and the next one is 22 May.
    QTest::newRow("weekly, day past: next week") << int(skWeekly) << wed10 << never << now
                                                 << At(2024, 5, 22, 10);
    // From Monday 13 May, Wednesday 15 May is still ahead in the same week.
    QTest::newRow("weekly, day ahead: this week")
        << int(skWeekly) << wed10 << never << At(2024, 5, 13, 9) << At(2024, 5, 15, 10);
    // The expected 15 May 10:00 already lies before now, so the result is not rolled forward to
    // catch up with the clock.
    QTest::newRow("weekly, one step only from an old base")
        << int(skWeekly) << wed10 << At(2024, 5, 6, 8) << now << At(2024, 5, 15, 10);
    // 30 Dec 2021 is in ISO week 52, the last week of that year, so the following Monday is 3 Jan
    // 2022.
    QTest::newRow("weekly, past last week of a 52-week year")
        << int(skWeekly) << mon10 << At(2021, 12, 30, 12) << At(2021, 12, 30, 12)
        << At(2022, 1, 3, 10);
    // 2020 has an ISO week 53, and its Monday 28 Dec is the next Monday after Thursday 24 Dec.
    QTest::newRow("weekly, into week 53")
        << int(skWeekly) << mon10 << At(2020, 12, 24, 12) << At(2020, 12, 24, 12)
        << At(2020, 12, 28, 10);
    QTest::newRow("weekly, ISO year differs from calendar year")
        << int(skWeekly) << 4 + 10.0 / 24 << At(2021, 1, 2, 8) << At(2021, 1, 2, 8)
        << At(2021, 1, 8, 10);  // 2 Jan 2021 is in week 53 of 2020; its Friday has passed
    // A day part of 9 lies past Sunday (6) and gives Monday: from Thursday 16 May that is 20 May,
    // not Wednesday 22 May as 9 mod 7 would give.
    QTest::newRow("weekly, day part 9 means Monday") << int(skWeekly) << 9 + 10.0 / 24 << never
                                                     << now << At(2024, 5, 20, 10);
    // Day 31 is clamped to the month's last day: 28 Feb in 2023 and 29 Feb in the leap year 2024.
    QTest::newRow("monthly 31 into February") << int(skMonthly) << 31 + 10.0 / 24
                                              << At(2023, 1, 20) << now << At(2023, 2, 28, 10);
    QTest::newRow("monthly 31 into leap February") << int(skMonthly) << 31 + 10.0 / 24
                                                   << At(2024, 1, 20) << now << At(2024, 2, 29, 10);
    // From December the month and the year both roll over, giving 31 Jan 2024.
    QTest::newRow("monthly from December") << int(skMonthly) << 31 + 10.0 / 24
                                           << At(2023, 12, 2) << now << At(2024, 1, 31, 10);
    // The last run was 3 May and day 15 of May is still ahead, yet the result is 15 June: the next
    // run is always in the month after the last run's month.
    QTest::newRow("monthly never the current month") << int(skMonthly) << 15 + 10.0 / 24
                                                     << At(2024, 5, 3) << now << At(2024, 6, 15, 10);
    // A day part of 0 (0.5 is day 0 at 12:00) or a negative day gives no next run.
    QTest::newRow("monthly day 0: unscheduled") << int(skMonthly) << 0.5 << At(2024, 5, 3) << now
                                                << never;
    QTest::newRow("monthly negative day: unscheduled") << int(skMonthly) << -3.5 << At(2024, 5, 3)
                                                       << now << never;
}

// Fixes the clock at the row's now, builds a loose entry, then checks the result of CalcNextRun.
void tst_ut_classes::calcNextRun()
{
    QFETCH(int, kind);
    QFETCH(double, scheduleTime);
    QFETCH(QDateTime, lastRun);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, next);
    // The lambda captures now by value, so it stays valid after this function returns until
    // cleanup replaces it.
    SetCurrentDateTimeSource([now] { return now; });
    TDataObject entry;
    entry.FSchedule = kind;
    entry.FScheduleTime = scheduleTime;
    entry.FLastRun = Ole(lastRun);
    // 12345 is preset so that rows expecting 0 show that CalcNextRun cleared the field rather than
    // leaving it alone.
    entry.FNextRun = 12345;
    entry.CalcNextRun();
    // A valid expectation is compared as a date-time; an invalid one means the stored value must
    // be exactly 0.
    if (next.isValid())
        QCOMPARE(DateTimeFromOle(entry.FNextRun), next);
    else
        QCOMPARE(entry.FNextRun, 0.0);
}

// The surrounding words stay in English while the date, time, number and weekday parts follow the
// default locale set by each row.
void tst_ut_classes::scheduleText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("scheduleTime");
    QTest::addColumn<QString>("text");
    const double fixed = Ole(At(2024, 5, 15, 10));
    QTest::newRow("none") << u"C"_qs << int(skNone) << 0.0 << u"No Schedule"_qs;
    // Unset and unknown kinds give a null string, while skNone has its own text.
    QTest::newRow("no kind") << u"C"_qs << int(skUnset) << 0.0 << QString();
    QTest::newRow("unknown") << u"C"_qs << 6 << 0.0 << QString();
    QTest::newRow("fixed C") << u"C"_qs << int(skFixed) << fixed << u"Fixed at 15 May 2024 10:00:00"_qs;
    QTest::newRow("fixed de") << u"de_DE"_qs << int(skFixed) << fixed << u"Fixed at 15.05.2024 10:00:00"_qs;
    QTest::newRow("fixed en_US") << u"en_US"_qs << int(skFixed) << fixed
                                 << u"Fixed at 5/15/2024 10:00:00 AM"_qs;
    // A daily entry shows only the time of day, with no date.
    QTest::newRow("daily, time only") << u"de_DE"_qs << int(skDaily) << 10.5 / 24
                                      << u"Daily at 10:30:00"_qs;
    QTest::newRow("hourly whole") << u"de_DE"_qs << int(skHourly) << 2.0 << u"Every 2 Hour(s)"_qs;
    // Hours use the locale's decimal separator (1,5 in German) but no digit grouping: 1500 stays
    // "1500" in en_US rather than "1,500".
    QTest::newRow("hourly decimal de") << u"de_DE"_qs << int(skHourly) << 1.5 << u"Every 1,5 Hour(s)"_qs;
    QTest::newRow("hourly large, no grouping") << u"en_US"_qs << int(skHourly) << 1500.0
                                               << u"Every 1500 Hour(s)"_qs;
    QTest::newRow("weekly C") << u"C"_qs << int(skWeekly) << 10.0 / 24 << u"Weekly on Monday 10:00:00"_qs;
    QTest::newRow("weekly de Sunday") << u"de_DE"_qs << int(skWeekly) << 6 + 10.0 / 24
                                      << u"Weekly on Sonntag 10:00:00"_qs;
    // Both the weekday name and the long time format come from the Japanese locale.
    QTest::newRow("weekly ja") << u"ja_JP"_qs << int(skWeekly) << 2 + 10.0 / 24
                               << u"Weekly on 水曜日 10時00分00秒"_qs;
    // Day 9 has no name, which leaves two spaces after "on"; CalcNextRun, by contrast, treats the
    // same day part as Monday.
    QTest::newRow("weekly day 9: no name") << u"C"_qs << int(skWeekly) << 9 + 10.0 / 24
                                           << u"Weekly on  10:00:00"_qs;
    QTest::newRow("monthly") << u"C"_qs << int(skMonthly) << 15 + 10.0 / 24
                             << u"Monthly every 15 at 10:00:00"_qs;
}

// The default locale must be set before ScheduleText runs, because that is the only way the row's
// locale reaches it.
void tst_ut_classes::scheduleText()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(double, scheduleTime);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    TDataObject entry;
    entry.FSchedule = kind;
    entry.FScheduleTime = scheduleTime;
    QCOMPARE(entry.ScheduleText(), text);
}

// DateTimeText picks its form from the value: 0 is empty, a whole number is a date only, a value
// below 1 is a time only, and any other value gives both.
void tst_ut_classes::dateTimeText()
{
    QCOMPARE(DateTimeText(0), QString());
    QCOMPARE(DateTimeText(Ole(At(2024, 5, 15))), u"15 May 2024"_qs);
    QCOMPARE(DateTimeText(0.75), u"18:00:00"_qs);
    QCOMPARE(DateTimeText(Ole(At(2024, 5, 15, 18))), u"15 May 2024 18:00:00"_qs);
    // 1 - 1e-10 of a day is 23:59:59.99999..., so seconds are cut off rather than rounded, which
    // would have shown midnight.
    QCOMPARE(DateTimeText(1.0 - 1e-10), u"23:59:59"_qs);  // not wrapped to midnight
    SetCurrentDateTimeSource([] { return At(1999, 1, 2, 3, 4); });
    // In the C locale the stamp is the short date followed by the long time.
    QCOMPARE(LogTimeStamp(), u"2 Jan 1999 03:04:00"_qs);
    // The stamp is kept per second: a new second, a new day at the same time of
    // day, or another locale each give a fresh one.
    SetCurrentDateTimeSource([] { return At(1999, 1, 2, 3, 4).addMSecs(999); });
    // Adding 999 ms stays inside 03:04:00, so the kept stamp is returned again.
    QCOMPARE(LogTimeStamp(), u"2 Jan 1999 03:04:00"_qs);
    SetCurrentDateTimeSource([] { return At(1999, 1, 2, 3, 4).addSecs(1); });
    QCOMPARE(LogTimeStamp(), u"2 Jan 1999 03:04:01"_qs);
    SetCurrentDateTimeSource([] { return At(1999, 1, 3, 3, 4).addSecs(1); });
    // Same time of day as before but a day later, so the date part must change.
    QCOMPARE(LogTimeStamp(), u"3 Jan 1999 03:04:01"_qs);
    // Holds the current default (C, after cleanup) so it can be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(u"de_DE"_qs));
    QCOMPARE(LogTimeStamp(), u"03.01.1999 03:04:01"_qs);
    QLocale::setDefault(before);

    // Back on the system clock the stamp is the real local time (taken on
    // either side of a second boundary), and a set clock takes over again.
    SetCurrentDateTimeSource({});
    // Rebuilds the stamp from the same two formatters, so the expected text matches whatever the
    // system locale is.
    const auto stampOf = [](const QDateTime &t) {
        return FormatShortDate(t.date()) + u' ' + FormatLongTime(t.time());
    };
    // The clock is read just before and just after the stamp is made; if a second ticks over in
    // between, the stamp still matches one of the two readings.
    const QString early = stampOf(QDateTime::currentDateTime());
    const QString stamp = LogTimeStamp();
    const QString late = stampOf(QDateTime::currentDateTime());
    QVERIFY2(stamp == early || stamp == late, qPrintable(stamp + u" / "_qs + early));
    // Setting a clock again must win over the system clock, or this would show the real time.
    SetCurrentDateTimeSource([] { return At(1999, 1, 3, 3, 4).addSecs(1); });
    QCOMPARE(LogTimeStamp(), u"3 Jan 1999 03:04:01"_qs);
}

// The editor's fields to the stored value and back, for every kind; odd
// stored values (from hand-edited job lists) decode to something the boxes
// can show.
void tst_ut_classes::scheduleValue_data()
{
    // Each kind fills only its own fields: When for fixed and daily, Hours for hourly,
    // ListPosition for weekly and monthly (-1 where unused), and TimeOfDay for weekly and monthly.
    // For example, weekly 2.25 gives position 2 and 0.25 (06:00 would be 0.25; here 0.25 of a
    // day), and monthly 15.75 gives position 14 (day minus one) and 0.75.
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("when");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("timeOfDay");
    QTest::addColumn<bool>("roundTrips");
    const double fixed = Ole(At(2024, 5, 3, 12, 30));
    QTest::newRow("none") << int(skNone) << 0.0 << 0.0 << 0 << -1 << 0.0 << true;
    QTest::newRow("fixed") << int(skFixed) << fixed << fixed << 0 << -1 << 0.0 << true;
    QTest::newRow("daily") << int(skDaily) << 0.25 << 0.25 << 0 << -1 << 0.0 << true;
    QTest::newRow("hourly") << int(skHourly) << 6.0 << 0.0 << 6 << -1 << 0.0 << true;
    // 1.5 hours decodes to 2 whole hours, so encoding gives 2 and does not round-trip; 1e12 is
    // clamped to INT_MAX.
    QTest::newRow("hourly 1.5 rounds") << int(skHourly) << 1.5 << 0.0 << 2 << -1 << 0.0 << false;
    QTest::newRow("hourly beyond int") << int(skHourly) << 1e12 << 0.0 << INT_MAX << -1 << 0.0 << false;
    QTest::newRow("weekly Wednesday 10:00") << int(skWeekly) << 2.25 << 0.0 << 0 << 2 << 0.25 << true;
    QTest::newRow("monthly 15th 18:00") << int(skMonthly) << 15.75 << 0.0 << 0 << 14 << 0.75 << true;
    QTest::newRow("monthly day beyond int") << int(skMonthly) << 1e12 << 0.0 << 0 << -2 << 0.0 << false;
}

// Decodes the stored value, then encodes the decoded fields again; encoding must succeed for every
// known kind, even where the value comes back changed.
void tst_ut_classes::scheduleValue()
{
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(double, when);
    QFETCH(int, hours);
    QFETCH(int, position);
    QFETCH(double, timeOfDay);
    QFETCH(bool, roundTrips);
    const TScheduleFields fields = DecodeSchedule(kind, value);
    QCOMPARE(fields.When, when);
    QCOMPARE(fields.Hours, hours);
    QCOMPARE(fields.ListPosition, position);
    QCOMPARE(fields.TimeOfDay, timeOfDay);
    // -99 is preset so that a round trip proves EncodeSchedule actually wrote the value.
    TDateTime encoded = -99;
    QVERIFY(EncodeSchedule(kind, fields, &encoded));
    if (roundTrips)
        QCOMPARE(encoded, value);

    // No kind chosen: no value, and the old one stays.
    encoded = 7;
    // Both the unset kind and the unknown code 9 make EncodeSchedule return false and leave the 7
    // already in place.
    QVERIFY(!EncodeSchedule(skUnset, fields, &encoded));
    QVERIFY(!EncodeSchedule(9, fields, &encoded));
    QCOMPARE(encoded, 7.0);
}

// With the clock fixed at 16 May 2024, an entry in a host's list passes its row, schedule text,
// times, status and count on to that host.
void tst_ut_classes::entryReportsToItsHost()
{
    SetCurrentDateTimeSource([] { return At(2024, 5, 16, 9); });
    RunHost host;
    TEntryList &list = host.list;
    TDataObject *first = list.AddRow();
    // The second row added is row 1; AddRow links it to its list and gives it a list item.
    TDataObject *entry = list.AddRow();
    QCOMPARE(entry->FEntryList, &list);
    QVERIFY(entry->FListItem);
    QCOMPARE(entry->Row(), 1);
    entry->FSource = u"/data/"_qs;
    entry->FDest = u"/backup/data/"_qs;
    entry->FSchedule = skMonthly;
    entry->FScheduleTime = 15 + 10.0 / 24;
    entry->FLastRun = Ole(At(2024, 5, 3, 12));
    // The last run was 3 May with day 15 and 10:00, so the next run is 15 June 10:00, as checked
    // below.
    entry->CalcNextRun();
    QSignalSpy changed(&list, &TEntryList::entryChanged);
    // RefreshRow emits entryChanged exactly once, carrying the entry's row (1).
    entry->RefreshRow();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    entry->SetStatus(UiText::sCopyingStatus);
    entry->SetProcessed(42);
    // The host's facts are looked up by the entry pointer, so they hold what the entry last
    // reported.
    const TEntryFacts facts = host.facts.value(entry);
    QCOMPARE(facts.Source, u"/data/"_qs);
    QCOMPARE(facts.Dest, u"/backup/data/"_qs);
    QCOMPARE(facts.Schedule, u"Monthly every 15 at 10:00:00"_qs);
    QCOMPARE(facts.LastRun, Ole(At(2024, 5, 3, 12)));
    QCOMPARE(facts.NextRun, Ole(At(2024, 6, 15, 10)));
    QCOMPARE(host.Status(1), u"Copying.."_qs);
    QCOMPARE(host.Processed(1), u"42"_qs);
    QCOMPARE(entry->StatusText(), u"Copying.."_qs);

    // The entry keeps finding its row when rows above it go.
    QVERIFY(list.RemoveRow(list.RowOf(first)));
    QCOMPARE(entry->Row(), 0);
    entry->SetStatus(UiText::sDone);
    QCOMPARE(host.Status(0), u"Done"_qs);

    // Once removed, or without a row at all, the reporters do nothing.
    QVERIFY(list.RemoveRow(0));
    QCOMPARE(list.Count(), 0);
    TDataObject loose;
    loose.SetStatus(u"x"_qs);
    loose.RefreshRow();
    QCOMPARE(loose.StatusText(), QString());
    QCOMPARE(loose.Row(), -1);
}

// A list without a host, watched only through its signals.
void tst_ut_classes::listStructure()
{
    TEntryList list;
    QSignalSpy added(&list, &TEntryList::rowAdded);
    QSignalSpy removed(&list, &TEntryList::rowRemoved);
    QSignalSpy active(&list, &TEntryList::activeChanged);
    TDataObject *a = list.AddRow();
    TDataObject *b = list.AddRow();
    TDataObject *c = list.AddRow();
    // Each AddRow emits rowAdded once, giving three for three rows.
    QCOMPARE(added.count(), 3);
    QVERIFY(!list.IsChecked(1));   // a new row starts inactive
    // Checking a row emits activeChanged once.
    list.SetChecked(1, true);
    QVERIFY(list.IsChecked(1));
    QCOMPARE(active.count(), 1);

    // Removing a row keeps the others' rows and flags in step.
    QVERIFY(list.RemoveRow(0));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(list.RowOf(a), -1);
    QCOMPARE(list.RowOf(b), 0);
    QCOMPARE(list.RowOf(c), 1);
    QCOMPARE(list.Entry(0), b);
    QVERIFY(list.IsChecked(0));
    QVERIFY(!list.IsChecked(1));

    // Out-of-range rows, past the end or negative, are refused with false.
    QVERIFY(!list.RemoveRow(5));
    QVERIFY(!list.RemoveRow(-1));
    QSignalSpy cleared(&list, &TEntryList::cleared);
    // Clear emits cleared once, leaves no rows, makes Entry return nullptr for a row past the end,
    // and leaves RetiredCount at 0.
    list.Clear();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Entry(0), nullptr);
    QCOMPARE(list.RetiredCount(), 0);
}

// Creates a QCoreApplication with no GUI and runs every test slot.
QTEST_GUILESS_MAIN(tst_ut_classes)
#include "tst_ut_classes.moc"
