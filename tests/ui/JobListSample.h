// JobListSample: a job list of any length whose entries differ in every field,
// and a field-by-field comparison of two windows' lists. Shared by the job list
// test and the scale benchmark.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cmath>

#include "frm_Main.h"
#include "ut_classes.h"
#include "TEntryList.h"

// Adds `count` entries to `w` (and a default root). Dates are whole seconds,
// since a job list keeps no fractions; texts hold "=", "[", ";" and letters
// beyond ASCII, but no blanks at their ends, which values never keep.
inline void FillSampleJobList(TformMain &w, int count)
{
    using namespace Qt::StringLiterals;
    // The default root holds a space and letters beyond ASCII, so a save and load that loses
    // either shows up as a difference in the root, the first field compared.
    w.edDef->setText(u"/media/backup \u00e9t\u00e9"_s);
    for (int i = 0; i < count; ++i) {
        // Each run of seven entries covers every kind from -1 to 5, e.g. i = 0 gives -1 and i = 6
        // gives 5; a kind not named in the switch keeps a schedule time of 0.
        const int kind = i % 7 - 1;   // -1 (unchosen) to 5
        double scheduleTime = 0;
        switch (kind) {
        // Each fraction is a whole number of seconds over 86400, so it survives a list that keeps
        // whole seconds, e.g. i = 10 gives 45010 + 370/86400.
        case skFixed: scheduleTime = 45000 + i % 400 + (i * 37 % 86400) / 86400.0; break;
        case skDaily: scheduleTime = (i * 61 % 86400) / 86400.0; break;
        // The hourly time is a plain count from 1 to 48 with no fraction.
        case skHourly: scheduleTime = 1 + i % 48; break;
        case skWeekly: scheduleTime = 1 + i % 7 + (i * 13 % 86400) / 86400.0; break;
        case skMonthly: scheduleTime = 1 + i % 28 + (i * 17 % 86400) / 86400.0; break;
        default: break;
        }
        // Every fifth entry (i % 5 == 0) has never run and keeps 0; the others get a date with a
        // whole-second fraction, e.g. i = 1 gives 44001 + 7919/86400.
        const double last = i % 5 == 0 ? 0 : 44000 + i % 1000 + (i * 7919 % 86400) / 86400.0;
        // Each field cycles with a different period (checked 2 of 3, mask 13, before-action empty
        // every 4th, after-action every 6th, copy type 3, braced values 101, 3, 4 and 90), so
        // neighbouring rows seldom agree and a row written into the wrong slot is caught.
        w.AddEntryRow(u"/data/src %1/\u00e4=[x];y/"_s.arg(i), u"/media/backup/dst%1/"_s.arg(i),
                      u"*.%1"_s.arg(i % 13), i % 3 != 0, kind, scheduleTime, last,
                      i % 4 == 0 ? QString() : u"/usr/bin/before --n=%1"_s.arg(i),
                      i % 6 == 0 ? QString() : u"https://example.org/after?i=%1"_s.arg(i),
                      static_cast<quint8>(i % 3),
                      {i % 101, i % 3, i % 4 == 1 ? u"/media/versions %1"_s.arg(i) : QString(), i % 90});
    }
}

// The first field in which the two lists differ, or an empty text.
inline QString CompareJobLists(TformMain &a, TformMain &b)
{
    using namespace Qt::StringLiterals;
    // The root is compared before the count, so it is reported even when the lists also differ in
    // length.
    if (a.edDef->text() != b.edDef->text())
        return u"default root: %1 / %2"_s.arg(a.edDef->text(), b.edDef->text());
    // The count must match before the row loop, because the loop indexes b with a's rows.
    if (a.EntryCount() != b.EntryCount())
        return u"count: %1 / %2"_s.arg(a.EntryCount()).arg(b.EntryCount());
    for (int row = 0; row < a.EntryCount(); ++row) {
        const TDataObject *x = a.EntryAt(row);
        const TDataObject *y = b.EntryAt(row);
        // Builds the report, e.g. "row 3 Dest: /a/ / /b/".
        const auto differs = [row](const char *field, const QString &p, const QString &q) {
            return u"row %1 %2: %3 / %4"_s.arg(row).arg(QString::fromLatin1(field), p, q);
        };
        if (x->FSource != y->FSource)
            return differs("Src", x->FSource, y->FSource);
        if (x->FDest != y->FDest)
            return differs("Dest", x->FDest, y->FDest);
        if (x->FFileMask != y->FFileMask)
            return differs("FileExt", x->FFileMask, y->FFileMask);
        // Whether a row is active comes from the list's checked state, not from a field of the
        // entry.
        if (a.EntryList().IsChecked(row) != b.EntryList().IsChecked(row))
            return differs("Active", QString::number(a.EntryList().IsChecked(row)),
                           QString::number(b.EntryList().IsChecked(row)));
        if (x->FSchedule != y->FSchedule)
            return differs("Schedule", QString::number(x->FSchedule), QString::number(y->FSchedule));
        // Seventeen significant digits show two doubles that differ only in their last bits; the
        // default six would print 45010.0042824 and a slightly different date as the same text.
        if (x->FScheduleTime != y->FScheduleTime)
            return differs("Schedule Time", QString::number(x->FScheduleTime, 'g', 17),
                           QString::number(y->FScheduleTime, 'g', 17));
        if (x->FLastRun != y->FLastRun)
            return differs("Last", QString::number(x->FLastRun, 'g', 17), QString::number(y->FLastRun, 'g', 17));
        if (x->FActionBefore != y->FActionBefore)
            return differs("ActionBefore", x->FActionBefore, y->FActionBefore);
        if (x->FActionAfter != y->FActionAfter)
            return differs("ActionAfter", x->FActionAfter, y->FActionAfter);
        if (x->FCopyType != y->FCopyType)
            return differs("CopyType", QString::number(x->FCopyType), QString::number(y->FCopyType));
        if (x->FDeleteLimit != y->FDeleteLimit)
            return differs("DeleteLimit", QString::number(x->FDeleteLimit), QString::number(y->FDeleteLimit));
        if (x->FVersions != y->FVersions)
            return differs("Versions", QString::number(x->FVersions), QString::number(y->FVersions));
        if (x->FVersionsFolder != y->FVersionsFolder)
            return differs("VersionsFolder", x->FVersionsFolder, y->FVersionsFolder);
        if (x->FKeepDays != y->FKeepDays)
            return differs("KeepDays", QString::number(x->FKeepDays), QString::number(y->FKeepDays));
    }
    // Empty only when the root, count and every field compared above agree for all rows.
    return QString();
}
