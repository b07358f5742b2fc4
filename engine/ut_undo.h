// ut_undo: undoing an entry's last run from what that run kept: the files it
// created go, the files it replaced or deleted come back from its run folder,
// the folders it made and left empty go. A file changed since the run is
// never touched.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include "ut_runPlan.h"

struct TUndoResult {
    enum TState : quint8 {
        usNoVersions,   // the entry keeps no versions in a folder: nothing can be undone
        usNothing,      // no run left to undo
        usDone,         // the destination is as before the run; its run folder is gone
        usPartly,       // some files were changed since the run (or could not be put back)
    };
    TState state = usNothing;
    QString runFolder;       // the run undone (with "/"), empty when none
    int removed = 0;         // files the run had created, removed again
    int restored = 0;        // files the run had replaced or deleted, put back
    QStringList leftAlone;   // destination files changed since the run (full paths)
    QStringList failed;      // files that could not be put back or removed
};

// Undoes the last run of the entry with `settings` that has not been undone
// yet, and logs through `log` (may be empty) what it did: one line per file
// left alone or not put back, and one summary line. A run undone in part is
// marked done all the same (the next undo goes to the run before it); its
// run folder keeps the versions it could not put back. Call it on any one
// thread, never while a run of the entry is in progress (the window and the
// runner check Running() first). Never throws.
TUndoResult UndoLastRun(const TRunSettings &settings,
                        const std::function<void(const QString &)> &log = {});
