// ut_destAhead: destination listings made ahead, several at a time.
#include "ut_destAhead.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>

namespace {
// Names looked up by one thread at a time: enough to spread a folder of a few
// hundred files over the pool, few enough that a thread rarely waits for work.
constexpr size_t kChunk = 8;
} // namespace

struct TDestAhead::TJob {
    enum TState { jsWaiting, jsListing, jsLooking, jsDone };
    QString path;
    TState state = jsWaiting;
    bool started = false;   // counts among FStarted (and its names among FNames)
    bool dropped = false;   // given up by the walk: nobody takes it
    std::optional<TFolderHandle> folder;   // open from the listing to the last lookup
    std::shared_ptr<TAheadListing> listing = std::make_shared<TAheadListing>();
    qsizetype names = 0;    // counted among FNames
    size_t chunks = 0;
    size_t nextChunk = 0;
    size_t chunksDone = 0;
};

TDestAhead::TDestAhead(TKind kind)
    : FKind(kind)
{
    FThreads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        FThreads.emplace_back([this] { Serve(); });
        ::pthread_setname_np(FThreads.back().native_handle(), "Vantor ahead");
    }
}

TDestAhead::~TDestAhead()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWork.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TDestAhead::Expect(const TKey &key, const QString &path)
{
    {
        std::lock_guard lock(FMutex);
        auto &job = FJobs[key];
        if (job)
            return;
        job = std::make_shared<TJob>();
        job->path = path;
    }
    FWork.notify_one();
}

std::shared_ptr<const TAheadListing> TDestAhead::Take(const TKey &key)
{
    std::unique_lock lock(FMutex);
    const auto forget = [this](TJob &job) {
        job.dropped = true;
        if (job.started) {
            --FStarted;
            FNames -= job.names;
        }
    };
    // The walk goes in key order: what lies before this folder it has passed.
    while (!FJobs.empty() && FJobs.begin()->first < key) {
        forget(*FJobs.begin()->second);
        FJobs.erase(FJobs.begin());
    }
    const auto found = FJobs.find(key);
    if (found == FJobs.end())
        return nullptr;
    const std::shared_ptr<TJob> job = found->second;
    // First in walk order now, so it may start whatever the bounds say.
    FWork.notify_all();
    FDone.wait(lock, [&job] { return job->state == TJob::jsDone; });
    forget(*job);
    FJobs.erase(key);
    FWork.notify_all();
    return job->listing;
}

bool TDestAhead::NextWork(std::shared_ptr<TJob> &job, size_t &chunk)
{
    bool first = true;
    for (auto &[key, candidate] : FJobs) {
        TJob &it = *candidate;
        if (it.state == TJob::jsWaiting
            && (first || (FStarted < kMaxAhead && FNames < kMaxNames))) {
            it.state = TJob::jsListing;
            it.started = true;
            ++FStarted;
            job = candidate;
            chunk = SIZE_MAX;
            return true;
        }
        if (it.state == TJob::jsLooking && it.nextChunk < it.chunks) {
            job = candidate;
            chunk = it.nextChunk++;
            return true;
        }
        first = false;
    }
    return false;
}

void TDestAhead::Serve()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        std::shared_ptr<TJob> job;
        size_t chunk = 0;
        FWork.wait(lock, [&] { return FQuit || NextWork(job, chunk); });
        if (FQuit)
            return;
        lock.unlock();
        try {
            if (chunk == SIZE_MAX)
                List(*job);
            else
                Look(*job, chunk);
        } catch (...) {
            // Out of memory: the listing counts as not made, and the walk
            // looks for itself.
            job->listing->id.reset();
        }
        lock.lock();
        bool done = false;
        if (chunk == SIZE_MAX) {
            const qsizetype names = job->listing->names.Size();
            if (!job->dropped) {
                job->names = names;
                FNames += names;
            }
            job->chunks = (size_t(names) + kChunk - 1) / kChunk;
            done = job->chunks == 0;
            job->state = done ? TJob::jsDone : TJob::jsLooking;
            if (!done)
                FWork.notify_all();
        } else {
            done = ++job->chunksDone == job->chunks;
            if (done)
                job->state = TJob::jsDone;
        }
        if (done) {
            job->folder.reset();
            FDone.notify_all();
        }
    }
}

void TDestAhead::List(TJob &job) const
{
    TAheadListing &listing = *job.listing;
    job.folder.emplace(job.path);
    if (FKind == akItems) {
        listing.items = job.folder->List(QStringLiteral("*.*"), false);
        if (listing.items)
            listing.id = job.folder->Id();
        return;
    }
    int error = 0;
    // Whether the folder tells letter case apart would cost one more round
    // trip; the walk looks up any name the listing lacks anyway.
    std::optional<TFolderNames> names = job.folder->ListAllNames(&error, false);
    if (!names)
        return;
    listing.id = job.folder->Id();
    listing.names = std::move(*names);
    listing.facts.resize(size_t(listing.names.Size()));
}

void TDestAhead::Look(TJob &job, size_t chunk)
{
    TAheadListing &listing = *job.listing;
    const size_t end = std::min(listing.facts.size(), (chunk + 1) * kChunk);
    for (size_t i = chunk * kChunk; i < end; ++i)
        listing.facts[i] = job.folder->StatFactsOfNative(listing.names.NativeAt(i));
}
