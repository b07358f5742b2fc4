// ut_destAhead: listings of destination folders on a network file system,
// made several at a time ahead of the walk. There every listing and every
// lookup by name waits for a round trip; made one after the other they add up
// to most of a run that finds nothing to do. Here a few threads keep many of
// them in flight, and the walk takes each folder's listing, in its own order,
// when it gets there.
#pragma once

#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include "FileSystem.h"

// One destination folder as listed ahead. For the copy walk: every name it
// holds and the facts of each (as StatFactsOf finds them, by the listed
// name); for the check walk: its items as TFolderHandle::List gives them.
struct TAheadListing {
    std::optional<TFileId> id;        // the folder that was listed; nullopt when it could not be
    TFolderNames names;               // exact is false: asked of a share, it costs a round trip
    std::vector<TFileFacts> facts;    // by the names' sorted order
    std::optional<QList<TFoundItem>> items;
    // The facts of `name` when it was listed exactly so; null otherwise.
    const TFileFacts *FactsOf(const QString &name) const
    {
        const auto at = names.IndexOf(name);
        return at && *at < facts.size() ? &facts[*at] : nullptr;
    }
};

// The pool of threads and the folders asked of it. A folder's place in the
// walk is its key: the positions of the subfolders that lead to it from the
// walk's first folder, so that keys sort in walk order. Expect and Take are
// called by one thread (the walk's); the work is done on the pool's.
class TDestAhead {
public:
    using TKey = std::vector<quint32>;
    // Listings in flight or waiting to be taken, at most; and the threads.
    static constexpr size_t kMaxAhead = 64;
    static constexpr qsizetype kMaxNames = 256 * 1024;
    static constexpr int kThreads = 16;

    enum TKind { akNamesAndFacts, akItems };
    explicit TDestAhead(TKind kind);
    ~TDestAhead();
    TDestAhead(const TDestAhead &) = delete;
    TDestAhead &operator=(const TDestAhead &) = delete;

    // The walk will come to the folder at `path` (in full, with "/") as `key`.
    void Expect(const TKey &key, const QString &path);
    // The listing of the folder expected as `key`, once it is made (waits
    // for it). Folders expected before it in walk order and not taken are
    // given up: the walk has passed them. Null when `key` was not expected.
    std::shared_ptr<const TAheadListing> Take(const TKey &key);

private:
    struct TJob;
    void Serve();
    // The next piece of work, in walk order; false when there is none now.
    bool NextWork(std::shared_ptr<TJob> &job, size_t &chunk);
    void List(TJob &job) const;
    static void Look(TJob &job, size_t chunk);

    const TKind FKind;
    std::mutex FMutex;
    std::condition_variable FWork;     // work to do, or quit
    std::condition_variable FDone;     // a job is done
    std::map<TKey, std::shared_ptr<TJob>> FJobs;
    size_t FStarted = 0;               // jobs started and not yet taken
    qsizetype FNames = 0;              // the names those hold
    bool FQuit = false;
    std::vector<std::thread> FThreads;
};
