// ut_copyThread: the worker of a run.
#include "ut_copyThread.h"

#include "ShellOpen.h"
#include "ThreadPriority.h"
#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_diskMarker.h"
#include "TEntryList.h"
#include "ut_General.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>

TCopyThread::TCopyThread(TDataObject *entry, TVantorHost *host)
    : FEntry(entry)
    , FHost(host)
    , FActionBefore(entry->FActionBefore)
    , FPasses(entry, host, this)
{
    setObjectName(QStringLiteral("Vantor copy run"));
    FPasses.TakeEntrySettings();
    const QCoreApplication *app = QCoreApplication::instance();
    FMayAsk = app && QThread::currentThread() == app->thread();
    // The worker lives (as an object) on the UI thread: its hand-overs are
    // applied there and it is freed there once its thread has ended.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TCopyThread::~TCopyThread()
{
    // Only reached once the thread has ended (deleteLater after finished, or
    // StopAllRuns after wait()).
    wait();
}

void TCopyThread::run()
{
    SetCurrentThreadLowestNormalPriority();
    // The action goes first, but is not awaited: the passes may overlap with
    // what it does. Opened here, on the run's own thread, since even finding
    // out what it is may wait on a slow network path.
    if (!FActionBefore.isEmpty()) {
        QString why;
        if (!OpenWithShell(FActionBefore, QString(), &why))
            AddLog(EngineText::sActionBeforeNotOpened.arg(FActionBefore, why));
    }
    // A failure that is not a file operation (memory, a fault of ours) breaks
    // the run off: it says so in the log and ends "Failed", never "Done", since
    // nobody can tell what it left undone. The end handling runs as usual.
    bool brokenOff = false;
    QString why;
    try {
        FPasses.Execute();
    } catch (const std::exception &error) {
        brokenOff = true;
        try {
            why = QString::fromLocal8Bit(error.what());
        } catch (...) {
        }
    } catch (...) {
        brokenOff = true;
    }
    if (brokenOff) {
        FBrokenOff.store(true);
        // Telling may itself fail when memory ran out; the end must still come.
        try {
            AddLog(why.isEmpty() ? EngineText::sRunBrokenOff : EngineText::sRunBrokenOffBy.arg(why));
        } catch (...) {
        }
    }
    Post({ukEnd, 0, QString(), {}});
}

namespace {
std::atomic<TCopyThread::TFileHook> fileHook{nullptr};
}

void TCopyThread::SetFileHookForTests(TFileHook hook)
{
    fileHook.store(hook);
}

// --- worker side ---

void TCopyThread::SetStatus(const QString &text)
{
    WaitIfPaused();
    Post({ukStatus, 0, text, {}});
}

void TCopyThread::ShowProgress(qint32 count, const TFileLine &line)
{
    if (TFileHook hook = fileHook.load(std::memory_order_relaxed))
        hook(count);
    Post({ukProgress, count, QString(), line});
}

void TCopyThread::AddLog(const QString &text)
{
    Post({ukLog, 0, text, {}});
}

void TCopyThread::RunProgress(const TRunProgress &progress)
{
    Post({ukRunProgress, 0, QString(), {}, progress});
}

void TCopyThread::WaitIfPaused()
{
    // Passed at every file: the lock is taken only when a halt may be on.
    if (!FGateClosed.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(FMutex);
    FAtGate = true;
    FWake.wait(lock, [this] { return !FHalted || FAbandoned || StopRequested(); });
    FAtGate = false;
}

bool TCopyThread::AskMassDeletion(const TMassDeletion &deletion)
{
    if (!FMayAsk)
        return false;
    {
        std::lock_guard lock(FMutex);
        FQuestion = deletion;
        FAnswer.reset();
    }
    return AwaitAnswer(ukQuestion);
}

bool TCopyThread::AskAcceptDisk(const TDiskVerdict &verdict)
{
    if (!FMayAsk)
        return false;
    {
        std::lock_guard lock(FMutex);
        FDiskQuestion = std::make_shared<const TDiskVerdict>(verdict);
        FAnswer.reset();
    }
    return AwaitAnswer(ukDiskQuestion);
}

bool TCopyThread::AwaitAnswer(TUpdateKind kind)
{
    // Behind every line queued so far, so the question comes after them.
    Post({kind, 0, QString(), {}});
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this] { return FAbandoned || FAnswer.has_value(); });
    return !FAbandoned && FAnswer.value_or(false);
}

