// ut_copyPasses: the passes of a run, their order and their guards.
#include "ut_copyPasses.h"

#include "ut_decider.h"
#include "ut_executor.h"

#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_destLock.h"
#include "ut_diskMarker.h"
#include "ut_General.h"
#include "ut_runTexts.h"
#include "ut_versions.h"

#include <QDateTime>

namespace {
std::atomic<bool> gDurable{true};

// Whether the destination root is still the folder the run wrote into: a
// disk pulled out (or unmounted lazily) during the run leaves the path to
// its empty mount point, while the run's open folders still reach the disk.
bool DestStillThere(TFencedFolder &root, const QString &dest)
{
    if (root.State() != TFencedFolder::fsOpen)
        return true;   // never made: nothing was written
    const auto rootId = root.RootId();
    const auto id = FileIdOf(dest);
    return rootId && id && *rootId == *id;
}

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
    // A disk that is not plugged in leaves an empty mount point behind: never
    // write the whole copy onto the system's disk, nor delete by an empty source.
    if (copyType != ctNothing) {
        FDisks = CheckDisks(FSettings);
        const TDiskVerdict &disks = FDisks;
        if (!disks.AsRemembered()) {
            if (!FReport->AskAcceptDisk(disks)) {
                executor.Refuse(disks.Line());
                FPhase = phFinished;
                return;
            }
            FReport->AddLog(RunText::sNewDiskAccepted.arg(disks.folder, disks.remembered, disks.now));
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
        } else if (!DestStillThere(decider.DestRoot(), FSettings.dest)) {
            executor.Refuse(RunText::sDestLost.arg(FSettings.dest));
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
    // Copies that went to a disk no longer there are not "Done".
    if (copyType != ctNothing && outcome.Refused.isEmpty() && !DestStillThere(decider.DestRoot(), FSettings.dest))
        executor.Refuse(RunText::sDestLost.arg(FSettings.dest));
    if (FSettings.versions == vmKeep && !FAbandon.load())
        ApplyRetention(FSettings.versionsFolder, FSettings.keepDays, QDateTime::currentDateTime());
    RememberDisksAfterRun();
    Finish();
}

void TCopyPasses::RememberDisksAfterRun()
{
    // Only a destination that now holds copies of the source tells which
    // disk is the entry's: one the run wrote into, or found up to date.
    const TRunOutcome &outcome = FExecutor->Outcome();
    const bool holdsCopies = outcome.Copied > 0 || outcome.Deleted > 0 || FDecider->Totals().unchanged > 0;
    if (FSettings.copyType == ctNothing || !outcome.Refused.isEmpty() || !holdsCopies || FAbandon.load())
        return;
    QString why;
    if (!RememberDisks(FSettings, FDisks, &why))
        FReport->AddLog(RunText::sDisksNotRemembered.arg(why));
}
