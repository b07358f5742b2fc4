// ut_decider: the walks and the change rule.
#include "ut_decider.h"

#include "ut_destAhead.h"
#include "ut_diskMarker.h"

#include "ut_classes.h"
#include "ut_fileUtils.h"
#include "ut_General.h"
#include "ut_runTexts.h"
#include "ut_sideLookups.h"
#include "ut_versions.h"

#include "fs/DiskKind.h"

#include <QDir>
#include <algorithm>
#include <cerrno>

namespace {
// The folder part of a mask ("sub/" of "sub/*.txt") must stay below the folder
// it is appended to: no absolute path, no ".." step.
bool MaskStaysInside(const QString &mask)
{
    const qsizetype slash = mask.lastIndexOf(u'/');
    if (slash < 0)
        return true;
    const QString folderPart = mask.left(slash);
    if (folderPart.startsWith(u'/') || mask.startsWith(u'/'))
        return false;
    const auto steps = QStringView(folderPart).split(u'/');
    return std::none_of(steps.begin(), steps.end(),
                        [](QStringView step) { return step == u".."; });
}

QString CleanFolder(const QString &path)
{
    return path.isEmpty() ? QString() : AddTrailingBackslash(QDir::cleanPath(path));
}

// The walk's start: the folder of `pathAndMask` (up to its last "/") and the mask after it.
std::pair<QString, QString> SplitMask(const QString &pathAndMask)
{
    const qsizetype cut = pathAndMask.lastIndexOf(u'/') + 1;
    return {pathAndMask.left(cut), pathAndMask.mid(cut)};
}

// The walk's place in the tree for as long as it is in one subfolder.
class TAheadPlace {
public:
    TAheadPlace(std::vector<quint32> &key, quint32 at) : FKey(key) { FKey.push_back(at); }
    ~TAheadPlace() { FKey.pop_back(); }
    TAheadPlace(const TAheadPlace &) = delete;
    TAheadPlace &operator=(const TAheadPlace &) = delete;

private:
    std::vector<quint32> &FKey;
};

std::atomic<bool> gListAheadEverywhere{false};
} // namespace

void TDecider::SetListAheadEverywhere(bool on)
{
    gListAheadEverywhere.store(on);
}

bool TDecider::ListsAhead(const TFolderHandle &folder)
{
    // On a local disk a lookup costs less than handing it to another thread.
    return gListAheadEverywhere.load() || DiskKindOf(folder) == dkNetwork;
}

TDecider::TDecider(TRunSettings settings)
    : FSettings(std::move(settings))
{
}

TDecider::~TDecider() = default;

void TDecider::SetGate(std::function<void()> waitIfPaused, const std::atomic<bool> *stop)
{
    FWaitIfPaused = std::move(waitIfPaused);
    FStop = stop;
}

QString TDecider::SettingsRefusal() const
{
    if (FSettings.source.isEmpty())
        return UiText::sNoSourceFolder;
    if (FSettings.dest.isEmpty())
        return UiText::sNoDestFolder;
    // A relative folder would be taken from the program's current folder,
    // which the user never sees.
    if (!FSettings.source.startsWith(u'/'))
        return UiText::sSourceNotAbsolute.arg(FSettings.source);
    if (!FSettings.dest.startsWith(u'/'))
        return UiText::sDestNotAbsolute.arg(FSettings.dest);
    if (!MaskStaysInside(FSettings.mask))
        return UiText::sMaskLeavesFolder.arg(FSettings.mask);
    if (FSettings.versions == vmKeep) {
        // Versions in the source would be copied back as files of the source;
        // the destination itself would see its run folders as orphans.
        const QString versions = CleanFolder(FSettings.versionsFolder);
        if (versions.startsWith(CleanFolder(FSettings.source)))
            return RunText::sVersionsInSource.arg(FSettings.versionsFolder);
        if (versions == CleanFolder(FSettings.dest))
            return RunText::sVersionsIsDest.arg(FSettings.versionsFolder);
    }
    return QString();
}