void TCopyThread::Post(TUpdate update)
{
    const bool end = update.kind == ukEnd;
    std::unique_lock lock(FMutex);
    if (FAbandoned)
        return;
    FQueue.push_back(std::move(update));
    ++FPosted;
    const quint64 ahead = quint64(HandOverAhead());
    const bool mustWait = end || FPosted - FApplied > ahead;
    // The first update after a quiet spell is shown at once; while updates keep
    // coming the window takes them in batches on its own timer, and is only
    // called early when the worker has to wait for it.
    bool postDrain = false;
    if (!FDrainPosted) {
        FDrainPosted = true;
        postDrain = true;
    } else if (mustWait && !FUrgentPosted) {
        FUrgentPosted = true;
        postDrain = true;
    }
    if (postDrain) {
        lock.unlock();
        QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
        lock.lock();
    }
    if (end) {
        FWake.wait(lock, [this] { return FAbandoned || FEndDone; });
    } else if (mustWait) {
        FWorkerWaiting = true;
        FWake.wait(lock, [this, ahead] { return FAbandoned || FPosted - FApplied <= ahead / 2; });
        FWorkerWaiting = false;
    }
}

// --- UI thread ---

namespace {
std::atomic<int> handOverAhead{TCopyThread::kDefaultHandOverAhead};
TMassDeletionQuestion massDeletionQuestion;   // UI thread only
TDiskQuestion diskQuestion;                   // UI thread only
}

void TCopyThread::SetDiskQuestion(TDiskQuestion question)
{
    diskQuestion = std::move(question);
}

void TCopyThread::SetMassDeletionQuestion(TMassDeletionQuestion question)
{
    massDeletionQuestion = std::move(question);
}

void TCopyThread::SetHandOverAhead(int updates)
{
    handOverAhead.store(std::max(0, updates));
}

int TCopyThread::HandOverAhead()
{
    return handOverAhead.load();
}

void TCopyThread::FlushHandOvers()
{
    Drain();
}

void TCopyThread::Drain()
{
    bool took = false;
    {
        std::lock_guard lock(FMutex);
        FUrgentPosted = false;
        if (FAbandoned)
            return;
        took = !FQueue.empty();
        if (FApplyNext == FApplying.size()) {
            FApplying.clear();
            FApplyNext = 0;
            FApplying.swap(FQueue);
        } else {
            std::move(FQueue.begin(), FQueue.end(), std::back_inserter(FApplying));
            FQueue.clear();
        }
        if (!took && !FBatchTimerArmed)
            FDrainPosted = false;
    }
    if (took && !FBatchTimerArmed) {
        FBatchTimerArmed = true;
        QTimer::singleShot(kBatchIntervalMs, this, [this] {
            FBatchTimerArmed = false;
            Drain();
        });
    }
    // Taken from the front one at a time, so that a drain started from inside
    // an update (a stop or pause the log triggers) keeps the worker's order.
    // The worker learns of applied updates a few dozen at a time: telling it
    // of each one would have both threads take the lock for every file.
    const quint64 ahead = quint64(HandOverAhead());
    while (FApplyNext < FApplying.size()) {
        const TUpdate update = std::move(FApplying[FApplyNext++]);
        Apply(update);
        if (++FAppliedUntold >= kTellAppliedEvery || FApplyNext == FApplying.size())
            TellApplied(ahead);
    }
}

void TCopyThread::TellApplied(quint64 ahead)
{
    bool wake = false;
    {
        std::lock_guard lock(FMutex);
        FApplied += FAppliedUntold;
        wake = FWorkerWaiting && FPosted - FApplied <= ahead / 2;
    }
    FAppliedUntold = 0;
    if (wake)
        FWake.notify_all();
}

