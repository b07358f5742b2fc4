// DosTime: the DOS file date-time form (local time, two-second resolution)
// by which the change rule compares files.
#pragma once

#include <QtGlobal>

// DOS date-time to the day count of OleDateTime.h; 0 for an impossible value.
double DosDateTimeToOle(quint32 dosDateTime);

// Whether two DOS date-times lie exactly one hour apart, either way round:
// how a file that did not change looks, after the clocks moved for daylight
// saving, on a disk that keeps local time without a zone offset. False when
// either value is impossible.
bool DosTimesOneHourApart(quint32 first, quint32 second);
