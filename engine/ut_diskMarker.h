// ut_diskMarker: which disks an entry's folders lay on at its last run that
// wrote into the destination, so that a disk that is not plugged in (its
// mount point then an empty folder of the system's disk) is never taken for
// an empty destination or an empty source.
//
// Kept per user in $XDG_STATE_HOME/Vantor/Disks/ (~/.local/state), one small
// file per pair of folders: the window and vantor-run share it, the job list
// (which vantor-run never writes) is not needed for it, and nothing of ours
// is put among the user's files in the destination, where a replicate run
// in the other direction or another tool would take it for one of them.
#pragma once

#include <QString>
#include "FileSystem.h"

class TDataObject;
struct TRunSettings;

// How an entry's folders lie now compared with its last run that wrote.
struct TDiskVerdict {
    enum TState : quint8 {
        dsAsRemembered,   // the same disks, or nothing was remembered yet
        dsDestChanged,    // the destination lies on another disk: it seems to be missing
        dsSourceChanged,  // the source lies on another disk and is empty or missing
    };
    TState state = dsAsRemembered;
    QString folder;       // the folder whose disk changed (empty when as remembered)
    QString remembered;   // its disk's identity at the last run
    QString now;          // its disk's identity now
    // The identities of the folders' disks as the check found them (empty
    // when they could not be found out).
    QString sourceDisk;
    QString destDisk;
    // The refusal's log line (empty when as remembered): what seems to be
    // missing and how to accept a new disk.
    QString Line() const;
    bool AsRemembered() const { return state == dsAsRemembered; }
};

// Compares the disks the folders lie on now with the remembered ones. Reads
// the mount table and one small file; writes nothing. Any thread.
TDiskVerdict CheckDisks(const TRunSettings &settings);
// The same for an entry's current folders: true when a run may go ahead
// without asking; otherwise `why` (when given) receives the refusal's line.
// Reads the entry's fields: call it where they may be read (the UI thread,
// or with the entry list's Lock() held). Looks at the disks, so it may wait
// as long as a slow mount takes to answer.
bool DisksAsRemembered(const TDataObject &entry, QString *why = nullptr);

// Remembers the disks the folders lie on now, after a run that wrote into
// the destination; `atStart` is the run's check. Writes only when something
// changed. False (and `why`) when the disks could not be found out, are no
// longer the ones the run began on (a disk pulled out during the run), or
// the state could not be written.
bool RememberDisks(const TRunSettings &settings, const TDiskVerdict &atStart,
                   QString *why = nullptr);

// The folder the remembered disks are kept in (it need not exist yet).
QString DiskStateFolder();
// The folder itself (cleaned, without a trailing "/" except for "/") when it
// is there, else its deepest ancestor that is: where a run would make it.
// Empty when not even "/" can be examined.
QString DeepestExistingFolder(const QString &folder);
// The family of the file system that `folder` lies on, or would when made.
TFileSystemFamily FamilyOfFolder(const QString &folder);
// The identity of the disk that `folder` lies on, or would lie on when made:
// that of its deepest existing ancestor. Empty when none can be found out.
QString DiskIdentityOf(const QString &folder);
