// Job list files through the real window: the exact file written, reading
// defaults, date-times under several locales, and the File commands' rules.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "DialogScript.h"
#include "JobListSample.h"
#include "ProfileFile.h"
#include "frm_Main.h"
#include "ut_classes.h"
#include "TEntryList.h"
#include "TEntryListModel.h"

using namespace Qt::StringLiterals;

class tst_frm_Main_JobList : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString PathOf(const QString &name) const { return FDir.filePath(name); }
    // QVERIFY inside this void helper returns only from the helper on failure, not from the
    // calling test, though the failure is still recorded. Truncate keeps a shorter new text from
    // leaving old bytes behind.
    static void Write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    // An unreadable or absent file yields an empty array, so a comparison with expected content
    // fails instead of the test stopping.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Runs before every test function and every data row. Several tests switch the default locale,
    // so this resets it to en_US to keep one test's date format out of the next.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The saved file is compared byte for byte: sections Main, then 0 and 1 in row order, CRLF
    // line ends, and every key in a fixed order.
    void savesExactFormat()
    {
        // German formats put dates as day.month.year with dots, which is what the expected text
        // spells out.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TformMain w;
        w.edDef->setText(u"/backup"_s);
        // Weekly, Wednesday 18:00; last run 1 March 2024 10:30:15.
        const TDateTime last = OleFromDateTime(QDateTime(QDate(2024, 3, 1), QTime(10, 30, 15)));
        // The schedule value 2.75 is day 2 plus 0.75 of a day. Day 2 counted from 30.12.1899 is
        // 01.01.1900, and 0.75 × 24 = 18, so the file holds "01.01.1900 18:00:00". The source
        // without a trailing slash is saved as "/data/docs/".
        w.AddEntryRow(u"/data/docs"_s, u"/backup/docs"_s, u"*.txt"_s, true, skWeekly, 2.75, last, u"/bin/true"_s,
                      QString(), ctReplicate);
        // Zero schedule, last and next values are written as the bare date 30.12.1899 with no
        // time. The Caption key repeats the source folder.
        w.AddEntryRow(u"/data/pics/"_s, u"/backup/pics/"_s, u"*.*"_s, false, skUnset, 0, 0, QString(),
                      u"https://example.org/"_s, ctCopy);
        // Week of the last run, one week on because that Wednesday has passed.
        const QString next = u"06.03.2024 18:00:00"_s;
        // 1 March 2024 was a Friday, so the next Wednesday 18:00 after the last run is 6 March
        // 2024. The same string is spliced into the expected file below.
        QCOMPARE(w.FRows->Text(0, ecNextCopy), next);
        // Saving clears FModified and shows the saved path in status panel 2.
        w.SaveJobList(PathOf(u"format.vnt"_s));
        QVERIFY(!w.FModified);
        QCOMPARE(w.sbPanel[2]->text(), PathOf(u"format.vnt"_s));

        // DeleteLimit=50, Versions=0, VersionsFolder empty and KeepDays=30 appear although the
        // rows were added without protection settings, so these defaults are always written out.
        const QByteArray expected = "[Main]\r\n"
                                    "Default Destination=/backup\r\n"
                                    "[0]\r\n"
                                    "Caption=/data/docs/\r\n"
                                    "Active=1\r\n"
                                    "Src=/data/docs/\r\n"
                                    "Dest=/backup/docs/\r\n"
                                    "FileExt=*.txt\r\n"
                                    "Schedule=4\r\n"
                                    "Schedule Time=01.01.1900 18:00:00\r\n"
                                    "Last=01.03.2024 10:30:15\r\n"
                                    "Next="
                                    + next.toUtf8()
                                    + "\r\n"
                                      "ActionBefore=/bin/true\r\n"
                                      "ActionAfter=\r\n"
                                      "CopyType=1\r\n"
                                      "DeleteLimit=50\r\n"
                                      "Versions=0\r\n"
                                      "VersionsFolder=\r\n"
                                      "KeepDays=30\r\n"
                                      "[1]\r\n"
                                      "Caption=/data/pics/\r\n"
                                      "Active=0\r\n"
                                      "Src=/data/pics/\r\n"
                                      "Dest=/backup/pics/\r\n"
                                      "FileExt=*.*\r\n"
                                      "Schedule=-1\r\n"
                                      "Schedule Time=30.12.1899\r\n"
                                      "Last=30.12.1899\r\n"
                                      "Next=30.12.1899\r\n"
                                      "ActionBefore=\r\n"
                                      "ActionAfter=https://example.org/\r\n"
                                      "CopyType=2\r\n"
                                      "DeleteLimit=50\r\n"
                                      "Versions=0\r\n"
                                      "VersionsFolder=\r\n"
                                      "KeepDays=30\r\n";
        // Any change to key order, key case, separators or line endings makes this comparison
        // fail.
        QCOMPARE(Read(PathOf(u"format.vnt"_s)), expected);
    }

    // Every locale is paired with every value: 6 × 6 = 36 rows, tagged as "locale value", for
    // example "de_DE dst gap".
    void dateTimesRoundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("value");
        const QList<QPair<const char *, QLocale>> locales{
            {"C", QLocale::c()},
            {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
            {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
            {"fr_FR", QLocale(QLocale::French, QLocale::France)},
            {"ja_JP", QLocale(QLocale::Japanese, QLocale::Japan)},
            {"cs_CZ", QLocale(QLocale::Czech, QLocale::CzechRepublic)},
        };
        // 0, a weekly value, a date alone, a date and time, a time alone, and the
        // night the clocks go forward in Berlin (02:30 does not exist there).
        const QDateTime march(QDate(2024, 3, 31), QTime(0, 0));
        // The whole days from 30 Dec 1899 to 31 Mar 2024, plus 2.5/24 of a day, give 02:30 on that
        // date. This checks that the written text comes back unchanged even for a wall-clock time
        // the Berlin zone skips.
        const double spring = static_cast<double>(QDate(1899, 12, 30).daysTo(march.date())) + 2.5 / 24;
        // The date-time row adds 13:07:09, that is 47229 seconds, divided by 86400 to make it a
        // day fraction.
        const QList<QPair<const char *, double>> values{
            {"zero", 0}, {"weekly", 2.75}, {"date", 45000}, {"date-time", 45000 + (13 * 3600 + 7 * 60 + 9) / 86400.0},
            {"time", 0.5}, {"dst gap", spring}};
        for (const auto &[localeName, locale] : locales)
            for (const auto &[valueName, value] : values)
                QTest::addRow("%s %s", localeName, valueName) << locale << value;
    }

    // The writing window lives in its own block, so it is destroyed before a second window reads
    // the file. With skFixed the same value goes into both the schedule time and the last run, and
    // both must read back equal under QCOMPARE's floating-point comparison.
    void dateTimesRoundTrip()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, value);
        QLocale::setDefault(locale);
        const QString path = PathOf(u"dates.vnt"_s);
        {
            TformMain w;
            w.AddEntryRow(u"/s"_s, u"/d"_s, u"*.*"_s, true, skFixed, value, value, QString(), QString(), ctCopy);
            w.SaveJobList(path);
        }
        TformMain w;
        w.LoadJobList(path);
        QCOMPARE(w.EntryCount(), 1);
        QCOMPARE(w.EntryAt(0)->FScheduleTime, value);
        QCOMPARE(w.EntryAt(0)->FLastRun, value);
    }

    // A moment less than half a millisecond before midnight is written as that
    // midnight: the next calendar day, on either side of day 0 (whose date part
    // counts towards zero, so -1.9999... is 29 Dec 1899 late in the evening).
    void nearMidnightRoundsToTheNextDay_data()
    {
        // The almost-full day 0.9999999999 falls 1e-10 day short of midnight, about 8.64
        // microseconds. That is under half a millisecond, so it is written as the next midnight.
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("readBack");
        const double almost = 0.9999999999;
        QTest::newRow("after day 0") << 45000 + almost << 45001.0;
        // -0.9999999999 has date part 0 (30 Dec 1899) and a time just before midnight, so it
        // rounds up to day 1. Likewise -1.9999999999 becomes day 0 and -2.9999999999 becomes day
        // -1.
        QTest::newRow("on day 0") << -almost << 1.0;
        QTest::newRow("before day 0") << -1 - almost << 0.0;
        QTest::newRow("two days before") << -2 - almost << -1.0;
    }

    // Only the schedule time carries the tested value. The last run stays 0.
    void nearMidnightRoundsToTheNextDay()
    {
        QFETCH(double, value);
        QFETCH(double, readBack);
        const QString path = PathOf(u"midnight.vnt"_s);
        {
            TformMain w;
            w.AddEntryRow(u"/s"_s, u"/d"_s, u"*.*"_s, true, skFixed, value, 0, QString(), QString(), ctCopy);
            w.SaveJobList(path);
        }
        TformMain w;
        w.LoadJobList(path);
        QCOMPARE(w.EntryCount(), 1);
        QCOMPARE(w.EntryAt(0)->FScheduleTime, readBack);
    }

    // The time is left out only at exactly midnight: under a second past it is
    // written as 00:00:00 and read back as that second.
    void timeWrittenUnlessExactlyMidnight_data()
    {
        // 45000 is 15 March 2023 in the dd.MM.yyyy form used by the written column.
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<double>("readBack");
        const double second = 1.0 / 86400;
        QTest::newRow("midnight") << 45000.0 << QByteArray("15.03.2023") << 45000.0;
        QTest::newRow("0.4 s past") << 45000 + 0.4 * second << QByteArray("15.03.2023 00:00:00") << 45000.0;
        // Even 0.999 s past midnight is written as 00:00:00 and reads back as midnight. The
        // fraction of a second is dropped rather than rounded up to 00:00:01.
        QTest::newRow("0.999 s past") << 45000 + 0.999 * second << QByteArray("15.03.2023 00:00:00") << 45000.0;
        QTest::newRow("1 s past") << 45000 + second << QByteArray("15.03.2023 00:00:01") << 45000 + second;
        // A time alone of half a second is written with day 0's date and a 00:00:00 time. Because
        // the time is not exactly zero it is still spelled out, and it reads back as 0.
        QTest::newRow("time alone, 0.5 s") << 0.5 * second << QByteArray("30.12.1899 00:00:00") << 0.0;
    }

    // The German locale is fixed here so that the file text matches the dd.MM.yyyy strings in the
    // data rows.
    void timeWrittenUnlessExactlyMidnight()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        QFETCH(double, readBack);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString path = PathOf(u"midnight-time.vnt"_s);
        {
            TformMain w;
            w.AddEntryRow(u"/s"_s, u"/d"_s, u"*.*"_s, true, skFixed, value, 0, QString(), QString(), ctCopy);
            w.SaveJobList(path);
        }
        // Only the Schedule Time line is checked, including its CRLF, so the other keys do not
        // matter here.
        QVERIFY(Read(path).contains("Schedule Time=" + written + "\r\n"));
        TformMain w;
        w.LoadJobList(path);
        QCOMPARE(w.EntryAt(0)->FScheduleTime, readBack);
    }

    // A list far beyond what a 16 KB section list held comes back whole, every
    // field equal; a second save of it writes the same file.
    void largeListRoundTrip()
    {
        // Next runs of entries that never ran count from now: the clock stands still.
        SetCurrentDateTimeSource([] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); });
        // The guard restores the real clock even when a QCOMPARE below returns early, so later
        // tests do not see the frozen 12:00 on 1 May 2024.
        const auto restoreClock = qScopeGuard([] { SetCurrentDateTimeSource({}); });
        const QString path = PathOf(u"large.vnt"_s);
        TformMain w;
        FillSampleJobList(w, 5000);
        w.SaveJobList(path);
        TformMain opened;
        opened.LoadJobList(path);
        // CompareJobLists returns an empty string when the lists match. Otherwise its description
        // of the difference is what QCOMPARE prints.
        QCOMPARE(CompareJobLists(w, opened), QString());
        // A spot check on the last of the 5000 rows, beyond the field comparison above.
        QCOMPARE(opened.FRows->Text(4999, ecSource), w.FRows->Text(4999, ecSource));
        const QString again = PathOf(u"large-again.vnt"_s);
        opened.SaveJobList(again);
        // Loading and saving again reproduces the file exactly, so reading followed by writing
        // loses and changes nothing.
        QCOMPARE(Read(again), Read(path));
    }

    // A hand-written file exercises lenient reading: lower-case key names, a padded value,
    // sections named A and B, LF-only lines in B, hexadecimal numbers, a US-style date with AM,
    // and several invalid values.
    void readsDefaultsAndIgnoresNext()
    {
        const QString path = PathOf(u"defaults.vnt"_s);
        Write(path, "[Main]\r\n"
                    "default destination=  /root  \r\n"
                    "[A]\r\n"
                    "Src=/data\r\n"
                    "Dest=/backup/data\r\n"
                    "FileExt=\r\n"
                    "Schedule=-1\r\n"
                    "[B]\n"
                    "src=/daily/\n"
                    "Active=0x0\n"
                    "Schedule=0X2\n"
                    "Last=3/1/2024 10:05:00 AM\n"
                    "Next=1/1/2030\n"
                    "CopyType=junk\n"
                    "DeleteLimit=250\n"
                    "Versions=7\n"
                    "KeepDays=-3\n");
        TformMain w;
        w.LoadJobList(path);
        // Loading leaves the list unmodified and binds the window to that file.
        QVERIFY(!w.FModified);
        QCOMPARE(w.FJobListFile, path);
        // The value "  /root  " is read with its surrounding spaces trimmed.
        QCOMPARE(w.edDef->text(), u"/root"_s);
        QCOMPARE(w.EntryCount(), 2);
        TEntryList &list = w.EntryList();
        TEntryListModel &rows = *w.FRows;
        TDataObject *a = w.EntryAt(0);
        QCOMPARE(a->FSource, u"/data/"_s);
        // An empty FileExt is read as "*.*".
        QCOMPARE(a->FFileMask, u"*.*"_s);      // empty mask
        // A section with no Active key loads as ticked.
        QVERIFY(list.IsChecked(0));           // no "Active"
        QCOMPARE(a->FSchedule, -1);
        QCOMPARE(a->FNextRun, 0.0);
        // Schedule -1 shows an empty schedule text and leaves the next run at 0.
        QCOMPARE(rows.Text(0, ecSchedule), QString());
        TDataObject *b = w.EntryAt(1);
        QVERIFY(!list.IsChecked(1));
        // "0X2" is read as 2, which the test expects to be skDaily. "Active=0x0" reads as
        // unticked.
        QCOMPARE(b->FSchedule, int(skDaily));
        // A non-numeric CopyType loads as ctNothing.
        QCOMPARE(b->FCopyType, quint8(ctNothing));
        const TDateTime last = OleFromDateTime(QDateTime(QDate(2024, 3, 1), QTime(10, 5)));
        QCOMPARE(b->FLastRun, last);
        // Next=1/1/2030 is ignored. A daily entry's next run is its last run plus one day: 1 March
        // 2024 10:05 becomes 2 March 10:05.
        QCOMPARE(b->FNextRun, last + 1); // "Next" is computed again, not read
        // Protection keys missing (A) or out of range (B) read as the defaults:
        // no versions, so an older list behaves as before, and a limit of 50%.
        for (const TDataObject *entry : {a, b}) {
            QCOMPARE(entry->FDeleteLimit, 50);
            QCOMPARE(entry->FVersions, 0);
            QCOMPARE(entry->FVersionsFolder, QString());
            QCOMPARE(entry->FKeepDays, 30);
        }

        // Saved again: the sections are renumbered and -1 survives.
        w.SaveJobList(path);
        // TProfileFile reads the saved file on its own, apart from the window.
        const TProfileFile saved(path);
        // The sections A and B are saved as 0 and 1, after Main.
        QCOMPARE(saved.ReadSections(), QStringList({u"Main"_s, u"0"_s, u"1"_s}));
        QCOMPARE(saved.ReadString(u"0"_s, u"Schedule"_s, QString()), u"-1"_s);
        QCOMPARE(saved.ReadString(u"0"_s, u"Caption"_s, QString()), u"/data/"_s);
        QCOMPARE(saved.ReadString(u"1"_s, u"Src"_s, QString()), u"/daily/"_s);
        // ...and are written back with them.
        QCOMPARE(saved.ReadString(u"0"_s, u"DeleteLimit"_s, QString()), u"50"_s);
        QCOMPARE(saved.ReadString(u"0"_s, u"Versions"_s, QString()), u"0"_s);
        QCOMPARE(saved.ReadString(u"1"_s, u"KeepDays"_s, QString()), u"30"_s);
    }

    // Saving over an existing file must not leave sections of entries that were deleted in the
    // meantime.
    void saveOverLeavesOnlyCurrentEntries()
    {
        const QString path = PathOf(u"five.vnt"_s);
        TformMain w;
        for (int i = 0; i < 5; ++i)
            w.AddEntryRow(u"/s%1"_s.arg(i), u"/d"_s, u"*.*"_s, true, skNone, 0, 0, QString(), QString(), ctCopy);
        w.SaveJobList(path);
        // Main plus five entry sections give six.
        QCOMPARE(TProfileFile(path).ReadSections().size(), 6);
        // Deleting row 1 three times removes /s1, /s2 and /s3 as the later rows shift up, leaving
        // /s0 and /s4.
        for (int i = 0; i < 3; ++i)
            w.DeleteEntry(w.EntryAt(1));
        // Save reuses the path bound by SaveJobList, so no dialog is needed.
        w.miSave->trigger();
        const TProfileFile saved(path);
        QCOMPARE(saved.ReadSections(), QStringList({u"Main"_s, u"0"_s, u"1"_s}));
        // /s4 is saved with a trailing slash added.
        QCOMPARE(saved.ReadString(u"1"_s, u"Src"_s, QString()), u"/s4/"_s);
    }

    // TDialogScript answers dialogs from its queues: answers for message boxes and paths for file
    // dialogs, where an empty path means Cancel. It also records what was shown.
    void fileCommandsAskAndRefuse()
    {
        TDialogScript script;
        TformMain w;
        w.AddEntryRow(u"/s"_s, u"/d"_s, u"*.*"_s, true, skNone, 0, 0, QString(), QString(), ctCopy);

        // Save without a file is Save As..; cancelling it changes nothing.
        script.paths << QString();
        w.tbSave->trigger();
        // The test requires exactly one file dialog, a save dialog.
        QCOMPARE(script.fileDialogs, QStringList({u"save:VNT"_s}));
        QVERIFY(w.FModified);
        QVERIFY(w.FJobListFile.isEmpty());

        // Open with unsaved changes: Cancel keeps the list.
        script.answers << QMessageBox::Cancel;
        w.tbOpen->trigger();
        // Cancel at "Save Changes?" opens no file dialog and keeps the one entry.
        QCOMPARE(script.Texts(), QStringList({u"Save Changes?"_s}));
        QCOMPARE(w.EntryCount(), 1);

        // Open while a run is active is refused before anything else.
        w.IncRunningCount();
        w.miOpen->trigger();
        w.miNew->trigger();
        QCOMPARE(script.Texts().mid(1),
                 QStringList({u"Active copy. Can not close."_s, u"Active copy. Can not close."_s}));
        // Both refusals come before any file dialog, so the count stays at the one from Save.
        QCOMPARE(script.fileDialogs.size(), 1);
        QCOMPARE(w.EntryCount(), 1);
        w.DecRunningCount();

        // Open of a file that is not there: cleared list bound to that path.
        script.answers << QMessageBox::No;
        script.paths << PathOf(u"missing.vnt"_s);
        w.miOpen->trigger();
        QCOMPARE(w.EntryCount(), 0);
        QCOMPARE(w.FJobListFile, PathOf(u"missing.vnt"_s));
        QVERIFY(!w.FModified);

        // New clears without asking and leaves the list marked changed.
        w.edDef->setText(u"/root"_s);
        // New also clears the default destination and the file panel, and it marks the empty list
        // as changed.
        w.miNew->trigger();
        QVERIFY(w.FModified);
        QVERIFY(w.FJobListFile.isEmpty());
        QVERIFY(w.edDef->text().isEmpty());
        QCOMPARE(w.sbPanel[2]->text(), QString());
        // unexpected counts dialogs for which no scripted answer was queued. Zero means every
        // dialog here was foreseen.
        QCOMPARE(script.unexpected, 0);
    }

    // A save that fails part-way must leave the target's old bytes intact, show a critical
    // message, and keep the list marked changed.
    void failedSaveKeepsOldFile()
    {
        const QString path = PathOf(u"kept.vnt"_s);
        Write(path, "[Main]\r\nDefault Destination=/old\r\n");
        TDialogScript script;
        TformMain w;
        w.LoadJobList(path);
        for (int i = 0; i < 40; ++i)
            w.AddEntryRow(u"/source/%1"_s.arg(i), u"/dest"_s, u"*.*"_s, true, skNone, 0, 0, QString(), QString(),
                          ctCopy);
        const QString target = PathOf(u"new.vnt"_s);
        Write(target, "[Main]\r\nDefault Destination=/older\r\n");
        const QByteArray before = Read(target);

        // A file size limit makes the write fail part-way, like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // 512 bytes is far less than 40 entries with their many keys need, so the write stops
        // partway.
        small.rlim_cur = 512;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        script.paths << target;
        w.miSaveAs->trigger();
        // The old limit is restored before any QCOMPARE can return early, so later tests can write
        // freely.
        setrlimit(RLIMIT_FSIZE, &old);

        QCOMPARE(script.Texts(), QStringList({u"Unable to write to "_s + target}));
        QCOMPARE(script.messages.constFirst().icon, QMessageBox::Critical);
        QCOMPARE(Read(target), before);
        // The window is bound to the new path even though writing to it failed.
        QCOMPARE(w.FJobListFile, target);
        QVERIFY(w.FModified);
    }
};

QTEST_MAIN(tst_frm_Main_JobList)
#include "tst_frm_Main_JobList.moc"