void TDecider::Begin()
{
    FSourceRootId = FileIdOf(FSettings.source);
    // Nothing is ever written into, or deleted from, the source tree.
    FDestRoot = std::make_unique<TFencedFolder>(FSettings.dest, FSourceRootId);
    FStartEntries = -1;
    FSourceListed = false;
    FSourceListings.clear();
    FTotals = TPlanTotals{};
    FCaseFolding = TCaseFolding{};
    FCaseTwinFolder.clear();
    // After a change to or from daylight-saving time every file on such a
    // disk reads one hour off; found once per run.
    FHourShiftUnchanged = KeepsLocalTimeOnly(FamilyOfFolder(FSettings.dest));
}

bool TDecider::SourceStillThere() const
{
    // An unmounted disk leaves its (empty) mount point behind, a replaced
    // folder has another identity: either way the source is not what the
    // copy walk saw, and its missing files say nothing about the destination.
    const auto id = FileIdOf(FSettings.source);
    return id && FSourceRootId && *id == *FSourceRootId && CanListFolder(FSettings.source);
}

QString TDecider::ReplicateGuard() const
{
    // Without a source that is really there every destination file would
    // look deleted.
    const QString startFolder = SplitMask(FSettings.source + FSettings.mask).first;
    if (!FSourceListed)
        return UiText::sSourceUnreadable.arg(startFolder);
    if (FStartEntries == 0)
        return UiText::sSourceEmpty.arg(startFolder);   // the look of a disk not mounted
    if (!SourceStillThere())
        return UiText::sSourceLost.arg(FSettings.source);
    return QString();
}

void TDecider::WalkSource(const TSink &sink)
{
    const auto [folder, mask] = SplitMask(FSettings.source + FSettings.mask);
    FWalkPath.clear();
    TFencedChain chain;
    TFencedFolder &there = chain.At(*FDestRoot, RelativeTail(FSettings.source, folder));
    const auto here = std::make_shared<const TFolderHandle>(folder);
    // On a network file system the destination's folders are listed ahead,
    // many at once, so that their round trips overlap.
    FDestAhead.reset();
    FAheadKey.clear();
    if (FSettings.copyType != ctNothing && there.State() == TFencedFolder::fsOpen
        && ListsAhead(there.Handle())) {
        FDestAhead = std::make_unique<TDestAhead>(TDestAhead::akNamesAndFacts);
        FDestAhead->Expect(FAheadKey, there.Folder());
    }
    FSourceListed = WalkSourceFolder(folder, here, there, mask, true, sink);
    FDestAhead.reset();
}

void TDecider::WalkDest(const TSink &sink)
{
    const auto [folder, mask] = SplitMask(FSettings.dest + FSettings.mask);
    const QString relative = RelativeTail(FSettings.dest, folder);
    // A destination that was not there for the copy walk may have been made
    // by it since (through the acting side's own folders): look again.
    if (FDestRoot->State() != TFencedFolder::fsOpen)
        FDestRoot = std::make_unique<TFencedFolder>(FSettings.dest, FSourceRootId);
    TFencedChain chain;
    TFencedFolder &here = chain.At(*FDestRoot, relative);
    auto there = std::make_shared<TFolderHandle>(FSettings.source + relative);
    // The versions folder may have come into being during the copy walk.
    FVersionsPath = FSettings.versions == vmKeep ? CleanFolder(FSettings.versionsFolder) : QString();
    FVersionsId = FVersionsPath.isEmpty() ? std::nullopt : FileIdOf(FVersionsPath);
    FDestAhead.reset();
    FAheadKey.clear();
    if (here.State() == TFencedFolder::fsOpen && ListsAhead(here.Handle())) {
        FDestAhead = std::make_unique<TDestAhead>(TDestAhead::akItems);
        FDestAhead->Expect(FAheadKey, here.Folder());
    }
    WalkDestFolder(folder, here, there, mask, sink);
    FDestAhead.reset();
    FSourceListings.clear();
}

