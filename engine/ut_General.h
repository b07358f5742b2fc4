// ut_General: the fixed English texts the engine itself emits (schedule,
// status, log and outcome texts; not translated at run time), and the text and
// shell helpers shared by engine and window.
#pragma once

#include <QString>
#include "OleDateTime.h"
#include "ShellOpen.h"

namespace EngineText {
// Schedule column
inline const QString sNoSchedule = QStringLiteral("No Schedule");
inline const QString sFixedAt = QStringLiteral("Fixed at %1");
inline const QString sDailyAt = QStringLiteral("Daily at %1");
inline const QString sEveryHours = QStringLiteral("Every %1 Hour(s)");
inline const QString sWeeklyOn = QStringLiteral("Weekly on ");
inline const QString sMonthlyEvery = QStringLiteral("Monthly every ");
inline const QString sAt = QStringLiteral(" at ");

// Passes of a run: status column and log lines
inline const QString sCopyingStatus = QStringLiteral("Copying..");
inline const QString sCheckingStatus = QStringLiteral("Checking..");
inline const QString sDeletingStatus = QStringLiteral("Deleting..");
inline const QString sCopyingLog = QStringLiteral("Copying: %1 > %2");
inline const QString sCopyFailed = QStringLiteral("Copy failed: %1 > %2");
inline const QString sCheckingLog = QStringLiteral("Checking: %1 > %2");
inline const QString sDeletingLog = QStringLiteral("Deleting: %1");
inline const QString sDeleteFailed = QStringLiteral("Delete failed: %1");

// Why a run handled no file, or deleted nothing
inline const QString sNoSourceFolder = QStringLiteral("No source folder set, no file handled");
inline const QString sNoDestFolder = QStringLiteral("No destination folder set, no file handled");
inline const QString sMaskLeavesFolder = QStringLiteral("File mask reaches outside the folder, no file handled: %1");
inline const QString sSourceUnreadable = QStringLiteral("Source folder cannot be read, nothing deleted: %1");

// Data safety of the passes: the system's reason after a failure line, and
// the guards that keep a run from handling files, or from deleting
inline const QString sFailureReason = QStringLiteral("Reason: %1");
inline const QString sFolderUnreadable = QStringLiteral("Folder cannot be read: %1");
inline const QString sSourceNotAbsolute = QStringLiteral("Source folder is not an absolute path, no file handled: %1");
inline const QString sDestNotAbsolute = QStringLiteral("Destination folder is not an absolute path, no file handled: %1");
inline const QString sSourceEmpty = QStringLiteral("Source folder is empty, nothing deleted: %1");
inline const QString sSourceLost = QStringLiteral("Source folder changed or was lost during the run, nothing deleted: %1");
inline const QString sSyncFailed = QStringLiteral("Copies could not be written to the disk, nothing deleted: %1");
inline const QString sSyncFailedAtEnd = QStringLiteral("Copies could not be written to the disk: %1");
// One run at a time into a destination folder
inline const QString sWaitingForDest = QStringLiteral("Waiting for another run into %1 to end");
inline const QString sDestLockFailed =
    QStringLiteral("Cannot tell whether another run writes into %1, no file handled: %2");

// Run status
inline const QString sDone = QStringLiteral("Done");
inline const QString sStopped = QStringLiteral("Stopped");
inline const QString sPaused = QStringLiteral("Paused");

// Run outcomes: the status of a run that did not do all it should, and the
// line that ends every run in the log
inline const QString sFailed = QStringLiteral("Failed");
inline const QString sRefused = QStringLiteral("Refused");
// An action before or after a run that could not be opened at all: the
// action, then the reason
inline const QString sActionBeforeNotOpened = QStringLiteral("Action before the run could not be opened: %1 (%2)");
inline const QString sActionAfterNotOpened = QStringLiteral("Action after the run could not be opened: %1 (%2)");
// A run that a failure other than a file operation broke off (ends "Failed")
inline const QString sRunBrokenOffBy = QStringLiteral("Run broken off by an unexpected error: %1");
inline const QString sRunBrokenOff = QStringLiteral("Run broken off by an unexpected error");
inline const QString sRunSummary = QStringLiteral("Run ended (%1): %2 > %3, %4 copied, %5 deleted, %6 failed");

// Status bar panel 1 of the scheduler's status refresh: running / rows
inline const QString sRunningOfRows = QStringLiteral("%1 / %2");
} // namespace EngineText

// The name the texts had when the window shared them; the engine's callers
// still use it.
namespace UiText = EngineText;

// Date part in the locale's short date format, time part in its long time
// format, a space between; either alone when the other is 0; empty for 0.
QString DateTimeText(TDateTime value);
// "Weekly on " + full weekday name (0 = Monday .. 6 = Sunday, empty outside) +
// " " + long time of the fraction.
QString WeeklyText(TDateTime value);
// "Monthly every " + whole-day part + " at " + long time of the fraction.
QString MonthlyText(TDateTime value);
// A number in shortest general form with the locale's decimal separator (2, 1.5).
QString GeneralNumberText(double value);
// The log line prefix: current short date, a space, current long time.
QString LogTimeStamp();
