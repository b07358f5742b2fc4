// OleDateTime: the program's date-time value (days since 30 Dec 1899, local time)
// and the one clock every schedule, row text and due test reads.
#pragma once

#include <QDateTime>
#include <functional>

// Days since 30 December 1899 00:00 local time; the fraction is the time of day.
// 0 means "not set". Negative values count days before that date with a positive
// time-of-day fraction (-1.25 is 29 Dec 1899 06:00), as the OLE convention has it.
using TDateTime = double;

// 30 December 1899 as a Julian day: day 0 of the type. A constant, so that
// values computed during static initialisation (in any unit) are right.
inline constexpr qint64 kOleEpochJulianDay = 2415019;
// Day 0 as a date.
QDate OleEpochDate();
// A calendar date plus a time of day given as a fraction of a day (0 <= f < 1),
// as a day count; no time zone is involved, so a wall-clock reading (a job list
// value, a DOS file time, a schedule step) keeps its reading on the night the
// clocks change. Before day 0 the whole part counts backwards, the time of day
// does not.
TDateTime OleFromDate(const QDate &date, double dayFraction);
// The same with the time of day as a QTime (milliseconds kept).
TDateTime OleFromParts(const QDate &date, const QTime &time);
// A time of day as a fraction of a day.
double OleDayFraction(const QTime &time);

// Local date-time to the day count. An invalid QDateTime gives 0.
TDateTime OleFromDateTime(const QDateTime &local);
// Day count to a local QDateTime, rounded to the millisecond. Never fails; values
// far outside the calendar give an invalid QDateTime.
QDateTime DateTimeFromOle(TDateTime value);

// Whole-day part (the date) and time-of-day part of a value, both as day counts.
double OleDatePart(TDateTime value);
double OleTimePart(TDateTime value);

// "The current date-time": the system clock unless a test has set a source.
// Safe to call from any thread.
QDateTime CurrentDateTime();
TDateTime CurrentOle();

// Seam for tests: makes CurrentDateTime() return what `source` gives; an empty
// function restores the system clock. Returns the source that was in place.
using DateTimeSource = std::function<QDateTime()>;
DateTimeSource SetCurrentDateTimeSource(DateTimeSource source);

// True while no test has set a source: callers may then key caches on the cheap
// QDateTime::currentMSecsSinceEpoch(), which needs no time-zone lookup.
bool CurrentDateTimeIsSystemClock();
