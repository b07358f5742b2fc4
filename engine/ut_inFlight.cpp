// ut_inFlight: copies made side by side on helper threads.
#include "ut_inFlight.h"

#include "FileSystem.h"
#include "ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace {
std::atomic<int> gOperationsInFlight{0};
}

void TCopyHelpers::SetOperationsInFlight(int operations)
{
    gOperationsInFlight.store(std::clamp(operations, 0, kMaxInFlight));
}

int TCopyHelpers::OperationsInFlight()
{
    return gOperationsInFlight.load();
}

int TCopyHelpers::LimitFor(TDiskKind source, TDiskKind dest)
{
    if (const int chosen = OperationsInFlight(); chosen > 0)
        return chosen;
    // Into a network file system, where each operation mostly waits for its
    // answer, many; the reads from the source take little time beside
    // that, even from a disk that seeks. A seeking disk on either side of a
    // local copy does best with one file at a time.
    if (dest == dkNetwork || (source == dkNetwork && dest != dkRotating))
        return kNetworkInFlight;
    if (source == dkRotating || dest == dkRotating)
        return 1;
    // Between file systems in memory a copy never waits: more copies than
    // processors only take turns on them, and contend for the file
    // system's locks meanwhile.
    if (source == dkMemory && dest == dkMemory)
        return std::clamp(int(std::thread::hardware_concurrency()), 1, kLocalInFlight);
    return kLocalInFlight;
}

TCopyHelpers::TCopyHelpers(const std::atomic<bool> &stop, std::atomic<qint64> &written)
    : FStop(stop)
    , FWritten(written)
{
}

TCopyHelpers::~TCopyHelpers()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        FQuitting.store(true, std::memory_order_relaxed);
    }
    FWork.notify_all();
    // A copy under way finishes (or, once stopped, breaks off) first.
    for (std::thread &thread : FThreads)
        thread.join();
    // Only reached with operations never handed over when the run broke off.
    for (TCopyOperation *left : FStaged)
        left->done.store(true, std::memory_order_release);
    FStaged.clear();
}

void TCopyHelpers::Start(TCopyOperation &op)
{
    ++FBusy;
    if (int(FThreads.size()) < std::min(FLimit, FBusy)) {
        try {
            FThreads.emplace_back([this] { HelperLoop(); });
            std::lock_guard lock(FMutex);
            ++FHelperCount;
        } catch (...) {
            // No further thread: the ones there are (at least one) take it.
            if (FThreads.empty()) {
                Run(op);
                op.done.store(true, std::memory_order_release);
                return;
            }
        }
    }
    FStaged.push_back(&op);
    if (FStaged.size() >= kHandOverBatch)
        Flush();
}

void TCopyHelpers::Flush()
{
    if (FStaged.empty())
        return;
    bool wake = false;
    {
        std::lock_guard lock(FMutex);
        FQueue.insert(FQueue.end(), FStaged.begin(), FStaged.end());
        wake = FIdle > 0;
    }
    FStaged.clear();
    // A helper that is busy takes them when done; only idle ones need waking.
    if (wake)
        FWork.notify_all();
}

bool TCopyHelpers::WaitFor(TCopyOperation &op, int ms)
{
    if (!op.done.load(std::memory_order_acquire)) {
        Flush();
        std::unique_lock lock(FMutex);
        if (FIdle > 0 && !FQueue.empty())
            FWork.notify_all();
        FAwaited.store(&op);
        const bool done = FDone.wait_for(lock, std::chrono::milliseconds(ms), [&op] {
            return op.done.load();
        });
        FAwaited.store(nullptr);
        if (!done)
            return false;
    }
    --FBusy;
    return true;
}

void TCopyHelpers::Done(TCopyOperation &op)
{
    op.done.store(true);
    // The executor is woken only for the operation it waits for. It stores
    // what it waits for before it looks at `done` under the lock, so either
    // it saw this one done or the load below sees it waiting; the lock then
    // keeps the wake-up from coming before its wait.
    if (FAwaited.load() == &op) {
        std::lock_guard lock(FMutex);
        FDone.notify_one();
    }
}

