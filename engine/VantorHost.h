// VantorHost: everything the engine needs of its owner, and what it tells it.
// The main window implements it, so would a runner without a window; tests
// fake it. Plain values only: the engine never sees a widget.
#pragma once

#include <QString>
#include <atomic>
#include "OleDateTime.h"

class TDataObject;
class TEntryList;

// How far a run's copying has got, for a display of files and bytes of the
// whole and the time left. Only what was really written counts, and neither
// total ever shrinks; until `totalsKnown` the totals are what the walk has
// found so far.
struct TRunProgress {
    qint32 filesDone = 0;     // files copied (new or replaced) so far
    qint32 filesTotal = 0;    // files the run decided to copy
    qint64 bytesDone = 0;     // bytes written so far, also of a file under way
    qint64 bytesTotal = 0;    // bytes of the files it decided to copy
    bool totalsKnown = false; // the copy walk is over: the totals are final
    qint64 elapsedMs = 0;     // since the run began to copy
    friend bool operator==(const TRunProgress &, const TRunProgress &) = default;
};

// An entry's fields as its row shows them (RefreshRow).
struct TEntryFacts {
    QString Source;
    QString Dest;
    QString Schedule;        // TDataObject::ScheduleText
    TDateTime LastRun = 0;   // 0 = never
    TDateTime NextRun = 0;   // 0 = never
};

// What a run came to, as its summary line in the log says it.
struct TRunResult {
    QString Status;          // "Done", "Failed", "Refused" or "Stopped"
    int Copied = 0;
    int Deleted = 0;
    int Failed = 0;
    QString Refused;         // why a guard held the run back; empty if none
};

// Image list the tray icon cycles through.
enum TTrayImageList { tiPassive = 0, tiActive = 1, tiDisabled = 2 };

struct TFileLine;

class TVantorHost {
public:
    virtual ~TVantorHost() = default;

    // Appends one time-stamped line to the log. UI thread only; callers on other
    // threads hand the call over (the worker does).
    virtual void AddLog(const QString &text) = 0;
    // A handled file's line, in its pieces; by default put together and
    // appended as AddLog does. UI thread only.
    virtual void AddFileLog(const TFileLine &line);

    // The job list has unsaved changes. UI thread only.
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;

    // "Disable All Schedules" is ticked. Read by the scheduler on its own thread,
    // so implementations keep it in an atomic.
    virtual bool SchedulesDisabled() const = 0;

    // Status bar panels 0 (time) and 1 (running / rows). UI thread only.
    virtual void SetStatusPanel(int panel, const QString &text) = 0;
    // Chooses the tray image list; a no-op when it is already in use. UI thread only.
    virtual void SetTrayImageList(TTrayImageList list) = 0;

    // A run ended with failed file operations, or a guard kept it from doing
    // its work; `text` says which entry and what happened. UI thread only. The
    // window tells the user when it is hidden in the tray; nothing by default.
    virtual void RunProblem(const QString &) {}

    // The entry list the window shows.
    virtual TEntryList &EntryList() = 0;

    // --- What changed in an entry, as plain values. UI thread only; an owner
    // that shows nothing of it keeps the defaults, which ignore it. ---
    // The entry's status text ("Copying..", "Done", ...).
    virtual void EntryStatusChanged(const TDataObject &, const QString &) {}
    // The number of files the run in progress has handled.
    virtual void EntryProcessedChanged(const TDataObject &, int) {}
    // The entry's fields, its schedule and its last and next run.
    virtual void EntryRefreshed(const TDataObject &, const TEntryFacts &) {}
    // A run is shown as in progress, or the entry as idle again.
    virtual void EntryRunningChanged(const TDataObject &, bool) {}
    // A run was halted by Pause, or let go on by Resume.
    virtual void EntryPausedChanged(const TDataObject &, bool) {}
    // How far the copying of the entry's run has got (files and bytes of the
    // totals, elapsed time): a few times a second at most while it copies,
    // once when its totals are final and once when the passes end, before
    // RunEnded.
    virtual void EntryRunProgress(const TDataObject &, const TRunProgress &) {}
    // A run has ended; its summary line has been logged just before.
    virtual void RunEnded(const TDataObject &, const TRunResult &) {}

    // Runs started and not yet through their end handling. Raised on the
    // scheduler or UI thread, lowered on the UI thread; every change is atomic.
    int RunningCount() const { return FRunningCount.load(); }
    void IncRunningCount() { ++FRunningCount; }
    void DecRunningCount() { --FRunningCount; }

protected:
    std::atomic<int> FRunningCount{0};
};