bool TDecider::IsVersionsFolder(const QString &path, TFencedFolder &folder) const
{
    if (FVersionsPath.isEmpty())
        return false;
    if (CleanFolder(path) == FVersionsPath)
        return true;
    const auto id = folder.State() == TFencedFolder::fsOpen ? folder.Handle().Id() : std::nullopt;
    return id && FVersionsId && *id == *FVersionsId;
}

bool TDecider::IsDestRoot(const TFolderHandle &folder) const
{
    if (CleanFolder(folder.Folder()) == CleanFolder(FSettings.dest))
        return true;
    // Asked each time: the destination root may only come into being during
    // the walk, made by the acting side, which opens folders of its own.
    const auto rootId = FDestRoot->State() == TFencedFolder::fsOpen ? FDestRoot->RootId()
                                                                      : FileIdOf(FSettings.dest);
    const auto id = folder.Id();
    return rootId && id && *rootId == *id;
}

void TDecider::DecideCopy(TPlannedFile &file, const TFolderHandle &source, TFencedFolder &dest,
                          bool destWasMissing, const TFolderNames *destNames, TLookedUp looked)
{
    file.source = looked.source ? *looked.source : source.StatFactsOf(file.name);
    // A destination folder that was not there when this folder's walk began
    // holds only what this run has put there since: no need to look. Should
    // someone else have made the file meanwhile, the copy replaces it, as it
    // would replace any changed file. Likewise for a name the folder's
    // listing lacks, unless it may be there in other letter case.
    bool destMissing = true;
    if (!destWasMissing && dest.State() == TFencedFolder::fsOpen
        && (!destNames || !destNames->exact || destNames->Contains(file.name))) {
        file.dest = looked.dest ? *looked.dest : dest.Handle().StatFactsOf(file.name);
        destMissing = !file.dest.openedSize && !file.dest.dosTime;
    }
    if (!FileChanged(file.source, file.dest, FHourShiftUnchanged)) {
        file.action = faUnchanged;
        ++FTotals.unchanged;
        return;
    }
    file.action = destMissing ? faCopyNew : faReplace;
    ++(destMissing ? FTotals.copyNew : FTotals.replace);
    FTotals.bytesToCopy += file.source.openedSize.value_or(0);
}

bool TDecider::LooksUpSlowly(const TFolderHandle &folder)
{
    // Asking the file system may itself cost a round trip on a share: once
    // for each device the walk meets.
    const auto id = folder.Id();
    if (!id)
        return false;
    if (!FSlowDevice || FSlowDevice->first != id->device)
        FSlowDevice = std::pair(id->device, folder.LooksUpSlowly());
    return FSlowDevice->second;
}

