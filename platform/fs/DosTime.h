// DosTime: the DOS file date-time form (local time, two-second resolution)
// by which the change rule compares files.
#pragma once

#include <QtGlobal>

// DOS date-time to the day count of OleDateTime.h; 0 for an impossible value.
double DosDateTimeToOle(quint32 dosDateTime);
