// DosTime: a file's time in DOS form, and that form as a date-time.
#include "DosTime.h"
#include "OleDateTime.h"
#include "PosixDetail.h"

#include <QDate>
#include <ctime>
#include <optional>

namespace {
// localtime_r takes the C library's time-zone lock, which the UI thread's own
// clock reads contend for while a run checks thousands of files. Zone offsets
// change only at quarter-hour instants, so the offset found for one quarter
// hour holds for every time in it.
bool LocalTimeOf(time_t seconds, std::tm &local)
{
    constexpr time_t kQuarter = 900;
    struct TOffsetCache {
        time_t quarter = -1;
        long offset = 0;
        bool valid = false;
    };
    thread_local TOffsetCache cache;
    const time_t quarter = seconds >= 0 ? seconds / kQuarter : -1;
    if (quarter < 0 || quarter != cache.quarter || !cache.valid) {
        if (!::localtime_r(&seconds, &local))
            return false;
        cache.quarter = quarter;
        cache.offset = local.tm_gmtoff;
        cache.valid = quarter >= 0;
        return true;
    }
    // Plain calendar arithmetic instead of gmtime_r, which takes that same lock.
    const long long shifted = static_cast<long long>(seconds) + cache.offset;
    long long days = shifted / 86400;
    long long secs = shifted % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from a day count since 1970-01-01 (proleptic Gregorian, eras
    // of 400 years starting on 1 March).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    local = std::tm{};
    local.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900);
    local.tm_mon = static_cast<int>(month - 1);
    local.tm_mday = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    local.tm_hour = static_cast<int>(secs / 3600);
    local.tm_min = static_cast<int>(secs / 60 % 60);
    local.tm_sec = static_cast<int>(secs % 60);
    return true;
}
} // namespace

std::optional<quint32> FsDetail::DosDateTimeOfStat(const struct stat &st)
{
    std::tm local{};
    const time_t seconds = st.st_mtim.tv_sec;
    if (!LocalTimeOf(seconds, local))
        return std::nullopt;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return std::nullopt;
    return (quint32(year - 1980) << 25) | (quint32(local.tm_mon + 1) << 21)
        | (quint32(local.tm_mday) << 16) | (quint32(local.tm_hour) << 11)
        | (quint32(local.tm_min) << 5) | quint32(local.tm_sec / 2);
}

namespace {
// Seconds of wall-clock time since the Julian day 0; nullopt for an impossible value.
std::optional<qint64> DosWallClockSeconds(quint32 dos)
{
    const QDate date(int(dos >> 25) + 1980, int((dos >> 21) & 0x0F), int((dos >> 16) & 0x1F));
    const int hour = int((dos >> 11) & 0x1F);
    const int minute = int((dos >> 5) & 0x3F);
    const int second = int(dos & 0x1F) * 2;
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return date.toJulianDay() * 86400 + hour * 3600 + minute * 60 + second;
}
} // namespace

bool DosTimesOneHourApart(quint32 first, quint32 second)
{
    const auto a = DosWallClockSeconds(first);
    const auto b = DosWallClockSeconds(second);
    return a && b && (*a - *b == 3600 || *b - *a == 3600);
}

double DosDateTimeToOle(quint32 dos)
{
    const int year = int(dos >> 25) + 1980;
    const int month = int((dos >> 21) & 0x0F);
    const int day = int((dos >> 16) & 0x1F);
    const int hour = int((dos >> 11) & 0x1F);
    const int minute = int((dos >> 5) & 0x3F);
    const int second = int(dos & 0x1F) * 2;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return 0;
    // Plain calendar arithmetic: a DOS time is a wall-clock reading, no zone.
    return OleFromDate(date, (hour * 3600 + minute * 60 + second) / 86400.0);
}
