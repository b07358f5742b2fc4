// OleDateTime: day counts since 30 Dec 1899 and the settable clock.
#include "OleDateTime.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>

namespace {
// Milliseconds in a day; the time-of-day fraction is milliseconds since midnight divided by this.
constexpr double kMsecsPerDay = 86400000.0;

// Guards the test source; every read or write of Source() goes through this lock.
QMutex &SourceLock()
{
    static QMutex lock;
    return lock;
}
DateTimeSource &Source()
{
    static DateTimeSource source;
    return source;
}
} // namespace

QDate OleEpochDate()
{
    return QDate::fromJulianDay(kOleEpochJulianDay);
}

TDateTime OleFromDate(const QDate &date, double dayFraction)
{
    // Day 0 itself with a fraction of 0.5 gives 0.5 (noon, 30 Dec 1899); 31 Dec 1899 at the same
    // time gives 1.5.
    const double days = static_cast<double>(date.toJulianDay() - kOleEpochJulianDay);
    // Before the epoch the whole part counts backwards, the time of day does not.
    return days >= 0 ? days + dayFraction : days - dayFraction;
}

double OleDayFraction(const QTime &time)
{
    return time.msecsSinceStartOfDay() / kMsecsPerDay;
}

TDateTime OleFromParts(const QDate &date, const QTime &time)
{
    return OleFromDate(date, OleDayFraction(time));
}

TDateTime OleFromDateTime(const QDateTime &local)
{
    if (!local.isValid())
        return 0;
    // The day count is a local wall-clock reading, so a value in another zone is first moved to
    // local time.
    const QDateTime inLocal = local.toLocalTime();
    return OleFromParts(inLocal.date(), inLocal.time());
}

QDateTime DateTimeFromOle(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return QDateTime();
    double whole = std::trunc(value);
    // fabs keeps the time of day positive for negative values: -1.25 gives whole -1 and 21600000
    // ms, so 06:00 on day -1.
    qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
    if (msecs >= qint64(86400000)) {  // rounding reached the next midnight
        msecs -= 86400000;
        // For example -1.9999999999 rounds to a full day of milliseconds and becomes day -2 at
        // 00:00.
        whole += value >= 0 ? 1 : -1;
    }
    const QDate date = QDate::fromJulianDay(kOleEpochJulianDay + static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

double OleDatePart(TDateTime value)
{
    return std::trunc(value);
}

double OleTimePart(TDateTime value)
{
    return std::fabs(value - std::trunc(value));
}

QDateTime CurrentDateTime()
{
    // The source is copied under the lock and called outside it, so a source that itself calls
    // CurrentDateTime or SetCurrentDateTimeSource does not lock the mutex twice.
    DateTimeSource source;
    {
        QMutexLocker locker(&SourceLock());
        source = Source();
    }
    return source ? source() : QDateTime::currentDateTime();
}

bool CurrentDateTimeIsSystemClock()
{
    QMutexLocker locker(&SourceLock());
    return !Source();
}

TDateTime CurrentOle()
{
    return OleFromDateTime(CurrentDateTime());
}

DateTimeSource SetCurrentDateTimeSource(DateTimeSource source)
{
    QMutexLocker locker(&SourceLock());
    DateTimeSource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}
