// ut_jobList: job list files (*.vnt), read into plain records and written back.
// Whoever shows or runs a job list (the window, the command-line runner) turns
// the records into entries and back; this unit knows the file and nothing else.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>
#include "OleDateTime.h"

// One entry section, with the values as the file holds them.
struct TJobListEntry {
    bool Active = true;           // "Active"; the row's check mark
    QString Src;                  // "Src" ("Caption" is written from it too)
    QString Dest;                 // "Dest"
    QString FileExt = QStringLiteral("*.*");   // "FileExt"; never empty after reading
    qint32 Schedule = 0;          // "Schedule": TScheduleKind, -1 kept as it is
    TDateTime ScheduleTime = 0;   // "Schedule Time"
    TDateTime LastRun = 0;        // "Last"
    // "Next" is written from this; reading leaves it 0, since the next run is
    // always computed again from the schedule and the last run.
    TDateTime NextRun = 0;
    QString ActionBefore;         // "ActionBefore"
    QString ActionAfter;          // "ActionAfter"
    quint8 CopyType = 0;          // "CopyType": TCopyType
    // Keys added later are written after "CopyType", in the order they are
    // declared here, and read with a default that keeps an older file's entry
    // behaving as it did (ReadEntry and WriteEntry in ut_jobList.cpp).
    qint32 DeleteLimit = 50;      // "DeleteLimit": percent, 0 to 100; 0 no limit
    qint32 Versions = 0;          // "Versions": TVersionsMode; an older entry keeps none
    QString VersionsFolder;       // "VersionsFolder": empty for the one inside the destination
    qint32 KeepDays = 30;         // "KeepDays": 0 keeps versions for ever
    // Runs that start by themselves. Written only when on, so that a job list
    // that uses neither stays as it was.
    bool RunOnConnect = false;    // "RunOnConnect": "1" or "0"
    qint32 RunOnChange = 0;       // "RunOnChange": seconds of quiet, 0 off
};

// A whole job list: the "Main" section and the entry sections in file order.
struct TJobList {
    QString DefaultDestination;   // "Default Destination" of "Main"
    std::vector<TJobListEntry> Entries;
};

// Reads a job list file. Never fails: a missing or unreadable file reads as an
// empty list, unreadable numbers and dates as their defaults. Every section but
// the one named exactly "Main" is an entry, in file order, whatever its name.
// Dates and times are read in the locale's short date and long time formats.
TJobList ReadJobList(const QString &path);

// Writes `list` to `path` as a new file: "Main", then the entries as sections
// "0", "1", ... with their keys in a fixed order; nothing of an old file at that
// path survives. The old file stays whole until the new one is complete.
// Throws EProfileWriteError ("Unable to write to <path>") when it cannot be written.
void WriteJobList(const QString &path, const TJobList &list);

// The date-time texts of a job list: the locale's short date and, unless the
// value is exactly midnight, a blank and the long time (whole seconds).
QString JobListDateTimeText(TDateTime value);
// Reads such a text; 0 when it does not parse.
TDateTime JobListDateTimeValue(const QString &text);
