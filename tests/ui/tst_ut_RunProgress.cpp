// What the status bar and the tray say while runs copy: the texts for each
// stage of a run, a time left that comes from the measured rate only, and
// totals that never go back.
#include <QLocale>
#include <QTest>

#include "ut_RunProgress.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMiB = 1024 * 1024;

TRunProgress Figures(qint32 filesDone, qint32 filesTotal, qint64 bytesDone, qint64 bytesTotal,
                         bool known, qint64 elapsedMs)
{
    TRunProgress f;
    f.filesDone = filesDone;
    f.filesTotal = filesTotal;
    f.bytesDone = bytesDone;
    f.bytesTotal = bytesTotal;
    f.totalsKnown = known;
    f.elapsedMs = elapsedMs;
    return f;
}
} // namespace

class tst_ut_RunProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void textsOfOneRun_data()
    {
        QTest::addColumn<QList<TRunProgress>>("readings");
        QTest::addColumn<QString>("text");
        QTest::newRow("still walking")
            << QList{Figures(3, 7, 3 * kMiB, 7 * kMiB, false, 500)}
            << u"Copied 3 files, 3.0 MB (still counting what to copy)"_s;
        QTest::newRow("nothing to copy")
            << QList{Figures(0, 0, 0, 0, true, 800)} << u"Nothing to copy"_s;
        QTest::newRow("too early for a time left")
            << QList{Figures(1, 10, kMiB, 10 * kMiB, true, 100),
                     Figures(2, 10, 2 * kMiB, 10 * kMiB, true, 1000)}
            << u"Copied 2 of 10 files, 2.0 MB of 10.0 MB, estimating the time left"_s;
        // One file of 1 MiB (plus its file cost) a second, measured from the
        // first copied file on: 8 files left.
        QTest::newRow("steady rate")
            << QList{Figures(1, 10, kMiB, 10 * kMiB, true, 5000),
                     Figures(4, 10, 4 * kMiB, 10 * kMiB, true, 8000)}
            << u"Copied 4 of 10 files, 4.0 MB of 10.0 MB, about 6 s left"_s;
        QTest::newRow("everything copied, run still checking")
            << QList{Figures(1, 2, 10, 20, true, 100), Figures(2, 2, 20, 20, true, 9000)}
            << u"Copied 2 of 2 files, 20 bytes of 20 bytes"_s;
        QTest::newRow("large numbers")
            << QList{Figures(1, 1'000'000, 1, 5000 * kMiB, true, 0)}
            << u"Copied 1 of 1,000,000 files, 1 bytes of 4.9 GB, estimating the time left"_s;
    }
    void textsOfOneRun()
    {
        QFETCH(QList<TRunProgress>, readings);
        QFETCH(QString, text);
        TRunProgressBoard board;
        int run = 0;
        board.Begin(&run);
        for (const TRunProgress &f : readings)
            board.Update(&run, f);
        QCOMPARE(board.StatusText(), text);
        QCOMPARE(board.TrayText(), u"Vantor: "_s + text);
    }

    void timeLeftFollowsTheMeasuredRate()
    {
        TTimeLeft timeLeft;
        // The walk before the first copy is not part of the rate, however long.
        QCOMPARE(timeLeft.Update(Figures(0, 0, 0, 0, false, 60'000)), -1);
        QCOMPARE(timeLeft.Update(Figures(10, 100, 0, 0, false, 61'000)), -1);
        // Totals not final: no time left, whatever the rate.
        QCOMPARE(timeLeft.Update(Figures(20, 100, 0, 0, false, 64'000)), -1);
        // 30 small files in 4 s since the first reading: 60 left take 8 s.
        QCOMPARE(timeLeft.Update(Figures(40, 100, 0, 0, true, 65'000)), 8000);
        // Slower now (31 files in 10 s): the estimate grows honestly.
        QCOMPARE(timeLeft.Update(Figures(41, 100, 0, 0, true, 71'000)), 19'032);
        // Large files: bytes weigh, not the count alone.
        TTimeLeft big;
        big.Update(Figures(0, 2, kMiB, 1024 * kMiB, true, 0));
        const qint64 left = big.Update(Figures(0, 2, 101 * kMiB, 1024 * kMiB, true, 10'000));
        QVERIFY2(left > 91'000 && left < 93'000, qPrintable(QString::number(left)));
    }

    void totalsNeverGoBack()
    {
        TRunProgressBoard board;
        int run = 0;
        board.Begin(&run);
        board.Update(&run, Figures(1, 10, 100, 1000, true, 0));
        // A smaller total afterwards (a file removed meanwhile) is not shown.
        board.Update(&run, Figures(2, 8, 200, 800, true, 100));
        QCOMPARE(board.StatusText(), u"Copied 2 of 10 files, 200 bytes of 1,000 bytes, "
                                     u"estimating the time left"_s);
        // A file that grew while it was copied: the total follows the bytes written.
        board.Update(&run, Figures(3, 10, 1500, 1000, true, 200));
        QVERIFY2(board.StatusText().contains(u"1.5 kB of 1.5 kB"_s), qPrintable(board.StatusText()));
        // Once final, totals stay final.
        board.Update(&run, Figures(4, 10, 1600, 1000, false, 300));
        QVERIFY(!board.StatusText().contains(u"counting"_s));
    }

    void severalRunsAddUp()
    {
        TRunProgressBoard board;
        int first = 0, second = 0;
        QCOMPARE(board.StatusText(), QString());
        board.Begin(&first);
        board.Begin(&second);
        QCOMPARE(board.StatusText(), u"2 runs: Copied 0 files, 0 bytes (still counting what to copy)"_s);
        board.Update(&first, Figures(1, 4, kMiB, 4 * kMiB, true, 0));
        board.Update(&second, Figures(2, 3, 0, 0, false, 0));
        QCOMPARE(board.StatusText(), u"2 runs: Copied 3 files, 1.0 MB (still counting what to copy)"_s);
        board.Update(&second, Figures(3, 3, 0, 0, true, 10));
        QCOMPARE(board.StatusText(), u"2 runs: Copied 4 of 7 files, 1.0 MB of 4.0 MB, "
                                     u"estimating the time left"_s);
        board.Remove(&first);
        board.Remove(&second);
        QVERIFY(board.IsEmpty());
        // A late report of an ended run brings nothing back.
        board.Update(&first, Figures(4, 4, kMiB, kMiB, true, 20));
        QVERIFY(board.IsEmpty());
        QCOMPARE(board.StatusText(), QString());
        QCOMPARE(board.TrayText(), QString());
    }

    void timeLeftTexts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second") << qint64(10) << u"about 1 s left"_s;
        QTest::newRow("seconds") << qint64(44'100) << u"about 45 s left"_s;
        QTest::newRow("a minute") << qint64(60'000) << u"about 1 min left"_s;
        QTest::newRow("minutes, rounded up") << qint64(121'000) << u"about 3 min left"_s;
        QTest::newRow("hours") << qint64(70 * 60'000) * 3 << u"about 3 h 30 min left"_s;
    }
    void timeLeftTexts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TRunProgressBoard::TimeLeftText(ms), text);
    }
};

QTEST_GUILESS_MAIN(tst_ut_RunProgress)
#include "tst_ut_RunProgress.moc"
