// ut_planQueue: the walk ahead and its queue of plans.
#include "ut_planQueue.h"

#include <QThread>
#include <algorithm>
#include <sys/resource.h>

// Computed once, on the first call, from the soft open-file limit. For example, 1,024 gives 128
// plans, 64 gives 8 and is raised to 16, and 65,536 gives 8,192 and is lowered to 4,096. An
// unreadable or unlimited limit gives 4,096.
size_t TPlanQueue::MaxPlans()
{
    static const size_t max = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return size_t(4096);
        return std::clamp<size_t>(size_t(limit.rlim_cur / 8), 16, 4096);
    }();
    return max;
}

bool TPlanQueue::Push(TFolderPlan &&plan)
{
    std::unique_lock lock(FMutex);
    // A plan bigger than the bound on its own still goes, into an empty queue.
    FChanged.wait(lock, [this] {
        return FCancelled || FPlans.empty()
            || (FPlans.size() < MaxPlans() && FFiles < kMaxFiles);
    });
    if (FCancelled)
        return false;
    // FFiles counts the files of the queued plans, and Pop subtracts the same count. A single plan
    // can therefore carry it past kMaxFiles only when the queue was empty.
    FFiles += plan.files.size();
    FPlans.push_back(std::move(plan));
    lock.unlock();
    // Both sides wait on this one condition variable, so every waiter is woken.
    FChanged.notify_all();
    return true;
}

void TPlanQueue::Finish(const TPlanTotals &totals, std::exception_ptr error)
{
    {
        std::lock_guard lock(FMutex);
        FEnded = true;
        FTotals = totals;
        FError = std::move(error);
    }
    FChanged.notify_all();
}

std::optional<TFolderPlan> TPlanQueue::Pop()
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FEnded || !FPlans.empty(); });
    // The walk's error waits behind the plans queued before it. std::exchange clears it, so a
    // later Pop returns nullopt instead of throwing again.
    if (FPlans.empty()) {
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
        return std::nullopt;
    }
    TFolderPlan plan = std::move(FPlans.front());
    FPlans.pop_front();
    FFiles -= plan.files.size();
    lock.unlock();
    FChanged.notify_all();
    return plan;
}

bool TPlanQueue::WalkEnded() const
{
    std::lock_guard lock(FMutex);
    return FEnded;
}

TPlanTotals TPlanQueue::Totals() const
{
    std::lock_guard lock(FMutex);
    return FTotals;
}

void TPlanQueue::Cancel()
{
    {
        std::lock_guard lock(FMutex);
        FCancelled = true;
        // A Push blocked on a full queue wakes and returns false. The walk then stops through its
        // stop flag and still calls Finish, which releases a waiting Pop.
        FPlans.clear();
        FFiles = 0;
    }
    FChanged.notify_all();
}

TWalkAhead::TWalkAhead(TDecider &decider, TWalk walk, std::atomic<bool> &stop)
    : FStop(stop)
{
    // Finish runs after both a normal end and an exception, so Pop is never left waiting for a
    // walk that is gone.
    FThread.reset(QThread::create([this, &decider, walk = std::move(walk)] {
        std::exception_ptr error;
        try {
            // The plan is the walk's own local: its files and names move on.
            walk(decider, [this](TFolderPlan &plan) { FQueue.Push(std::move(plan)); });
        } catch (...) {
            error = std::current_exception();
        }
        FQueue.Finish(decider.Totals(), error);
    }));
    FThread->setObjectName(QStringLiteral("Vantor walk"));
    FThread->start();
}

void TWalkAhead::Join()
{
    FThread->wait();
}

TWalkAhead::~TWalkAhead()
{
    // A thread that has ended needs neither the stop flag nor the cancel; either way the
    // destructor waits for it before FQueue goes away.
    if (FThread->isRunning()) {
        // The acting side broke off: the walk ends at its next step.
        FStop.store(true);
        FQueue.Cancel();
    }
    FThread->wait();
}
