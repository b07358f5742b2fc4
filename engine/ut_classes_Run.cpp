// ut_classes_Run: the entry's run operations (start, end handling, stop,
// pause, resume).
#include "ut_classes.h"

#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_copyThread.h"
#include "ut_General.h"

#include <QMutexLocker>

namespace {
TCopyThread *WorkerOf(const TDataObject *entry)
{
    QMutexLocker locker(entry->FEntryList ? &entry->FEntryList->Lock() : nullptr);
    return entry->FWorker;
}
} // namespace

void TDataObject::RunAction(const QString &action, const QString &failureLine) const
{
    QString why;
    if (action.isEmpty() || OpenWithShell(action, QString(), &why))
        return;
    if (TVantorHost *host = Host())
        host->AddLog(failureLine.arg(action, why));
}

bool TDataObject::Running() const
{
    return WorkerOf(this) != nullptr;
}

bool TDataObject::StartRun()
{
    QMutexLocker locker(FEntryList ? &FEntryList->Lock() : nullptr);
    return StartRunLocked();
}

bool TDataObject::StartRunLocked()
{
    if (FWorker) {
        // Only the window's run command gets here (the scheduler never starts a
        // running entry). The old run ends with its own end handling; the new
        // one starts from there, so the two never share the entry's state.
        FWorker->FRestartPending = true;
        FWorker->RequestStop();
        FWorker->Continue();
        return true;
    }
    TVantorHost *host = Host();
    auto *worker = new TCopyThread(this, host);
    FWorker = worker;
    // Counted before the thread starts: a run that ends at once must not bring
    // its end handling's decrement ahead of this increment.
    if (host)
        host->IncRunningCount();
    // The worker opens the action before as its first step, outside this lock:
    // an action on a slow or unreachable path holds up that run alone, never
    // the window or the scheduler. A thread that cannot be made leaves the
    // action unopened.
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        // No thread could be created: undo, so that nothing has changed.
        FWorker = nullptr;
        if (host)
            host->DecRunningCount();
        delete worker;
        return false;
    }
    if (FEntryList)
        FEntryList->NotifyRunsChanged();
    return true;
}

void TDataObject::RunFinished()
{
    RunFinished(EngineText::sDone);
}

void TDataObject::RunFinished(const QString &status)
{
    SetStatus(status);
    TVantorHost *host = Host();
    if (host)
        host->DecRunningCount();
    ShowRunning(false);
    {
        QMutexLocker locker(FEntryList ? &FEntryList->Lock() : nullptr);
        FLastRun = CurrentOle();
        FPaused = false;
    }
    RunAction(FActionAfter, EngineText::sActionAfterNotOpened);
    {
        QMutexLocker locker(FEntryList ? &FEntryList->Lock() : nullptr);
        CalcNextRun();
    }
    if (host)
        host->SetModified(true);
    RefreshRow();
}

void TDataObject::StopRun()
{
    TCopyThread *worker = WorkerOf(this);
    if (!worker || worker->FFinishedByStop)
        return;
    worker->FRestartPending = false;
    // Show what the worker has done so far first; its end may be among it.
    worker->FlushHandOvers();
    if (WorkerOf(this) != worker)
        return;
    worker->FFinishedByStop = true;
    RunFinished();
    worker->RequestStop();
    worker->Continue();
    SetStatus(EngineText::sStopped);
    if (FEntryList)
        FEntryList->NotifyRunsChanged();
}

void TDataObject::PauseRun()
{
    TCopyThread *worker = WorkerOf(this);
    if (!worker || FPaused || worker->FFinishedByStop)
        return;
    worker->FlushHandOvers();
    if (WorkerOf(this) != worker)
        return;
    FSavedStatus = StatusText();
    worker->Halt();
    FPaused = true;
    SetStatus(EngineText::sPaused);
    if (TVantorHost *host = Host())
        host->EntryPausedChanged(*this, true);
}

void TDataObject::ResumeRun()
{
    TCopyThread *worker = WorkerOf(this);
    if (!worker || !FPaused)
        return;
    SetStatus(FSavedStatus);
    worker->Continue();
    FPaused = false;
    if (TVantorHost *host = Host())
        host->EntryPausedChanged(*this, false);
}
