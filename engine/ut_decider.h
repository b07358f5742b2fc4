// ut_decider: the walk over both trees and the change rule. It decides, folder
// by folder, what a run does with each file, and writes nothing at all: it
// only lists folders and reads file facts. A run acts on each folder's plan as
// it is handed out; a preview keeps the plans.
#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include "ut_caseFold.h"
#include "ut_runPlan.h"

class TDestAhead;
class TSideLookups;

// What a plan comes to, counted as the decider hands it out.
struct TPlanTotals {
    qint32 copyNew = 0;
    qint32 replace = 0;
    qint32 unchanged = 0;
    qint32 deletes = 0;
    qint32 destMatching = 0;   // matching files the check walk found in the destination
    qint64 bytesToCopy = 0;    // sizes of the files to copy new or replace
};

// Not thread-safe: one thread at a time walks or asks (a walk may run on a
// thread other than the one that made the decider). Only the stop flag may be
// set from another thread.
class TDecider {
public:
    // Called with each folder's plan, in walk order, before the walk goes
    // into the folder's subfolders, on the thread that walks. The plan's
    // folder pointers are valid only during the call; its `sourceKeep` keeps
    // the source folder open for as long as it is held.
    using TSink = std::function<void(TFolderPlan &)>;

    explicit TDecider(TRunSettings settings);
    TDecider(const TDecider &) = delete;
    TDecider &operator=(const TDecider &) = delete;
    ~TDecider();

    // `waitIfPaused` is called before every listing step (may be empty);
    // `stop` (may be null) ends the walks at their next step.
    void SetGate(std::function<void()> waitIfPaused, const std::atomic<bool> *stop);

    // Whether the walks list destination folders ahead on every disk, not
    // only on network file systems (for tests, which have no share). Any
    // thread; takes effect for walks that start afterwards.
    static void SetListAheadEverywhere(bool on);

    // Why the run cannot safely handle files at all (no or relative folder,
    // a mask that reaches outside the folder); empty when it can.
    QString SettingsRefusal() const;

    // Takes the source root's identity and the destination root. Call once,
    // before the walks, only when SettingsRefusal() is empty.
    void Begin();
    // The walk over the source: what to copy new, replace or leave unchanged.
    void WalkSource(const TSink &sink);
    // After WalkSource, for a replicate run: why nothing may be deleted (a
    // source that could not be listed, is empty, or is no longer the folder
    // the walk began with); empty when deletions may go ahead.
    QString ReplicateGuard() const;
    // The walk over the destination: which of its files the source lacks.
    void WalkDest(const TSink &sink);
    // Whether the source root is still the folder the run began with, and listable.
    bool SourceStillThere() const;

    // The destination root as the walks see it (valid after Begin). Whoever
    // writes while a walk runs on another thread uses a root of its own.
    TFencedFolder &DestRoot() { return *FDestRoot; }
    // The source root as Begin found it: nothing is ever written into it.
    std::optional<TFileId> SourceRootId() const { return FSourceRootId; }
    const TRunSettings &Settings() const { return FSettings; }
    const TPlanTotals &Totals() const { return FTotals; }

private:
    bool StopRequested() const { return FStop && FStop->load(); }
    // Whether the destination folder `folder` (open) is worth listing ahead.
    static bool ListsAhead(const TFolderHandle &folder);
    void Gate() const
    {
        if (FWaitIfPaused)
            FWaitIfPaused();
    }
    // `here` is `folder` of the source held open, `there` its counterpart in
    // the destination; `atStart` for the walk's first folder.
    // Held shared, since a plan may keep the source folder open after the walk moved on.
    bool WalkSourceFolder(const QString &folder, const std::shared_ptr<const TFolderHandle> &here,
                          TFencedFolder &there, const QString &mask, bool atStart,
                          const TSink &sink);
    // `here` is `folder` of the destination, `there` its counterpart in the source.
    void WalkDestFolder(const QString &folder, TFencedFolder &here,
                        const std::shared_ptr<TFolderHandle> &there, const QString &mask,
                        const TSink &sink);
    // Facts looked up beforehand (null: looked up here).
    struct TLookedUp {
        const TFileFacts *source = nullptr;
        const TFileFacts *dest = nullptr;
    };
    // `destNames` (may be null) is a listing of `dest`, taken before its first file.
    void DecideCopy(TPlannedFile &file, const TFolderHandle &source, TFencedFolder &dest,
                    bool destWasMissing, const TFolderNames *destNames, TLookedUp looked);
    bool IsDestRoot(const TFolderHandle &folder) const;
    // Whether lookups by name in `folder` may each cost a round trip.
    bool LooksUpSlowly(const TFolderHandle &folder);
    // Whether the destination folder at `path` is the run's versions folder.
    bool IsVersionsFolder(const QString &path, TFencedFolder &folder) const;

    TRunSettings FSettings;
    std::function<void()> FWaitIfPaused;
    const std::atomic<bool> *FStop = nullptr;
    std::optional<TFileId> FSourceRootId;       // the source root as the walk found it
    std::unique_ptr<TFencedFolder> FDestRoot;
    bool FSourceListed = false;                 // the copy walk's first folder could be listed
    qsizetype FStartEntries = -1;               // items in the copy walk's first folder
    std::vector<TFileId> FWalkPath;             // folders on the current walk path
    // A replicate run's copy-walk listings of the source folders, by their
    // path below the source root, kept for the check walk.
    struct TSourceListing {
        TFileId id;
        QList<TFoundItem> items;
    };
    QHash<QString, TSourceListing> FSourceListings;
    TPlanTotals FTotals;
    // From this many files on, a folder's destination facts are looked up on
    // the side; for fewer the hand-over would cost more than it saves.
    static constexpr qsizetype kSideLookupsFrom = 8;
    std::unique_ptr<TSideLookups> FSideLookups;   // made at the first such folder
    std::vector<TFileFacts> FSourceFacts;         // a folder's, reused for the next
    std::optional<std::pair<dev_t, bool>> FSlowDevice;   // the last device LooksUpSlowly asked
    // While the copy walk's destination is on a network file system: its
    // folders listed ahead, and the place of the folder the walk is in.
    std::unique_ptr<TDestAhead> FDestAhead;
    std::vector<quint32> FAheadKey;
    QString FVersionsPath;                      // cleaned, while versions are kept
    std::optional<TFileId> FVersionsId;
    TCaseFolding FCaseFolding;                  // how the destination's folders fold names
    bool FHourShiftUnchanged = false;           // the destination keeps local time only (FAT)
    // While the copy walk is in a source folder that a folding destination
    // takes for an earlier sibling (and below it): why its files are refused.
    QString FCaseTwinFolder;
};
