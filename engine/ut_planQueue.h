// ut_planQueue: a walk of the decider run on a thread of its own, ahead of the
// thread that acts on its plans. The plans travel through a short queue in
// walk order, so the log still reads as the walk reaches the files, while the
// listing and looking-up of the next folders overlaps with the work on this one.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include "ut_decider.h"

class QThread;

// Plans handed from one walking thread to one acting thread. Thread-safe.
// Bounded by plans (each holds its source folder open) and by files, so a
// walk far ahead of slow copies stays within the open-file limit and a few
// dozen MiB. Within that the walk runs far ahead: the sooner it ends, the
// sooner the run knows its totals and can tell how long it will take.
class TPlanQueue {
public:
    // An eighth of the process's open-file limit, within 16 and 4,096.
    static size_t MaxPlans();
    static constexpr qsizetype kMaxFiles = 256 * 1024;

    // Walker side. Blocks while the queue is full; false when the acting side
    // has given up (the plan is then dropped).
    bool Push(TFolderPlan &&plan);
    // Walker side: the walk is over, with these totals; `error` is what broke
    // the walk off, if anything (rethrown by Pop once the plans before it are taken).
    void Finish(const TPlanTotals &totals, std::exception_ptr error);

    // Acting side: the next plan in walk order; nullopt once the walk is over
    // and every plan is taken. Rethrows the walk's exception at that point.
    std::optional<TFolderPlan> Pop();
    // Acting side: the walk has ended (plans may still be waiting). Its totals
    // are final from then on.
    bool WalkEnded() const;
    TPlanTotals Totals() const;
    // Acting side: no further plan is wanted; a blocked Push returns false.
    void Cancel();

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TFolderPlan> FPlans;
    qsizetype FFiles = 0;
    bool FEnded = false;
    bool FCancelled = false;
    TPlanTotals FTotals;
    std::exception_ptr FError;
};

// One walk of `decider` on its own thread, feeding a plan queue. The thread
// takes the priority of the thread that makes this object. The destructor
// gives up on plans not yet taken, asks the walk to end (through `stop`) and
// waits for the thread.
class TWalkAhead {
public:
    using TWalk = std::function<void(TDecider &, const TDecider::TSink &)>;
    // `stop` is the decider's stop flag, set here when the acting side gives up.
    TWalkAhead(TDecider &decider, TWalk walk, std::atomic<bool> &stop);
    ~TWalkAhead();
    TWalkAhead(const TWalkAhead &) = delete;
    TWalkAhead &operator=(const TWalkAhead &) = delete;

    TPlanQueue &Queue() { return FQueue; }
    // Waits for the walking thread (after Pop has returned nullopt).
    void Join();

private:
    TPlanQueue FQueue;
    std::atomic<bool> &FStop;
    std::unique_ptr<QThread> FThread;
};