void TCopyHelpers::HelperLoop()
{
    SetCurrentThreadLowestNormalPriority();
    pthread_setname_np(pthread_self(), "Vantor copy");
    std::vector<TCopyOperation *> taken;
    std::unique_lock lock(FMutex);
    for (;;) {
        ++FIdle;
        auto next = FQueue.end();
        FWork.wait(lock, [this, &next] {
            next = NextToRun();
            return next != FQueue.end() || FQuit;
        });
        --FIdle;
        if (FQuit) {
            // Only reached with operations left when the run broke off:
            // they are not begun.
            for (TCopyOperation *left : FQueue)
                left->done.store(true, std::memory_order_release);
            FQueue.clear();
            return;
        }
        // Its share of what waits, in order (the oldest go first, as the
        // executor waits for them first); with a limit per folder, the
        // operations that follow the first one into the same folder.
        const bool perFolder = FPerFolder < kNoFolderLimit;
        const size_t helpers = size_t(std::max(1, FHelperCount));
        const size_t share = std::clamp(FQueue.size() / helpers, size_t(1), FTakeAtOnce);
        const TFolderHandle *folder = (*next)->destFolder.get();
        taken.clear();
        while (next != FQueue.end() && taken.size() < share
               && (!perFolder || (*next)->destFolder.get() == folder)) {
            taken.push_back(*next);
            next = FQueue.erase(next);
        }
        if (perFolder) {
            auto writing = std::find_if(FWriting.begin(), FWriting.end(),
                                        [folder](const auto &entry) { return entry.first == folder; });
            if (writing == FWriting.end())
                FWriting.emplace_back(folder, 1);
            else
                ++writing->second;
        }
        // More than this helper takes: another one may start on them.
        if (!FQueue.empty() && FIdle > 0)
            FWork.notify_one();
        lock.unlock();
        for (TCopyOperation *op : taken) {
            // Paused: nothing new is begun until the run goes on (or stops).
            while (FPaused && FPaused() && !FStop.load()) {
                std::unique_lock pauseLock(FMutex);
                if (FQuit)
                    break;
                FWork.wait_for(pauseLock, std::chrono::milliseconds(50));
            }
            // The run broke off: what a helper took and has not begun, it
            // does not begin.
            if (!FQuitting.load(std::memory_order_relaxed))
                Run(*op);
            Done(*op);
        }
        lock.lock();
        if (perFolder) {
            auto writing = std::find_if(FWriting.begin(), FWriting.end(),
                                        [folder](const auto &entry) { return entry.first == folder; });
            if (--writing->second == 0)
                FWriting.erase(writing);
            // A folder has room again: a helper may have waited for it.
            if (FIdle > 0 && !FQueue.empty())
                FWork.notify_one();
        }
    }
}

std::deque<TCopyOperation *>::iterator TCopyHelpers::NextToRun()
{
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
        const TFolderHandle *folder = (*it)->destFolder.get();
        const auto writing = std::find_if(FWriting.begin(), FWriting.end(),
                                          [folder](const auto &entry) { return entry.first == folder; });
        if (writing == FWriting.end() || writing->second < FPerFolder)
            return it;
    }
    return FQueue.end();
}

void TCopyHelpers::Run(TCopyOperation &op)
{
    // Once stopped, what was not begun is not begun: it is thrown away unlogged.
    if (FStop.load())
        return;
    if (!op.source.IsOpen())
        op.source = op.sourceFolder->Open(op.name);
    op.openedSize = op.source.Facts().openedSize.value_or(0);
    op.copy = PrepareCopy(op.source, *op.destFolder, op.name, op.action == faCopyNew, &FStop,
                          &FWritten, op.newModes.get());
    op.source.Close();
    // Never in place after a stop: what is in place gets its line.
    if (op.helperPutsInPlace && op.copy.IsReady() && !FStop.load())
        op.inPlace = op.copy.Commit(&op.why);
}