bool TDecider::WalkSourceFolder(const QString &folder,
                                const std::shared_ptr<const TFolderHandle> &hereHeld,
                                TFencedFolder &there, const QString &mask, bool atStart,
                                const TSink &sink)
{
    Gate();
    const TFolderHandle &here = *hereHeld;
    const auto id = here.Id();
    if (id) {
        // A folder link back up the current path would make the walk endless.
        if (std::find(FWalkPath.begin(), FWalkPath.end(), *id) != FWalkPath.end())
            return false;
        FWalkPath.push_back(*id);
    }

    // One listing serves both: the matching files first, then every subfolder,
    // each in the order the file system lists them.
    int error = 0;
    const auto items = here.List(QStringLiteral("*.*"), false, &error);
    const bool copies = FSettings.copyType != ctNothing;
    if (atStart && items)
        FStartEntries = items->size();
    // The check walk asks this folder for the names it holds; the listing
    // made here answers as long as the folder is still the same one.
    const QString relative = RelativeTail(FSettings.source, folder);
    if (items && id && FSettings.copyType == ctReplicate)
        FSourceListings.insert(relative, TSourceListing{*id, *items});
    // The subfolders come next in the walk: their destination listings are
    // started now, to be ready by then.
    if (FDestAhead && items && there.State() == TFencedFolder::fsOpen) {
        quint32 at = 0;
        for (const TFoundItem &item : *items) {
            if (!item.isFolder)
                continue;
            FAheadKey.push_back(at++);
            FDestAhead->Expect(FAheadKey, there.Folder() + item.name + u'/');
            FAheadKey.pop_back();
        }
    }

    // Names that differ only in letter case are two files in a destination
    // folder known to tell case apart: no need to fold and compare them.
    // (A share never is known to, and asking it would cost round trips.)
    const bool thereTellsCase = items && copies && there.State() == TFencedFolder::fsOpen
        && !LooksUpSlowly(there.Handle()) && there.Handle().TellsCaseApart();
    if (copies) {
        TFolderPlan plan;
        plan.walk = TFolderPlan::wkCopy;
        plan.relative = relative;
        plan.sourcePath = folder;
        plan.destPath = FSettings.dest + relative;
        plan.sourceFolder = &here;
        plan.destFolder = &there;
        plan.sourceKeep = hereHeld;
        if (!items) {
            // Its files would be left out without a word. (A replicate run's
            // first folder has a guard line of its own; a folder that vanished
            // since its parent was listed holds nothing to copy.)
            const bool vanished = !atStart && (error == ENOENT || error == ENOTDIR);
            const bool quiet = (atStart && FSettings.copyType == ctReplicate) || vanished;
            plan.listFailure = quiet ? TFolderPlan::lfCounted : TFolderPlan::lfLogged;
            plan.failureReason = SystemErrorText(error);
        } else {
            const bool destWasMissing = there.State() == TFencedFolder::fsMissing;
            // Where a lookup by name costs a round trip (a network share), the
            // destination folder is listed once, at its first file: one round
            // trip for all, and it fills the client's cache for the lookups.
            // On a local disk a lookup is cheaper than the listing.
            std::optional<TFolderNames> destNames;
            QList<QString> names;
            // Two names a folding destination takes for one: the first is
            // copied, never overwritten by the other (empty: no refusal).
            QList<QString> refusals;
            TFoldedNames folded;
            names.reserve(items->size());
            refusals.reserve(items->size());
            for (const TFoundItem &item : *items) {
                if (item.isFolder || !MatchesMask(item.name, mask))
                    continue;
                QString refusal = FCaseTwinFolder;
                if (const QString twin = thereTellsCase ? QString() : folded.EarlierTwin(item.name);
                    refusal.isEmpty() && !twin.isEmpty() && FCaseFolding.Folds(there, plan.destPath))
                    refusal = RunText::sCaseTwin.arg(twin);
                names.append(item.name);
                refusals.append(refusal);
            }
            plan.files.reserve(names.size());
            const auto refuse = [&refusals](TPlannedFile &file, qsizetype i) {
                if (refusals[i].isEmpty())
                    return false;
                file.action = faRefused;
                file.refusal = refusals[i];
                return true;
            };
            // The listing made ahead, when it is of this very folder.
            std::shared_ptr<const TAheadListing> ahead;
            if (FDestAhead && !names.isEmpty() && !destWasMissing
                && there.State() == TFencedFolder::fsOpen) {
                // The source's facts while the last of the destination's come in.
                FSourceFacts.clear();
                for (const QString &name : std::as_const(names)) {
                    if (StopRequested())
                        break;
                    FSourceFacts.push_back(here.StatFactsOf(name));
                }
                ahead = FDestAhead->Take(FAheadKey);
                if (ahead && (!ahead->id || ahead->id != there.Handle().Id()))
                    ahead.reset();
            }
            // A share's names are never exact: asking would cost a round trip.
            if (!ahead && !names.isEmpty() && !destWasMissing
                && there.State() == TFencedFolder::fsOpen && LooksUpSlowly(there.Handle()))
                destNames = there.Handle().ListAllNames(nullptr, false);
            const TFolderNames *listed = ahead ? &ahead->names : destNames ? &*destNames : nullptr;
            // Decides the files whose source facts are in FSourceFacts, with the
            // destination's facts `destFactsOf(i, name)` gives (null: look up).
            const auto decideLooked = [&](const auto &destFactsOf) {
                for (size_t i = 0; i < FSourceFacts.size(); ++i) {
                    TPlannedFile &file = plan.files.emplace_back();
                    file.name = names[qsizetype(i)];
                    if (refuse(file, qsizetype(i)))
                        continue;
                    DecideCopy(file, here, there, destWasMissing, listed,
                               {&FSourceFacts[i], destFactsOf(i, file.name)});
                }
            };
            if (ahead) {
                // The destination's facts came with its listing; names it
                // lacks are looked up as they come.
                decideLooked([&](size_t, const QString &name) { return ahead->FactsOf(name); });
            } else if (names.size() >= kSideLookupsFrom && !destWasMissing
                && there.State() == TFencedFolder::fsOpen) {
                // The destination's facts are looked up on the side while the
                // source's are looked up here; then the rule decides.
                if (!FSideLookups)
                    FSideLookups = std::make_unique<TSideLookups>();
                FSideLookups->Start(there.Handle(), names);
                FSourceFacts.clear();
                for (const QString &name : std::as_const(names)) {
                    if (StopRequested())
                        break;
                    FSourceFacts.push_back(here.StatFactsOf(name));
                }
                const std::vector<TFileFacts> &destFacts = FSideLookups->Wait();
                decideLooked([&](size_t i, const QString &) {
                    return i < destFacts.size() ? &destFacts[i] : nullptr;
                });
            } else {
                for (qsizetype i = 0; i < names.size(); ++i) {
                    if (StopRequested())
                        break;
                    TPlannedFile &file = plan.files.emplace_back();
                    file.name = names[i];
                    if (refuse(file, i))
                        continue;
                    DecideCopy(file, here, there, destWasMissing, listed, {});
                }
            }
        }
        if (!plan.files.isEmpty() || plan.listFailure != TFolderPlan::lfNone)
            sink(plan);
    }

    if (items && !StopRequested()) {
        Gate();
        TFoldedNames foldedFolders;
        quint32 at = 0;
        for (const TFoundItem &item : *items) {
            if (StopRequested())
                break;
            if (!item.isFolder)
                continue;
            const TAheadPlace place(FAheadKey, at++);
            const auto sub = std::make_shared<const TFolderHandle>(here, item.name);
            // Never walk into the destination when it lies inside the source.
            if (IsDestRoot(*sub))
                continue;
            TFencedFolder subThere(there, item.name);
            const QString outerTwin = FCaseTwinFolder;
            if (const QString twin = thereTellsCase ? QString() : foldedFolders.EarlierTwin(item.name);
                outerTwin.isEmpty()
                && !twin.isEmpty() && copies && FCaseFolding.Folds(there, FSettings.dest + relative))
                FCaseTwinFolder = RunText::sCaseTwinFolder.arg(relative + twin);
            WalkSourceFolder(folder + item.name + u'/', sub, subThere, mask, false, sink);
            FCaseTwinFolder = outerTwin;
        }
    }

    if (id)
        FWalkPath.pop_back();
    return items.has_value();
}

