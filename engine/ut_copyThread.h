// ut_copyThread: the worker thread of one run. It runs the passes on a thread
// of its own at the lowest normal priority and hands every change of the window
// to the UI thread, in its own order.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <vector>
#include <mutex>
#include <memory>
#include <optional>
#include "ut_copyPasses.h"

class TDataObject;
class TVantorHost;

// The worker owns the run's passes and is the report they tell what happens.
// Hand-over: the worker queues its window updates (status texts, progress with
// count and log line, failure lines) and the UI thread applies them in batches,
// in the worker's order: the first update after a quiet spell at once, then in
// batches every kBatchIntervalMs. The worker runs at most HandOverAhead() updates
// ahead of the window and then blocks until the window has caught up halfway,
// so the window never lags noticeably and memory stays bounded. Every update is applied
// exactly as one blocking hand-over per file would apply it: same lines, same
// order, same counts. An allowance of 0 is that blocking hand-over itself.
//
// Lifetime: created by StartRun (any thread) and moved to the UI thread; it frees
// itself (deleteLater) once its thread has ended. The entry forgets it (FWorker
// = null) in the end handling on the UI thread, before that, so nothing ever
// reads a freed worker through the entry.
class TCopyThread : public QThread, private TRunReport {
    Q_OBJECT
public:
    static constexpr int kDefaultHandOverAhead = 1024;
    // While updates keep coming, the window applies them this often (and at
    // once when the worker waits for it).
    static constexpr int kBatchIntervalMs = 15;
    // Updates a worker may run ahead of the window; read when a run posts. For
    // benchmarks and tests (0 = wait for every update to be applied).
    static void SetHandOverAhead(int updates);
    static int HandOverAhead();
    // For tests: called on the worker with the run's count at every file it
    // reports, so a test can make a run throw part way. Null (the default)
    // for none; costs a normal run one load per file.
    using TFileHook = void (*)(qint32 count);
    static void SetFileHookForTests(TFileHook hook);

    // Create(entry): a worker not started yet. Takes a copy of the entry's
    // folders, mask, copy type and action before now, so the run never reads fields the window
    // may edit meanwhile. Call with the entry list's Lock() held, or on the UI
    // thread.
    TCopyThread(TDataObject *entry, TVantorHost *host);
    ~TCopyThread() override;

    // --- UI thread ---
    // Applies every update the worker has queued so far (the window then shows
    // the run as far as the worker has got).
    void FlushHandOvers();
    // Halt at the next gate (before the next file operation, listing step or
    // status hand-over; a file copy under way completes first), and let go.
    void Halt();
    void Continue();
    bool Halted() const;
    // The worker is waiting at its gate (halted there). For tests.
    bool AtGate() const;
    // Ends the run for program exit: stop requested, a copy under way abandoned,
    // the delete pass not finished, no further hand-over waited for or applied,
    // and no end handling. The thread then ends quickly; wait() for it.
    void Abandon();

    // Asks the run to end (see TCopyPasses::RequestStop). Any thread.
    void RequestStop() { FPasses.RequestStop(); }
    bool StopRequested() const { return FPasses.StopRequested(); }

    // Who answers, on the UI thread, whether a run started there (by hand)
    // may go ahead with a mass deletion; runs the scheduler started are never
    // asked and hold their deletions back. UI thread; none by default.
    static void SetMassDeletionQuestion(TMassDeletionQuestion question);
    // The same for whether such a run may accept a disk other than the one
    // remembered for the entry's folders; runs the scheduler started refuse.
    static void SetDiskQuestion(TDiskQuestion question);

    // Run bookkeeping, UI thread only.
    bool FFinishedByStop = false;   // StopRun already ran RunFinished for this run
    bool FRestartPending = false;   // a new run of the entry starts when this one has ended

protected:
    void run() override;

private:
    // The run's reports, on the worker thread: queued for the UI thread.
    void SetStatus(const QString &text) override;
    void ShowProgress(qint32 count, const TFileLine &line) override;
    void AddLog(const QString &text) override;
    void WaitIfPaused() override;
    bool AskMassDeletion(const TMassDeletion &deletion) override;
    bool AskAcceptDisk(const TDiskVerdict &verdict) override;

    enum TUpdateKind : quint8 { ukStatus, ukProgress, ukLog, ukQuestion, ukDiskQuestion, ukEnd };
    // Posts the question in hand (of `kind`) behind the updates queued so far
    // and waits for the UI thread's answer.
    bool AwaitAnswer(TUpdateKind kind);
    struct TUpdate {
        TUpdateKind kind;
        qint32 count;
        QString text;
        TFileLine line;   // a progress line, still in pieces (text then unused)
    };
    // Worker side: queues one update; blocks while the queue is full; for ukEnd
    // blocks until the UI thread has run the end handling. Returns at once when
    // the run was abandoned.
    void Post(TUpdate update);
    void Drain();                           // UI thread
    void Apply(const TUpdate &update);      // UI thread
    void EndHandling();                     // UI thread
    // Adds the updates applied since the last call to FApplied and wakes a
    // worker that waits for room. UI thread.
    void TellApplied(quint64 ahead);
    static constexpr quint64 kTellAppliedEvery = 64;
    // The run's summary line in the log, and the host told of a run that failed
    // or was refused; `status` is the word the summary gives the run. UI thread.
    void ReportOutcome(const QString &status);

    mutable std::mutex FMutex;
    std::condition_variable FWake;          // worker waits: room, end done, continue
    // The two buffers trade places at each drain, so that a run in progress
    // allocates nothing for its hand-overs.
    std::vector<TUpdate> FQueue;
    std::vector<TUpdate> FApplying;         // UI thread: taken from FQueue
    size_t FApplyNext = 0;                  // UI thread: FApplying's first not yet applied
    quint64 FPosted = 0;
    quint64 FApplied = 0;
    bool FWorkerWaiting = false;
    bool FAtGate = false;
    bool FDrainPosted = false;              // a drain will come without further notice
    bool FUrgentPosted = false;             // a drain is posted for a waiting worker
    bool FBatchTimerArmed = false;          // UI thread
    bool FEndDone = false;
    bool FHalted = false;
    std::atomic<bool> FGateClosed{false};   // FHalted, readable without the lock
    quint64 FAppliedUntold = 0;             // UI thread: applied, not yet in FApplied
    bool FAbandoned = false;
    bool FMayAsk = false;                   // made on the UI thread: a run started by hand
    TMassDeletion FQuestion;                // FMutex: the question in hand
    std::shared_ptr<const TDiskVerdict> FDiskQuestion;   // FMutex: the disk question in hand
    std::optional<bool> FAnswer;            // FMutex: its answer, once given
    // The passes threw: the run was broken off. Set by the worker before its
    // end hand-over, read by the end handling.
    std::atomic<bool> FBrokenOff{false};

    TDataObject *FEntry;
    TVantorHost *FHost;
    QString FActionBefore;                  // taken with the entry's settings
    TCopyPasses FPasses;                    // the run itself; reports to this worker
};
