// ut_mainThread: the scheduler. One thread that walks the entry list, starts
// every entry that is due and hands a status refresh to the UI thread after
// every pass (and at once after a start). Between passes it sleeps until the
// next whole second of the clock or the earliest next run, whichever is first;
// a pass tests the entries only when something may have made one due.
// Runs that start by themselves (an entry's disk connected, its source
// changed) are noticed by a trigger thread of its own and started here, on
// the scheduler's thread, like scheduled runs.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QThread>
#include "OleDateTime.h"
#include "ut_triggers.h"
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TDataObject;
class TEntryList;
class TVantorHost;

class TMainThread : public QThread {
    Q_OBJECT
public:
    // Longest sleep between two passes: the status bar shows the time to the
    // second, and a clock set forward or back (or a resume from suspend, which
    // this monotonic wait does not count) is seen within this time. The
    // scheduler is woken early when the entry list, a run or the disable box
    // changes, and sleeps shorter when an entry falls due sooner.
    static constexpr int kMaxSleepMs = 1000;
    // Past the whole second it waits for, so that the time it shows has moved on.
    static constexpr int kSecondMarginMs = 5;
    // An idle pass tests no entry unless something changed or a next run has
    // come; every this many passes it tests them all the same.
    static constexpr int kTestEveryPasses = 60;
    // How often a switched-off scheduler looks at the window's disable flag,
    // which the window may change without waking it.
    static constexpr int kDisabledPollMs = 250;

    // Create(main window): the scheduler, not started. `host` and `list` are not
    // owned and must outlive it. Construct on the UI thread.
    TMainThread(TVantorHost &host, TEntryList &list, QObject *parent = nullptr);
    // Ends the thread (Shutdown) if it still runs.
    ~TMainThread() override;

    // Starts the thread (lowest normal priority is set by the thread itself).
    void Start();
    // Switched off: no due test, no start, no status refresh until switched on
    // again; it continues where it stood. Any thread; takes effect at the
    // scheduler's next step, never inside a hand-over.
    void SetEnabled(bool enabled);
    bool Enabled() const { return FEnabled.load(); }
    // Wakes the scheduler for a pass now instead of at the end of its wait.
    // Any thread; the entry list's change signals call it.
    void Wake();
    // Program exit (UI thread): asks the thread to end, releases it from a
    // status hand-over it may be waiting for, and waits until it has ended.
    // Never blocks on the UI thread itself. Safe to call twice.
    void Shutdown();

    // Due test of one entry; starts it when due. Returns whether it started.
    // Takes the entry list's lock, so it is safe from any thread.
    bool CheckDue(TDataObject *entry);
    // Milliseconds from `now` until the next pass: to the next whole second of
    // `now` (plus kSecondMarginMs), or to `earliestDue` when that comes first
    // (0 = no entry waiting). Never more than kMaxSleepMs, never negative.
    static int SleepMs(const QDateTime &now, TDateTime earliestDue);
    // The status refresh itself (UI thread): tray image list, panels 0 and 1.
    void UpdateStatusNow();
    // Passes completed so far, and those of them that tested the entries (for
    // tests and benchmarks).
    quint64 Passes() const { return FPasses.load(); }
    quint64 Tests() const { return FTests.load(); }

    // --- Runs that start by themselves (ut_mainThread_Triggers.cpp) ---
    // Tells the trigger thread what to watch, from the entries as they are now:
    // every active entry with RunOnConnect or RunOnChange. UI thread; the list's
    // change signals call it, and calls that follow each other closely are
    // served by one update (from the event loop).
    void ResyncTriggers();
    // The trigger thread; null while no entry has a trigger. For tests and
    // benchmarks.
    TTriggerThread *Triggers() const { return FTriggers.get(); }
    // Whether the entry's folders are there to run onto: both exist. False
    // with `why` otherwise. Any thread; reads the file system only.
    static bool DisksPresent(const QString &source, const QString &dest, QString *why);

signals:
    // Whether the source of `entry` is watched for changes, and why not (UI
    // thread). wsNone: the entry does not run on changes (any more).
    void watchStateChanged(const TDataObject *entry, int state, const QString &why);
    // The trigger thread asked for a run (TTriggerKind); UI thread, after the
    // request was queued for the scheduler.
    void triggerCame(int kind);

protected:
    void run() override;   // Execute

private:
    // The due test and the start of the entry in `row` at `now`, under the
    // list's lock. When the entry is waiting for a later time, `dueAt` is
    // lowered to that time. An entry that waits for its disk is not started
    // but returned in `probe`: its disk is looked for outside the lock
    // (StartWhenDiskPresent).
    bool CheckDueLocked(int row, TDateTime now, TDateTime *dueAt = nullptr, TDataObject **probe = nullptr);
    // The due conditions alone, without the active flag and the worker.
    static bool DueLocked(const TDataObject *entry, TDateTime now);
    // Looks for the entry's folders (outside the list's lock), then starts it
    // when it is still in the list, active, idle and, unless `always`, due.
    // `line` is logged before the start when not empty; when the disk is
    // missing and `logWaiting`, the waiting line is logged once.
    bool StartWhenDiskPresent(TDataObject *entry, const QString &source, const QString &dest, bool always,
                              const QString &line, bool logWaiting);
    // The entry is one of the list's rows now. Under the list's lock; never
    // reads the entry itself.
    bool InListLocked(const TDataObject *entry) const;
    // Scheduler thread: starts what the trigger thread asked for. Returns
    // whether it started a run.
    bool ProcessTriggers();
    // Trigger thread: a trigger came (queued for the scheduler), or the state
    // of a source watch changed (handed to the UI thread).
    void TriggerCame(const TDataObject *entry, quint64 id, TTriggerKind kind);
    void WatchStateCame(const TDataObject *entry, quint64 id, TWatchState state, const QString &why);
    // Logs on the UI thread, from any thread.
    void LogLater(const QString &line);
    void SyncTriggersNow();
    void ForgetTriggersOf(const TDataObject *entry);
    // Status refresh on the UI thread; the scheduler waits for it (or for Shutdown).
    void UpdateStatus();
    // Waits `ms` or until woken; false when ending.
    bool WaitForNextPass(int ms);
    bool WaitWhileDisabled();

    TVantorHost &FMainForm;
    TEntryList &FList;
    std::atomic<bool> FEnabled{true};
    std::atomic<bool> FStopping{false};
    std::atomic<quint64> FPasses{0};
    std::atomic<quint64> FTests{0};
    std::atomic<bool> FStartFailed{false};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FWakeRequested = false;
    bool FChanged = false;   // Wake() since the last pass began (FMutex)
    bool FStatusDone = false;

    // Triggers. The ids tell an entry from a later one at the same address:
    // an entry's id is dropped when its row is removed.
    struct TPendingTrigger {
        quint64 id = 0;
        bool connect = false;
        bool change = false;
    };
    std::unique_ptr<TTriggerThread> FTriggers;             // UI thread
    QHash<const TDataObject *, quint64> FTriggerIds;         // FMutex
    quint64 FLastTriggerId = 0;                              // FMutex
    QHash<const TDataObject *, TPendingTrigger> FPendingTriggers;  // FMutex
    QSet<const TDataObject *> FWaitingLogged;                // scheduler thread
    QList<TTriggerSpec> FLastSpecs;                          // UI thread
    QHash<quint64, int> FWatchStates;                        // UI thread: last state shown per id
    bool FResyncPosted = false;                              // UI thread
};
