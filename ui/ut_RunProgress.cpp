// ut_RunProgress: the figures and texts of runs in progress.
#include "ut_RunProgress.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "ut_WindowTexts.h"

namespace {
// One unit per byte, plus kFileCost per file, so small files still weigh something: 10 files of
// 1000 bytes in all give 1000 + 10 × 32768 = 328680 units.
double Units(qint32 files, qint64 bytes)
{
    return static_cast<double>(bytes) + TTimeLeft::kFileCost * files;
}

// One decimal in traditional units (1024-based, "KB"/"MB"), in the user's locale.
QString Bytes(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
} // namespace

qint64 TTimeLeft::Update(const TRunProgress &figures)
{
    const double done = Units(figures.filesDone, figures.bytesDone);
    // The baseline is the first reading with any work done. It still returns -1, because one
    // reading gives no rate.
    if (FStartMs < 0) {
        // The walk before the first copy says nothing about the copying rate.
        if (done <= 0)
            return -1;
        FStartMs = figures.elapsedMs;
        FStartUnits = done;
        return -1;
    }
    // Measuring goes on while totals are unknown, but a time left against a moving total would
    // mislead.
    if (!figures.totalsKnown)
        return -1;
    const qint64 measuredMs = figures.elapsedMs - FStartMs;
    const double measured = done - FStartUnits;
    // Example: 2500 ms since the baseline, 5 MB of units done since then, 10 MB of units left → 10
    // × 2500 / 5 = 5000 ms.
    if (measuredMs < kMeasureMs || measured <= 0)
        return -1;
    // Clamped so that work done beyond the total gives 0, not a negative time.
    const double left =
        std::max(0.0, Units(figures.filesTotal, figures.bytesTotal) - done);
    return std::llround(left * static_cast<double>(measuredMs) / measured);
}

void TRunProgressBoard::Begin(const void *run)
{
    FRuns.insert(run, TRun());
}

void TRunProgressBoard::Update(const void *run, const TRunProgress &figures)
{
    // A last report may come in after its run has ended.
    const auto found = FRuns.find(run);
    // Unknown handles are dropped, so Remove followed by a late Update does not bring a run back.
    if (found == FRuns.end())
        return;
    TRun &r = *found;
    TRunProgress next = figures;
    // A file that grew while it was copied writes more than was planned; the
    // total follows, and no total ever goes back.
    next.filesTotal = std::max({next.filesTotal, r.shown.filesTotal, next.filesDone});
    next.bytesTotal = std::max({next.bytesTotal, r.shown.bytesTotal, next.bytesDone});
    // Once a run's totals are known they stay known, even if a later report says otherwise.
    next.totalsKnown = next.totalsKnown || r.shown.totalsKnown;
    r.shown = next;
    // The time left is measured on the raised totals, the same figures the text shows.
    r.msLeft = r.timeLeft.Update(next);
}

void TRunProgressBoard::Remove(const void *run)
{
    FRuns.remove(run);
}

TRunProgress TRunProgressBoard::Sum(qint64 *msLeft) const
{
    // Starts as known and as 0 ms. One run with unknown totals makes the sum unknown. A finished
    // run leaves the time alone.
    TRunProgress sum;
    sum.totalsKnown = true;
    *msLeft = 0;
    for (const TRun &r : FRuns) {
        sum.filesDone += r.shown.filesDone;
        sum.filesTotal += r.shown.filesTotal;
        sum.bytesDone += r.shown.bytesDone;
        sum.bytesTotal += r.shown.bytesTotal;
        sum.totalsKnown = sum.totalsKnown && r.shown.totalsKnown;
        // Runs go on side by side: the last to end decides.
        const bool copying = r.shown.filesDone < r.shown.filesTotal || !r.shown.totalsKnown;
        // After one copying run gives -1, the guard keeps -1. Otherwise the longest remaining run
        // wins.
        if (*msLeft >= 0 && copying)
            *msLeft = r.msLeft < 0 ? -1 : std::max(*msLeft, r.msLeft);
    }
    return sum;
}

QString TRunProgressBoard::Figures(const TRunProgress &sum, qint64 msLeft) const
{
    const QLocale locale;
    if (!sum.totalsKnown)
        return WindowText::sProgressCounting.arg(locale.toString(sum.filesDone),
                                                 Bytes(sum.bytesDone));
    // The totals are known and nothing is planned, so no "0 of 0" text is shown.
    if (sum.filesTotal == 0)
        return WindowText::sProgressNothing;
    QString text = WindowText::sProgressCopied.arg(
        locale.toString(sum.filesDone), locale.toString(sum.filesTotal), Bytes(sum.bytesDone),
        Bytes(sum.bytesTotal));
    // With everything copied, no time-left part is added.
    if (sum.filesDone >= sum.filesTotal)
        return text;
    return text + QStringLiteral(", ") + (msLeft >= 0 ? TimeLeftText(msLeft) : WindowText::sProgressEstimating);
}

QString TRunProgressBoard::StatusText() const
{
    if (FRuns.isEmpty())
        return QString();
    qint64 msLeft = -1;
    const TRunProgress sum = Sum(&msLeft);
    const QString figures = Figures(sum, msLeft);
    if (FRuns.size() == 1)
        return figures;
    // With several runs, their count comes first and the sums follow.
    return WindowText::sProgressRuns.arg(QLocale().toString(FRuns.size()), figures);
}

QString TRunProgressBoard::TrayText() const
{
    // Empty when no run is in progress, so the tray hint is empty too.
    const QString status = StatusText();
    if (status.isEmpty())
        return QString();
    // The tray shows at most 127 characters of its hint.
    return (WindowText::sVantor + QStringLiteral(": ") + status).left(127);
}

QString TRunProgressBoard::TimeLeftText(qint64 ms)
{
    // Rounded up to whole seconds, with at least 1: 1 ms and 0 ms both show "about 1 s left".
    const qint64 seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return WindowText::sProgressSecondsLeft.arg(std::max<qint64>(seconds, 1));
    // Minutes are rounded up too: 61 s → 2 min. From 90 minutes on, hours are shown: 5400 s → 90
    // min → "about 1 h 30 min left".
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 90)
        return WindowText::sProgressMinutesLeft.arg(minutes);
    return WindowText::sProgressHoursLeft.arg(minutes / 60).arg(minutes % 60);
}
