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
    }
    FWork.notify_all();
    // A copy under way finishes (or, once stopped, breaks off) first.
    for (std::thread &thread : FThreads)
        thread.join();
}

void TCopyHelpers::Start(TCopyOperation &op)
{
    bool wake = false;
    {
        std::lock_guard lock(FMutex);
        FQueue.push_back(&op);
        // Idle helpers are woken for a few operations at a time (or when the
        // executor is about to wait): one wake-up per file would cost more
        // than a small file's copy.
        wake = FIdle > 0 && FQueue.size() >= kWakeBatch;
    }
    ++FBusy;
    if (int(FThreads.size()) < std::min(FLimit, FBusy)) {
        try {
            FThreads.emplace_back([this] { HelperLoop(); });
        } catch (...) {
            // No further thread: the ones there are (at least one) take it.
            if (FThreads.empty()) {
                {
                    std::lock_guard lock(FMutex);
                    FQueue.pop_back();
                }
                Run(op);
                op.done.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // A helper that is busy takes it when done; only an idle one needs waking.
    if (wake)
        FWork.notify_one();
}

bool TCopyHelpers::WaitFor(TCopyOperation &op, int ms)
{
    if (!op.done.load(std::memory_order_acquire)) {
        std::unique_lock lock(FMutex);
        if (FIdle > 0 && !FQueue.empty())
            FWork.notify_all();
        FAwaited = &op;
        const bool done = FDone.wait_for(lock, std::chrono::milliseconds(ms), [&op] {
            return op.done.load(std::memory_order_acquire);
        });
        FAwaited = nullptr;
        if (!done)
            return false;
    }
    --FBusy;
    return true;
}

void TCopyHelpers::HelperLoop()
{
    SetCurrentThreadLowestNormalPriority();
    pthread_setname_np(pthread_self(), "Vantor copy");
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
        TCopyOperation *op = *next;
        FQueue.erase(next);
        const TFolderHandle *folder = op->destFolder.get();
        auto writing = std::find_if(FWriting.begin(), FWriting.end(),
                                    [folder](const auto &entry) { return entry.first == folder; });
        if (writing == FWriting.end())
            FWriting.emplace_back(folder, 1);
        else
            ++writing->second;
        lock.unlock();
        // Paused: nothing new is begun until the run goes on (or stops).
        while (FPaused && FPaused() && !FStop.load()) {
            std::unique_lock pauseLock(FMutex);
            if (FQuit)
                break;
            FWork.wait_for(pauseLock, std::chrono::milliseconds(50));
        }
        Run(*op);
        lock.lock();
        writing = std::find_if(FWriting.begin(), FWriting.end(),
                               [folder](const auto &entry) { return entry.first == folder; });
        if (--writing->second == 0)
            FWriting.erase(writing);
        op->done.store(true, std::memory_order_release);
        // The executor is woken only for the operation it waits for.
        if (FAwaited == op)
            FDone.notify_one();
        // A folder has room again: a helper may have waited for it.
        if (FPerFolder < kNoFolderLimit && FIdle > 0 && !FQueue.empty())
            FWork.notify_one();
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
                          &FWritten);
    op.source.Close();
    // Never in place after a stop: what is in place gets its line.
    if (op.helperPutsInPlace && op.copy.IsReady() && !FStop.load())
        op.inPlace = op.copy.Commit(&op.why);
}
