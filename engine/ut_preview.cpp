// ut_preview: the decider's plans collected, in the run's order and under the
// run's guards, with nothing acted on.
#include "ut_preview.h"

#include "ut_classes.h"
#include "ut_copyPasses.h"
#include "ut_runTexts.h"
#include "ut_decider.h"
#include "ut_General.h"

TPreview::TPreview(TRunSettings settings)
    : FSettings(std::move(settings))
{
}

// Called for every plan of both walks. FLooked counts every file looked at, while FChecked counts
// only the check walk's files, which are the base of the mass-deletion test in Execute.
void TPreview::Take(const TFolderPlan &plan)
{
    if (plan.listFailure != TFolderPlan::lfNone)
        ++FResult.unreadableFolders;
    const bool copyWalk = plan.walk == TFolderPlan::wkCopy;
    for (const TPlannedFile &file : plan.files) {
        if (FStop.load())
            break;
        FLooked.fetch_add(1);
        if (!copyWalk)
            ++FChecked;
        // Unchanged files are only counted and are never listed as actions.
        if (file.action == faUnchanged) {
            ++FResult.unchanged;
            continue;
        }
        // A file the destination cannot take is neither copied nor deleted.
        if (file.action == faKeep || file.action == faRefused)
            continue;
        TPreviewAction action;
        action.action = file.action;
        action.dest = plan.destPath + file.name;
        action.source = plan.sourcePath + file.name;
        if (copyWalk) {
            action.sourceFacts = file.source;
            if (file.action == faReplace)
                action.destFacts = file.dest;
            // A copy walk yields only faCopyNew and faReplace here. Bytes come from the source's
            // opened size, and 0 is added when that size is unknown.
            TPreviewKind &kind = file.action == faCopyNew ? FResult.copyNew : FResult.replace;
            ++kind.count;
            kind.bytes += file.source.openedSize.value_or(0);
            FResult.actions.append(action);
        } else {
            // The check walk looks only at whether the source is there; what
            // would be deleted is told by the destination file's own facts.
            if (plan.destFolder && plan.destFolder->State() == TFencedFolder::fsOpen)
                action.destFacts = plan.destFolder->Handle().StatFactsOf(file.name);
            // Deletions are held back in FDeletions, because Execute lists them only after both
            // walks and the guards have passed.
            FDeletions.append(action);
        }
    }
}

void TPreview::Execute()
{
    // Every result and counter is reset, so a preview can run again from the same object.
    FResult = TPreviewResult{};
    FDeletions.clear();
    FChecked = 0;
    FLooked.store(0);
    TDecider decider(FSettings);
    decider.SetGate(FGate, &FStop);
    const quint8 copyType = FSettings.copyType;
    const QString refusal = decider.SettingsRefusal();
    // With ctNothing, a refusal leaves an empty result and no message.
    if (!refusal.isEmpty()) {
        if (copyType != ctNothing)
            FResult.refusal = refusal;
        return;
    }
    const auto take = [this](TFolderPlan &plan) { Take(plan); };
    decider.Begin();
    decider.WalkSource(take);
    if (FStop.load()) {
        FResult.cancelled = true;
        return;
    }
    // The replicate guard is checked after the source walk and before the destination walk, so a
    // refused replicate lists no deletion at all.
    if (copyType == ctReplicate) {
        const QString guard = decider.ReplicateGuard();
        if (!guard.isEmpty()) {
            FResult.refusal = guard;
            return;
        }
    }
    decider.WalkDest(take);
    if (FStop.load()) {
        FResult.cancelled = true;
        return;
    }
    // With nothing to delete, the check that the source is still there is skipped.
    if (FDeletions.isEmpty())
        return;
    if (!decider.SourceStillThere()) {
        FResult.refusal = UiText::sSourceLost.arg(FSettings.source);
        return;
    }
    const auto deletes = qint32(FDeletions.size());
    // A mass deletion is only flagged; its deletions are still counted and listed.
    if (TCopyPasses::IsMassDeletion(deletes, FChecked, FSettings.deleteLimit))
        FResult.massDeletion = RunText::sMassDeletion.arg(
            QString::number(deletes), QString::number(FChecked), FSettings.dest,
            QString::number(FSettings.deleteLimit));
    for (const TPreviewAction &deletion : std::as_const(FDeletions)) {
        ++FResult.deletes.count;
        FResult.deletes.bytes += deletion.destFacts.openedSize.value_or(0);
    }
    // Deletions follow every copy and replace in actions, in the order the check walk found them.
    FResult.actions.append(FDeletions);
    FDeletions.clear();
}
