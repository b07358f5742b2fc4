// ut_schedule: encoding, decoding and meaning of the schedule value.
#include "ut_schedule.h"

#include "ut_General.h"
#include <QDate>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
QDate DateOfIsoWeek(int year, int week, int isoDay)
{
    const QDate jan4(year, 1, 4);
    const QDate week1Monday = jan4.addDays(1 - jan4.dayOfWeek());
    return week1Monday.addDays(qint64(week - 1) * 7 + (isoDay - 1));
}

int IsoWeeksInYear(int year)
{
    return QDate(year, 12, 28).weekNumber();
}

// The whole-day part of a schedule value as a list position; values beyond
// the int range give -1 (no item).
int WholeDays(TDateTime value)
{
    const double days = std::trunc(value);
    if (!(days >= INT_MIN && days <= INT_MAX))
        return -1;
    return static_cast<int>(days);
}

int NearestWhole(double value)
{
    const double r = std::round(value);
    if (!(r >= INT_MIN)) // also NaN
        return r > 0 ? INT_MAX : INT_MIN;
    if (r > INT_MAX)
        return INT_MAX;
    return static_cast<int>(r);
}
} // namespace

bool EncodeSchedule(qint32 kind, const TScheduleFields &fields, TDateTime *value)
{
    switch (kind) {
    case skNone:
        *value = 0;
        return true;
    case skFixed:
    case skDaily:
        *value = fields.When;
        return true;
    case skHourly:
        *value = fields.Hours;
        return true;
    case skWeekly:
        *value = fields.ListPosition + fields.TimeOfDay;
        return true;
    case skMonthly:
        *value = fields.ListPosition + 1 + fields.TimeOfDay;
        return true;
    default:
        return false;
    }
}

TScheduleFields DecodeSchedule(qint32 kind, TDateTime value)
{
    TScheduleFields fields;
    switch (kind) {
    case skFixed:
    case skDaily:
        fields.When = value;
        break;
    case skHourly:
        fields.Hours = NearestWhole(value);
        break;
    case skWeekly:
        fields.ListPosition = WholeDays(value);
        fields.TimeOfDay = OleTimePart(value);
        break;
    case skMonthly: {
        const int day = WholeDays(value);
        fields.ListPosition = day > INT_MIN ? day - 1 : -1;
        fields.TimeOfDay = OleTimePart(value);
        break;
    }
    default:
        break;
    }
    return fields;
}

TDateTime NextRunOf(qint32 kind, TDateTime value, TDateTime lastRun, TDateTime now)
{
    const TDateTime base = lastRun == 0 ? now : lastRun;
    switch (kind) {
    case skFixed:
        return value;
    case skDaily:
        return base + 1;
    case skHourly:
        // A count below 1 (or not a number) would make the entry due again
        // within moments of each run's end, for ever: such an entry is never
        // due. The editor refuses such counts; a hand-edited job list may not.
        return value >= 1 ? base + value / 24 : 0;
    case skWeekly: {
        const double time = OleTimePart(value);
        const QDate baseDate = DateTimeFromOle(base).date();
        if (!baseDate.isValid())
            return 0;
        int year = 0;
        const int week = baseDate.weekNumber(&year);
        int day = static_cast<int>(OleDatePart(value)) + 1;
        if (day < 1 || day > 7)
            day = 1;
        const TDateTime next = OleFromDate(DateOfIsoWeek(year, week, day), time);
        if (now > next) {
            return week + 1 <= IsoWeeksInYear(year)
                ? OleFromDate(DateOfIsoWeek(year, week + 1, day), time)
                : OleFromDate(DateOfIsoWeek(year + 1, 1, day), time);
        }
        return next;
    }
    case skMonthly: {
        // A day below 1 can only come from a hand-edited job list; there is no
        // such calendar day, so the entry is treated as unscheduled.
        const double whole = OleDatePart(value);
        const QDate baseDate = DateTimeFromOle(base).date();
        if (whole < 1 || !baseDate.isValid())
            return 0;
        const QDate firstOfNext = QDate(baseDate.year(), baseDate.month(), 1).addMonths(1);
        const int day = static_cast<int>(std::min<double>(whole, firstOfNext.daysInMonth()));
        return OleFromDate(QDate(firstOfNext.year(), firstOfNext.month(), day), OleTimePart(value));
    }
    default:
        return 0;
    }
}

QString ScheduleTextOf(qint32 kind, TDateTime value)
{
    switch (kind) {
    case skNone:
        return EngineText::sNoSchedule;
    case skFixed:
        return EngineText::sFixedAt.arg(DateTimeText(value));
    case skDaily:
        return EngineText::sDailyAt.arg(DateTimeText(value));
    case skHourly:
        return EngineText::sEveryHours.arg(GeneralNumberText(value));
    case skWeekly:
        return WeeklyText(value);
    case skMonthly:
        return MonthlyText(value);
    default:
        return QString();
    }
}
