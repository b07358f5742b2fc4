// ut_copyPasses: the passes of a run, their order and their guards.
#include "ut_copyPasses.h"

#include "ut_decider.h"
#include "ut_executor.h"

#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_destLock.h"
#include "ut_General.h"
#include "ut_runTexts.h"
#include "ut_versions.h"

#include <QDateTime>

namespace {
std::atomic<bool> gDurable{true};

const QList<TDeletion> kNoDeletions;
const TRunOutcome kNoOutcome;
} // namespace

TCopyPasses::TCopyPasses(TDataObject *entry, TVantorHost *host, TRunReport *report)
    : FEntry(entry)
    , FDirect(entry, host)
    , FReport(report ? report : &FDirect)
{
}

TCopyPasses::~TCopyPasses()
{
    FExecutor.reset();
    FDecider.reset();
}

void TCopyPasses::TakeEntrySettings()
{
    FSettings = TRunSettings::Of(*FEntry);
    FSettingsTaken = true;
}

qint32 TCopyPasses::Count() const
{
    return FExecutor ? FExecutor->Count() : 0;
}

const QList<TDeletion> &TCopyPasses::DeleteList() const
{
    return FExecutor ? FExecutor->DeleteList() : kNoDeletions;
}

const TRunOutcome &TCopyPasses::Outcome() const
{
    return FExecutor ? FExecutor->Outcome() : kNoOutcome;
}

void TCopyPasses::SetDurable(bool on)
{
    gDurable.store(on);
}

bool TCopyPasses::IsMassDeletion(qint32 deletes, qint32 files, qint32 limit)
{
    return limit > 0 && deletes > 10 && qint64(deletes) * 100 > qint64(limit) * files;
}

void TCopyPasses::Finish()
{
    FExecutor->End();
    FPhase = phFinished;
}

void TCopyPasses::Execute()
{
    if (!FSettingsTaken)
        TakeEntrySettings();
    FExecutor.reset();
    FDecider = std::make_unique<TDecider>(FSettings);
    FExecutor = std::make_unique<TExecutor>(FSettings, *FReport, FStop, FAbandon);
    TDecider &decider = *FDecider;
    TExecutor &executor = *FExecutor;
    TRunOutcome &outcome = executor.Outcome();
    const quint8 copyType = FSettings.copyType;
    decider.SetGate([this] { FReport->WaitIfPaused(); }, &FStop);
    const QString refusal = decider.SettingsRefusal();
    if (!refusal.isEmpty()) {
        // Walking anyway would mean the process's current folder, or files
        // outside the chosen folders.
        if (copyType != ctNothing)
            executor.Refuse(refusal);
        FPhase = phFinished;
        return;
    }
    // Destination lock: no other run (of this process or another) writes into
    // the destination while this one does; held until the passes are over.
    TDestinationLock destLock;
    if (copyType != ctNothing) {
        const QString busy = LockDestinationForRun(
            destLock, FSettings.dest, [this] { return StopRequested(); },
            [this](const QString &line) { FReport->AddLog(line); });
        if (!busy.isEmpty())
            executor.Refuse(busy);
        if (!destLock.Locked()) {
            FPhase = phFinished;
            return;
        }
    }
    const bool durable = gDurable.load() && copyType != ctNothing;
    // Each folder's plan is acted on as soon as it is made, before the walk
    // goes on: the run's lines come in walk order, as the files are reached.
    const auto act = [&executor](TFolderPlan &plan) { executor.Act(plan); };

    FPhase = phCopy;
    executor.ResetCount();
    SetStatus(UiText::sCopyingStatus);
    decider.Begin();
    executor.Begin(decider.DestRoot(), durable, QDateTime::currentDateTime());
    decider.WalkSource(act);
    // Copies still under way are put in place and logged before anything
    // else is; the executor's delete pass, sync and end drain likewise.
    executor.Drain();
    if (!StopRequested()) {
        const TPlanTotals &totals = decider.Totals();
        executor.TotalsFinal(totals.copyNew + totals.replace, totals.bytesToCopy);
    }

    if (copyType == ctReplicate && !StopRequested()) {
        const QString guard = decider.ReplicateGuard();
        if (!guard.isEmpty()) {
            executor.Refuse(guard);
            if (durable && outcome.Copied > 0 && !FAbandon.load())
                executor.MakeDurable();
            Finish();
            return;
        }
    }

    FPhase = phCheck;
    executor.ResetCount();
    SetStatus(UiText::sCheckingStatus);
    decider.WalkDest(act);

    FPhase = phDelete;
    SetStatus(UiText::sDeletingStatus);
    // What the check pass saw, before the delete pass counts again.
    const TMassDeletion deletion{qint32(executor.DeleteList().size()), executor.Count(),
                                 FSettings.dest, FSettings.deleteLimit};
    if (!executor.DeleteList().isEmpty()) {
        if (!decider.SourceStillThere()) {
            executor.Refuse(UiText::sSourceLost.arg(FSettings.source));
        } else if (IsMassDeletion(deletion.deletes, deletion.files, deletion.limit)
                   && !FReport->AskMassDeletion(deletion)) {
            executor.Refuse(RunText::sMassDeletion.arg(
                QString::number(deletion.deletes), QString::number(deletion.files),
                deletion.folder, QString::number(deletion.limit)));
        } else {
            // The new copies reach the disk before any old file goes.
            const QString syncError = durable && outcome.Copied > 0 && !FAbandon.load()
                ? executor.MakeDurable() : QString();
            if (!syncError.isEmpty())
                executor.Refuse(UiText::sSyncFailed.arg(FSettings.dest), syncError);
            else
                executor.DeletePass();
        }
    }

    if (durable && (outcome.Copied > 0 || outcome.Deleted > 0) && !FAbandon.load()) {
        const QString syncError = executor.MakeDurable();
        if (!syncError.isEmpty()) {
            ++outcome.Failed;
            executor.LogFailure(UiText::sSyncFailedAtEnd.arg(FSettings.dest), syncError);
        }
    }
    if (FSettings.versions == vmKeep && !FAbandon.load())
        ApplyRetention(FSettings.versionsFolder, FSettings.keepDays, QDateTime::currentDateTime());
    Finish();
}
