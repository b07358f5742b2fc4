// Tests of the change rule: size and two-second local time, and the one-hour
// shift that only a disk keeping local time without a zone may show.
#include <QTest>
#include "FileSystem.h"
#include "ut_fileUtils.h"

namespace {
// Packs a local date and time into the DOS layout: years since 1980 from bit 25, then month, day,
// hour and minute, and seconds halved in the low five bits. Halving is why one second apart still
// matches, since 12:00:01 and 12:00:00 both give a seconds field of 0.
quint32 DosOf(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return quint32(d.year() - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16
        | quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
}
} // namespace

class tst_ut_fileUtils : public QObject {
    Q_OBJECT
private slots:
    void changeRule_data();
    void changeRule();
};

void tst_ut_fileUtils::changeRule_data()
{
    // destSecs: the destination's time relative to the source's (no value: no
    // destination); hourShift: the destination keeps local time only.
    QTest::addColumn<qint64>("destSize");
    QTest::addColumn<QVariant>("destSecs");
    QTest::addColumn<bool>("hourShift");
    QTest::addColumn<bool>("changed");
    // An invalid QVariant is the row marker for a destination with no time at all.
    const QVariant none;
    QTest::newRow("same") << qint64(10) << QVariant(0) << false << false;
    QTest::newRow("same within two seconds") << qint64(10) << QVariant(1) << false << false;
    QTest::newRow("other size") << qint64(11) << QVariant(0) << false << true;
    QTest::newRow("other time") << qint64(10) << QVariant(-4) << false << true;
    QTest::newRow("an hour later") << qint64(10) << QVariant(3600) << false << true;
    QTest::newRow("an hour later, local-time disk") << qint64(10) << QVariant(3600) << true << false;
    QTest::newRow("an hour earlier, local-time disk") << qint64(10) << QVariant(-3600) << true
                                                      << false;
    QTest::newRow("an hour and other size, local-time disk") << qint64(9) << QVariant(3600)
                                                             << true << true;
    // 3602 s later packs as 13:00:02, a seconds field of 1 against the source's 0, so even with
    // the hour allowed for, the times differ.
    QTest::newRow("an hour and two seconds, local-time disk") << qint64(10) << QVariant(3602)
                                                              << true << true;
    QTest::newRow("two hours, local-time disk") << qint64(10) << QVariant(7200) << true << true;
    // A size of -1 leaves openedSize empty in the test, so this row has neither size nor time.
    QTest::newRow("no destination, local-time disk") << qint64(-1) << none << true << true;
}

void tst_ut_fileUtils::changeRule()
{
    QFETCH(qint64, destSize);
    QFETCH(QVariant, destSecs);
    QFETCH(bool, hourShift);
    QFETCH(bool, changed);
    const QDateTime when(QDate(2024, 10, 27), QTime(12, 0, 0));
    const TFileFacts source{qint64(10), DosOf(when)};
    TFileFacts dest;
    // Facts left unset stand for a destination that is not there.
    if (destSize >= 0)
        dest.openedSize = destSize;
    // The offset is applied before packing, so it passes through the same two-second rounding as a
    // real disk time.
    if (destSecs.isValid())
        dest.dosTime = DosOf(when.addSecs(destSecs.toLongLong()));
    QCOMPARE(FileChanged(source, dest, hourShift), changed);
}

QTEST_GUILESS_MAIN(tst_ut_fileUtils)
#include "tst_ut_fileUtils.moc"