void TDecider::WalkDestFolder(const QString &folder, TFencedFolder &here,
                              const std::shared_ptr<TFolderHandle> &thereHeld,
                              const QString &mask, const TSink &sink)
{
    Gate();
    TFolderHandle &there = *thereHeld;
    const bool checks = FSettings.copyType == ctReplicate;
    const QString relative = RelativeTail(FSettings.dest, folder);
    TFolderPlan plan;
    plan.walk = TFolderPlan::wkCheck;
    plan.relative = relative;
    plan.sourcePath = FSettings.source + relative;
    plan.destPath = folder;
    plan.sourceFolder = &there;
    plan.destFolder = &here;
    plan.sourceKeep = thereHeld;
    if (here.State() != TFencedFolder::fsOpen) {
        // A folder the run never made is simply absent; one that is there but
        // cannot be opened keeps its files unchecked (and so undeleted).
        if (checks && here.State() == TFencedFolder::fsUnreadable) {
            plan.listFailure = TFolderPlan::lfLogged;
            plan.failureReason = here.Reason();
            sink(plan);
        }
        return;
    }
    int error = 0;
    std::optional<QList<TFoundItem>> items;
    if (FDestAhead) {
        // The listing made ahead, when it is of this very folder.
        const auto ahead = FDestAhead->Take(FAheadKey);
        if (ahead && ahead->items && ahead->id && ahead->id == here.Handle().Id())
            items = ahead->items;
    }
    if (!items)
        items = here.Handle().List(QStringLiteral("*.*"), false, &error);
    if (!items) {
        if (checks && error != ENOENT && error != ENOTDIR) {
            plan.listFailure = TFolderPlan::lfLogged;
            plan.failureReason = SystemErrorText(error);
            sink(plan);
        }
        return;
    }
    // The subfolders come next in the walk: their listings are started now.
    if (FDestAhead) {
        quint32 at = 0;
        for (const TFoundItem &item : *items) {
            if (!item.isFolder || item.isLink)
                continue;
            FAheadKey.push_back(at++);
            FDestAhead->Expect(FAheadKey, here.Folder() + item.name + u'/');
            FAheadKey.pop_back();
        }
    }
    if (checks) {
        // One listing of the source folder answers for all its files: the copy
        // walk's own when the folder is still the one it listed.
        const auto listed = FSourceListings.constFind(relative);
        const auto thereId = listed != FSourceListings.cend() ? there.Id() : std::nullopt;
        if (thereId && *thereId == listed->id)
            there.UseNames(listed->items);
        else
            there.ListNames();
        for (const TFoundItem &item : *items) {
            if (StopRequested())
                break;
            if (item.isFolder || !MatchesMask(item.name, mask))
                continue;
            TPlannedFile &file = plan.files.emplace_back();
            file.name = item.name;
            ++FTotals.destMatching;
            // Only a source that is certainly gone: one we merely cannot see
            // (no access to its folder) keeps its destination copy.
            // On a folding destination a source renamed only in letter case
            // (Case.txt to case.txt) still has its copy under the old name.
            if (there.IsMissing(item.name)
                && !FCaseFolding.IsCopyOfTwin(here, folder, there, item.name)) {
                file.action = faDelete;
                ++FTotals.deletes;
            } else {
                file.action = faKeep;
            }
        }
        if (!plan.files.isEmpty())
            sink(plan);
    }
    if (StopRequested())
        return;
    Gate();
    quint32 at = 0;
    for (const TFoundItem &item : *items) {
        if (StopRequested())
            break;
        // Links in the destination are never followed: what they lead to is
        // not the run's to check or delete.
        if (!item.isFolder || item.isLink)
            continue;
        const TAheadPlace place(FAheadKey, at++);
        TFencedFolder sub(here, item.name);
        // The source root (when it lies inside the destination) is refused
        // by the fence and left alone.
        if (sub.State() == TFencedFolder::fsRefused)
            continue;
        // What the run keeps of replaced and deleted files is never its to
        // check, count or delete.
        if (IsVersionsFolder(folder + item.name + u'/', sub))
            continue;
        auto subThere = std::make_shared<TFolderHandle>(there, item.name);
        // A source folder renamed only in letter case: on a folding destination
        // this folder is its copy, and its files are no orphans.
        if (checks && !subThere->IsOpen() && subThere->Error() == ENOENT) {
            if (const QString twin = FCaseFolding.SourceFolderTwin(here, folder, there, item.name); !twin.isEmpty())
                subThere = std::make_shared<TFolderHandle>(there, twin);
        }
        WalkDestFolder(folder + item.name + u'/', sub, subThere, mask, sink);
    }
}
