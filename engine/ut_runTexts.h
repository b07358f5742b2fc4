// ut_runTexts: the log texts of a run's protections (versions, the limit on
// deletions, undo). Like the other run texts they are fixed English texts,
// not translated at run time.
#pragma once

#include <QString>

namespace RunText {
inline const QString sVersionsInSource = QStringLiteral("Versions folder lies in the source folder, no file handled: %1");
inline const QString sVersionsIsDest = QStringLiteral("Versions folder is the destination folder itself, no file handled: %1");
inline const QString sVersionNotKept = QStringLiteral("Version could not be kept, file left as it was: %1");
inline const QString sRetentionFailed = QStringLiteral("Old versions could not be removed: %1");
// Deletions held back: how many, of how many, where; the limit in percent.
inline const QString sMassDeletion = QStringLiteral(
    "Mass deletion held back, nothing deleted: %1 of %2 files in %3 would be deleted, "
    "more than the delete limit of %4%. Run the entry by hand and confirm "
    "(with vantor-run: give --yes), or raise its delete limit, to allow it");
inline const QString sJournalFailed = QStringLiteral("Run journal could not be written, the run cannot be undone exactly: %1");
// Undo of an entry's last run.
inline const QString sUndoNoVersions = QStringLiteral("Only runs that keep versions can be undone: %1");
inline const QString sUndoNothing = QStringLiteral("No run left to undo: %1");
inline const QString sUndoChanged = QStringLiteral("Changed since the run, left alone: %1");
inline const QString sUndoFailed = QStringLiteral("Could not be put back: %1");
inline const QString sUndoDone = QStringLiteral("Run of %1 undone: %2 files removed, %3 put back");
inline const QString sUndoPartly = QStringLiteral("Run of %1 undone in part: %2 files removed, %3 put back, %4 left alone; its versions stay in %5");
// Disks: a folder that lies on another disk than at the entry's last run
// (folder, the disk then, the disk now), and what the disk cannot take.
inline const QString sDestDiskMissing = QStringLiteral(
    "Destination disk seems to be missing, nothing written or deleted: %1 lies on another disk "
    "than at the entry's last run (%2 then, %3 now). Plug the disk in; to accept a new disk "
    "(after replacing the backup disk, say), run the entry by hand and answer Yes "
    "(with vantor-run: give --accept-disk)");
inline const QString sSourceDiskMissing = QStringLiteral(
    "Source disk seems to be missing, nothing written or deleted: %1 is empty and lies on another "
    "disk than at the entry's last run (%2 then, %3 now). Plug the disk in; to accept a new disk, "
    "run the entry by hand and answer Yes (with vantor-run: give --accept-disk)");
inline const QString sNewDiskAccepted = QStringLiteral("New disk accepted: %1 (%2 then, %3 now)");
inline const QString sDiskChangedDuringRun = QStringLiteral("a disk of the entry changed during the run");
inline const QString sDestLost = QStringLiteral(
    "Destination folder changed or was lost during the run (a disk pulled out?), nothing deleted: %1");
inline const QString sDisksNotRemembered = QStringLiteral("Disks of the entry could not be remembered: %1");
inline const QString sCaseTwin = QStringLiteral(
    "this disk does not tell upper and lower case apart, and \"%1\" of the same folder has "
    "the same name there; only \"%1\" is copied");
inline const QString sCaseTwinFolder = QStringLiteral(
    "this disk does not tell upper and lower case apart, and the folder \"%1\" has the same "
    "name there as this file's folder; only the files of \"%1\" are copied");
} // namespace RunText