void TCopyThread::Apply(const TUpdate &update)
{
    switch (update.kind) {
    case ukStatus:
        // "Stopped" stays in the Status column after a stop; while paused, a
        // status the worker reached just before halting is what resume shows.
        if (FFinishedByStop)
            break;
        if (FEntry->FPaused)
            FEntry->FSavedStatus = update.text;
        else
            FEntry->SetStatus(update.text);
        break;
    case ukProgress:
        FEntry->SetProcessed(update.count);
        if (!update.line.IsEmpty() && FHost)
            FHost->AddFileLog(update.line);
        break;
    case ukLog:
        if (FHost)
            FHost->AddLog(update.text);
        break;
    case ukQuestion: {
        TMassDeletion deletion;
        {
            std::lock_guard lock(FMutex);
            deletion = FQuestion;
        }
        // A run already stopped deletes nothing more of its own accord.
        const bool yes = !FFinishedByStop && massDeletionQuestion && massDeletionQuestion(deletion);
        {
            std::lock_guard lock(FMutex);
            FAnswer = yes;
        }
        FWake.notify_all();
        break;
    }
    case ukDiskQuestion: {
        std::shared_ptr<const TDiskVerdict> verdict;
        {
            std::lock_guard lock(FMutex);
            verdict = FDiskQuestion;
        }
        const bool yes = !FFinishedByStop && verdict && diskQuestion && diskQuestion(*verdict);
        {
            std::lock_guard lock(FMutex);
            FAnswer = yes;
        }
        FWake.notify_all();
        break;
    }
    case ukRunProgress:
        // A run the window has already ended by Stop shows no more progress.
        if (FHost && !FFinishedByStop)
            FHost->EntryRunProgress(*FEntry, update.run);
        break;
    case ukEnd:
        EndHandling();
        break;
    }
}

namespace {
// "Done" only when every file operation succeeded, no guard held the run back
// and the run was not broken off.
const QString &OutcomeStatus(const TRunOutcome &outcome, bool brokenOff)
{
    if (!outcome.Refused.isEmpty())
        return UiText::sRefused;
    if (outcome.Failed > 0 || brokenOff)
        return UiText::sFailed;
    return UiText::sDone;
}
} // namespace

void TCopyThread::EndHandling()
{
    TDataObject *entry = FEntry;
    TEntryList *list = entry->FEntryList;
    // The passes are over (the worker waits for this hand-over), so the outcome
    // is complete and no longer changes.
    const QString &status = OutcomeStatus(FPasses.Outcome(), FBrokenOff.load());
    if (!FFinishedByStop)
        entry->RunFinished(status);
    // A run asked to stop (by Stop, or by Run to start it afresh) says so.
    ReportOutcome(FFinishedByStop || StopRequested() ? UiText::sStopped : status);
    const bool restart = FRestartPending;
    {
        QMutexLocker locker(list ? &list->Lock() : nullptr);
        if (entry->FWorker == this)
            entry->FWorker = nullptr;
    }
    {
        std::lock_guard lock(FMutex);
        FEndDone = true;
    }
    FWake.notify_all();
    // From here on the worker touches nothing of the entry: it only returns.
    if (!list)
        return;
    if (restart && entry->Row() >= 0 && entry->StartRun())
        entry->ShowRunning(true);
    list->WorkerEnded(entry);   // may free a removed row's entry
    list->NotifyRunsChanged();
}

void TCopyThread::ReportOutcome(const QString &status)
{
    if (!FHost)
        return;
    const TRunOutcome &outcome = FPasses.Outcome();
    const QString summary = UiText::sRunSummary.arg(
        status, FPasses.Settings().source, FPasses.Settings().dest, QString::number(outcome.Copied),
        QString::number(outcome.Deleted), QString::number(outcome.Failed));
    FHost->AddLog(summary);
    if (outcome.Failed > 0 || !outcome.Refused.isEmpty() || FBrokenOff.load())
        FHost->RunProblem(outcome.Refused.isEmpty() ? summary : summary + u'\n' + outcome.Refused);
    FHost->RunEnded(*FEntry, TRunResult{status, outcome.Copied, outcome.Deleted, outcome.Failed,
                                        outcome.Refused});
}

bool TCopyThread::AtGate() const
{
    std::lock_guard lock(FMutex);
    return FAtGate;
}

void TCopyThread::Halt()
{
    std::lock_guard lock(FMutex);
    FHalted = true;
    FGateClosed.store(true, std::memory_order_release);
}

void TCopyThread::Continue()
{
    {
        std::lock_guard lock(FMutex);
        FHalted = false;
        FGateClosed.store(false, std::memory_order_release);
    }
    FWake.notify_all();
}

bool TCopyThread::Halted() const
{
    std::lock_guard lock(FMutex);
    return FHalted;
}

void TCopyThread::Abandon()
{
    FPasses.RequestAbandon();
    {
        std::lock_guard lock(FMutex);
        FAbandoned = true;
        FHalted = false;
        FGateClosed.store(false, std::memory_order_release);
        FQueue.clear();
    }
    FWake.notify_all();
}
