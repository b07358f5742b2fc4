// ut_schedule: the schedule value, one number per entry whose meaning depends
// on the schedule kind. Its encoding from the editor's boxes, its decoding
// back into them, the next run it gives and its Schedule column text, all
// in one place.
#pragma once

#include <QString>
#include "OleDateTime.h"
#include "ut_entryKinds.h"

// A schedule value taken apart the way the entry editor shows it. Only the
// members of the kind in question mean anything.
struct TScheduleFields {
    TDateTime When = 0;     // fixed: date and time; daily: time of day (its date is ignored)
    int Hours = 0;          // hourly: the count of hours
    // weekly: position in the weekday list (0 = Monday); monthly: position in
    // the day list (0 = the 1st); -1 or below: none.
    int ListPosition = -1;
    double TimeOfDay = 0;   // weekly and monthly: fraction of a day
};

// The value `fields` give for `kind`. False for no kind chosen or an unknown
// kind; `value` is then left alone.
bool EncodeSchedule(qint32 kind, const TScheduleFields &fields, TDateTime *value);
// The fields `value` stands for under `kind` (all defaults for a kind without
// fields). A whole-day part beyond the int range gives no list position; an
// hour count is rounded to the nearest whole and held within the int range.
TScheduleFields DecodeSchedule(qint32 kind, TDateTime value);

// The next due time of a schedule after a run that ended at `lastRun` (0 =
// never ran: counted from `now`). Never fails; unknown kinds, a monthly day
// below 1 and an hourly count below 1 give 0 (never due).
TDateTime NextRunOf(qint32 kind, TDateTime value, TDateTime lastRun, TDateTime now);
// The Schedule column text; empty for unknown kinds.
QString ScheduleTextOf(qint32 kind, TDateTime value);
