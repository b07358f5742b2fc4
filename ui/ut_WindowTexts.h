// ut_WindowTexts: the fixed English texts of the windows and dialogs (not
// translated at run time). The engine's own texts are in ut_General.h.
#pragma once

#include <QString>

namespace WindowText {
// The entry editor's check of the hour count
inline const QString sHoursTooFew = QStringLiteral("Hourly needs a count of 1 hour or more.");

// Window and dialog texts
inline const QString sBrowse = QStringLiteral("Browse");
inline const QString sActiveCopy = QStringLiteral("Active copy. Can not close.");
inline const QString sSaveChanges = QStringLiteral("Save Changes?");
inline const QString sVantorDisabled = QStringLiteral("Vantor Disabled");
inline const QString sVantor = QStringLiteral("Vantor");
inline const QString sDeleted = QStringLiteral("Deleted");
inline const QString sSource = QStringLiteral("Source");
inline const QString sDestination = QStringLiteral("Destination");

// Run protection: the question before a mass deletion (deletes, files,
// folder, limit in percent) and the undo command's answers.
inline const QString sMassDeletionQuestion = QStringLiteral(
    "%1 of %2 files in %3 would be deleted, more than the delete limit of %4%.\n\n"
    "Delete them? No deletes nothing and ends the run as \"Refused\".");
// A run started here whose folder lies on another disk than at its last run
// (folder, the disk then, the disk now).
inline const QString sAcceptDiskQuestion = QStringLiteral(
    "%1 lies on another disk than at the entry's last run (%2 then, %3 now). "
    "The disk may not be plugged in.\n\n"
    "Accept the new disk and run? No writes and deletes nothing and ends the run as \"Refused\".");
inline const QString sUndoLastRun = QStringLiteral("&Undo Last Run");
inline const QString sUndoWhileRunning = QStringLiteral("The entry is running; its last run can be undone once it has ended.");

// The progress of runs in the status bar and the tray hint: files done,
// files to copy, bytes done, bytes to copy; the time left.
inline const QString sProgressCopied = QStringLiteral("Copied %1 of %2 files, %3 of %4");
inline const QString sProgressCounting = QStringLiteral("Copied %1 files, %2 (still counting what to copy)");
inline const QString sProgressNothing = QStringLiteral("Nothing to copy");
inline const QString sProgressEstimating = QStringLiteral("estimating the time left");
inline const QString sProgressSecondsLeft = QStringLiteral("about %1 s left");
inline const QString sProgressMinutesLeft = QStringLiteral("about %1 min left");
inline const QString sProgressHoursLeft = QStringLiteral("about %1 h %2 min left");
inline const QString sProgressRuns = QStringLiteral("%1 runs: %2");

// Column captions of the entry list
inline const QString sColSource = QStringLiteral("Source");
inline const QString sColDestination = QStringLiteral("Destination");
inline const QString sColStatus = QStringLiteral("Status");
inline const QString sColProcessed = QStringLiteral("Processed files");
inline const QString sColSchedule = QStringLiteral("Schedule");
inline const QString sColLastCopy = QStringLiteral("Last Copy");
inline const QString sColNextCopy = QStringLiteral("Next Copy");

// Options dialog, about box and help viewer (settings and start-up)
inline const QString sOptions = QStringLiteral("Options");
inline const QString sStartDisabled = QStringLiteral("Start Vantor Disabled");
inline const QString sStartMinimized = QStringLiteral("Start Vantor Miminized");
inline const QString sStartAtLogin = QStringLiteral("Start Vantor when I log in");
inline const QString sCopiesAtOnce = QStringLiteral("Copies made at once:");
inline const QString sAutomatic = QStringLiteral("Automatic");
inline const QString sUnableToWrite = QStringLiteral("Unable to write to %1");
inline const QString sCredits = QStringLiteral("Credits:");
inline const QString sProgramming = QStringLiteral("programming:");
} // namespace WindowText
