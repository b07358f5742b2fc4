// ut_entryKinds: the kinds an entry's stored numbers stand for (schedule kind,
// copy type). Small on purpose: the entry editor needs these and nothing else
// of the engine.
#pragma once

#include <QtGlobal>

// Schedule kinds, stored as numbers in job list files; -1 = no kind chosen.
enum TScheduleKind : qint32 {
    skUnset = -1,
    skNone = 0,
    skFixed = 1,
    skDaily = 2,
    skHourly = 3,
    skWeekly = 4,
    skMonthly = 5,
};

// Copy types, stored as numbers in job list files.
enum TCopyType : quint8 {
    ctNothing = 0,
    ctReplicate = 1,
    ctCopy = 2,
};
