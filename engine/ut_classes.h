// ut_classes: the copy entry with its schedule and its run operations.
#pragma once

#include <QString>
#include <QtGlobal>
#include "OleDateTime.h"
#include "ut_entryKinds.h"

class TCopyThread;  // the worker of a run
class TEntryList;
class TVantorHost;
struct TEntryRow;

// One copy entry. Created and destroyed only by the entry list together with its
// row (UI thread). The scheduler reads FSchedule, FNextRun, FLastRun and FWorker
// on its own thread while holding TEntryList::Lock(); the UI thread changes them
// under the same lock.
class TDataObject {
public:
    // Create(ListItem): an entry bound to `listItem`, a row of `entryList`
    // (both may be null: no row; the entry then reports to nobody).
    explicit TDataObject(TEntryList *entryList = nullptr, TEntryRow *listItem = nullptr);
    TDataObject(const TDataObject &) = delete;
    TDataObject &operator=(const TDataObject &) = delete;

    // Fields in their order of declaration.
    QString FSavedStatus;          // status text saved by a pause
    qint32 FSchedule = skNone;     // TScheduleKind
    TDateTime FScheduleTime = 0;   // parameter of the schedule
    TDateTime FLastRun = 0;        // end of the last run; 0 = never
    TDateTime FNextRun = 0;        // next due time; 0 = never
    QString FSource;               // ends with "/" when not empty
    QString FDest;                 // ends with "/" when not empty
    QString FFileMask;
    TCopyThread *FWorker = nullptr;  // worker of the latest run, not owned
    TEntryRow *FListItem = nullptr;  // this entry's row, not owned; null once removed
    bool FPaused = false;
    quint8 FCopyType = ctNothing;  // TCopyType
    QString FActionBefore;
    QString FActionAfter;
    TEntryList *FEntryList = nullptr; // the whole list the entry belongs to, not owned
    // What keeps a run's mistakes from costing files (job list keys Versions,
    // VersionsFolder, KeepDays, DeleteLimit). An entry made in code keeps no
    // versions; the window gives the entries the user makes FVersions = 1.
    qint32 FVersions = 0;          // TVersionsMode: 0 off, 1 versions folder, 2 Trash
    QString FVersionsFolder;       // empty: ".vantor-versions" inside the destination
    qint32 FKeepDays = 30;         // days a run's versions are kept; 0 for ever
    qint32 FDeleteLimit = 50;      // percent of the destination's files; 0 no limit
    // Runs that start by themselves, in the running window only (job list keys
    // RunOnConnect, RunOnChange); both off for an entry made in code.
    bool FRunOnConnect = false;    // when the disk of its folders is connected
    qint32 FRunOnChange = 0;       // seconds of quiet after a change of the source; 0 off

    // Sets FNextRun from FSchedule, FScheduleTime, FLastRun and the current time.
    // Never fails; unknown kinds, a monthly day below 1 and an hourly count of 0
    // or below give 0 (never due).
    void CalcNextRun();
    // The Schedule column text; empty for unknown kinds.
    QString ScheduleText() const;

    // Reporters (UI thread): the entry keeps the value and tells the host.
    // Without a row (never in a list, or removed) they do nothing.
    void SetStatus(const QString &text);
    void SetProcessed(int count);
    // Source, destination, schedule, last and next run from the fields.
    void RefreshRow();
    // Shown as running (a run started from the window) or as idle again.
    void ShowRunning(bool running);
    // The status last reported (empty before the first).
    QString StatusText() const { return FStatusText; }

    // Sets FRunOnConnect and FRunOnChange (a negative count is 0) under the
    // list's Lock() and tells the list, so that the scheduler watches what they
    // ask for. UI thread.
    void SetTriggers(bool runOnConnect, qint32 runOnChange);

    // The row this entry shows in, -1 without one. UI thread, or under Lock().
    int Row() const;

    // --- Runs ---
    // Starts a run: a worker is created (FWorker), the action before is opened,
    // the worker starts and the host's running count rises. Any thread (the
    // scheduler or the UI thread); takes the list's Lock(). When a run of this
    // entry is still in progress, that run is asked to stop (its own end handling
    // comes later) and the new run starts only once the old worker has ended, so
    // two workers never share the entry. Returns false when no worker could be
    // started (then nothing else changed).
    bool StartRun();
    // The same with the list's Lock() already held by the caller.
    bool StartRunLocked();
    // End of a run, UI thread: "Done", running count lowered, shown as idle,
    // last run now, not paused, action after, next run, job list changed, the
    // fields reported afresh (RefreshRow).
    void RunFinished();
    // The same with another status than "Done" (a run that failed or was refused).
    void RunFinished(const QString &status);
    // UI thread. Ends the run at once: RunFinished now, the worker asked to stop
    // (and let go when paused), "Stopped" in the Status column. Nothing happens
    // without a run in progress or when the run was already stopped.
    void StopRun();
    // UI thread. Halts a running worker before its next file operation and shows
    // "Paused"; ResumeRun shows the saved status again and lets it go on.
    void PauseRun();
    void ResumeRun();
    // OpenWithShell of `action` when it is not empty. When it cannot be opened
    // at all, `failureLine` (with the action and the reason for %1 and %2) is
    // logged; the run goes on either way. UI thread (it logs).
    void RunAction(const QString &action, const QString &failureLine) const;
    // A run is in progress: the entry has a worker whose end handling is still
    // to come. Takes the list's Lock() (do not call with it held: read FWorker).
    bool Running() const;

private:
    TVantorHost *Host() const;
    QString FStatusText;
};
