// ut_executor: acts on what the decider decided. Every write, replacement and
// deletion of a run goes through here, below the fenced destination root; so
// do the durability step, the per-file log lines and the counts.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include "ut_destSync.h"
#include "ut_inFlight.h"
#include "ut_runPlan.h"
#include "ut_runReport.h"
#include "ut_versions.h"

// Not thread-safe: it runs on the thread of the passes. `stop` and `abandon`
// are the run's flags, set from any thread.
//
// The copy walk's copies are made several at a time on helper threads (as
// many as the disks suit, see TCopyHelpers), but each is put in place,
// journaled, counted and logged here, in the walk's order, after the pause
// gate and the stop test, just as one copy after the other would be. A stop
// throws away the copies not yet in place, leaving nothing of them behind.
// Drain() finishes what is under way; every other call that logs or reads
// the outcome does so first.
class TExecutor {
public:
    TExecutor(const TRunSettings &settings, TRunReport &report, const std::atomic<bool> &stop,
              const std::atomic<bool> &abandon);
    ~TExecutor();
    TExecutor(const TExecutor &) = delete;
    TExecutor &operator=(const TExecutor &) = delete;

    // Before the first plan: `destRoot` (not owned) must stay until End().
    // `durable`: copies are written to the disk before deletions and at the end.
    // `runStart` names the run folder when the run keeps versions.
    void Begin(TFencedFolder &destRoot, bool durable, const QDateTime &runStart);
    // Finishes the copies under way, reports the progress once more and
    // lets go of the destination's folders.
    void End();
    // Puts every copy under way in place (or, once stopped, throws them
    // away) and logs them, in order.
    void Drain();

    // Acts on one folder's plan, file by file in its order, as long as no
    // stop is requested: the copy walk's copies and replacements, the check
    // walk's delete list. Each file ends with its progress report; a copy
    // may still be under way when it returns (its plan is not needed then).
    void Act(const TFolderPlan &plan);
    // The copy walk is over: its totals are final. `files` and `bytes` are
    // what it decided to copy (taken when more than the plans acted on said).
    void TotalsFinal(qint32 files, qint64 bytes);
    // Deletes the files of the delete list, in the order they were found.
    void DeletePass();
    // Writes the destination's copies to the disk; the system's reason when
    // that failed, empty when it worked (or the run is not durable).
    QString MakeDurable();

    // Logs the guard's line and keeps it as the run's refusal.
    void Refuse(const QString &line, const QString &reason = QString());
    // A failure line and, when known, the system's reason after it.
    void LogFailure(const QString &line, const QString &reason);

    void ResetCount() { FCount = 0; }
    qint32 Count() const { return FCount; }
    // Complete only after Drain (the passes read it between the passes).
    TRunOutcome &Outcome() { return FOutcome; }
    // The progress as it stands.
    TRunProgress Progress() const;
    const QList<TDeletion> &DeleteList() const { return FDeleteList; }

private:
    bool StopRequested() const { return FStop.load(); }
    // Hands the copy of `file` out (or keeps it, when there is nothing to
    // write) behind the copies under way, and completes those that are done.
    void CopyOne(const TFolderPlan &plan, const TPlannedFile &file);
    // The part of a copy that happens here before it is handed out: the
    // destination folder made, the helpers' own handles of both folders.
    void HandOut(const TFolderPlan &plan, const TPlannedFile &file, TCopyOperation &op);
    // Completes the oldest operation: pause gate, stop test, count, waiting
    // for its copy, putting it in place, its lines. False when a stop came:
    // every pending operation is thrown away then.
    bool Complete(TCopyOperation &op);
    // The rest of Complete once the copy is done: it put in place (here,
    // unless a helper did), journaled, counted and logged.
    void Finish(TCopyOperation &op);
    // Completes pending operations as long as the oldest is done, or
    // `mustWait` says there is no room for another one.
    void CompleteReady();
    // Waits until a copy handed out is done, reporting progress meanwhile.
    void WaitFor(TCopyOperation &op);
    // Throws away every pending operation (after a stop); its made folders are journaled.
    void DiscardPending();
    void CheckOne(const TFolderPlan &plan, const TPlannedFile &file);
    void DeleteOne(const TDeletion &deletion);
    void ShowProgress() { FReport.ShowProgress(FCount, FLine); }
    // Reports the progress when it is due (a few times a second) or `now`.
    void ReportProgress(bool now);
    // A failure line (and its reason) as it happens, in order.
    void LogFailureNow(const QString &line, const QString &reason);
    // Journals what the run did, when it keeps versions (a failure is logged).
    void Record(const TJournalEntry &entry);
    // The folders of `relative` ("a/b/") that are not in the destination yet, outermost first.
    QStringList MissingFolders(const QString &relative) const;
    // The file's line: `pattern` with `first` + `name` and `second` + `name`.
    void Line(const QString &pattern, QString first, QString second, QString name);

    const TRunSettings &FSettings;
    TRunReport &FReport;
    const std::atomic<bool> &FStop;
    const std::atomic<bool> &FAbandon;
    TFencedFolder *FDestRoot = nullptr;
    std::unique_ptr<TDestinationSync> FDestSync;   // a durable run's, while it runs
    std::unique_ptr<TVersionKeeper> FKeeper;       // while the run keeps versions
    qint32 FCount = 0;
    TRunOutcome FOutcome;
    QList<TDeletion> FDeleteList;
    TFileLine FLine;                // the line of the file in hand
    TFencedChain FDeleteChain;      // the folders of the last deletion, reused by the next

    // Copies on their way, oldest first. Before the helpers: they are
    // waited for before the operations they work on go.
    std::deque<std::unique_ptr<TCopyOperation>> FPending;
    std::atomic<qint64> FBytesWritten{0};
    std::unique_ptr<TCopyHelpers> FHelpers;   // while the run copies
    bool FLimitChosen = false;
    bool FHelpersPutInPlace = false;   // helpers put copies in place (see LinesAhead)
    int FHeldAtMost = 16;              // copies kept open for us to put in place, at most
    // The current plan's folders as the helpers hold them, made at its first copy.
    std::shared_ptr<const TFolderHandle> FSharedSource;
    std::shared_ptr<const TFolderHandle> FSharedDest;
    std::shared_ptr<TNewFileModes> FSharedModes;   // what its copies learn of new files' modes

    // Progress: totals as the plans came, and when it was last reported.
    qint32 FFilesTotal = 0;
    qint64 FBytesTotal = 0;
    bool FTotalsKnown = false;
    QElapsedTimer FClock;
    qint64 FLastReportMs = 0;
    TRunProgress FLastReported;
    bool FReported = false;
};
