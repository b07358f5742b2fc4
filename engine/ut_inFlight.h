// ut_inFlight: the copies of a run made several at a time on helper threads,
// while the executor puts each in place, counts and logs it in walk order.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "FileSystem.h"
#include "fs/DiskKind.h"
#include "ut_runPlan.h"

// One file of the copy walk on its way. The executor fills in what to do and
// hands it to a helper (or keeps it, when there is nothing to write); the
// helper makes the copy beside its target. Putting it in place, and
// everything that is logged or counted, is the executor's again.
struct TCopyOperation {
    // --- set by the executor before the operation is handed out ---
    const TFolderPlan *plan = nullptr;   // only while its plan is handed out: read nothing later
    QString sourcePath;                  // the folders' full paths, with "/"
    QString destPath;
    QString relative;
    QString name;
    TFileAction action = faUnchanged;
    // The plan's folders, held open as long as the operation needs them
    // (the plan's own handles end with the plan).
    std::shared_ptr<const TFolderHandle> sourceFolder;
    std::shared_ptr<const TFolderHandle> destFolder;
    std::shared_ptr<TNewFileModes> newModes;   // what the copies into destFolder know of new files' modes
    QStringList madeFolders;   // destination folders made for this file, journaled with it
    QString failure;           // why the copy cannot even start (its folder could not be made)
    TOpenedFile source;        // opened already, when the executor had to (else the helper opens it)
    bool copyHere = false;     // the executor makes the copy itself, in its turn
    bool handedOut = false;    // a helper makes the copy (until it has been waited for)
    bool helperPutsInPlace = false;   // ... and puts it in place as soon as it is made

    // --- set by the helper, read once `done` ---
    TPreparedCopy copy;        // ready, or not with Error() saying why
    qint64 openedSize = 0;     // the source's size as it was opened
    bool inPlace = false;      // the helper put it in place
    QString why;               // why the helper could not put it in place
    std::atomic<bool> done{false};
};

// The helper threads of one run. A helper makes each copy beside its target
// and, when asked to, puts it in place at once, unless a stop came first. They start with the first operation handed
// out and end with the object, which waits for every operation handed out.
// Start and WaitFor are called on one thread, the executor's.
class TCopyHelpers {
public:
    // `stop` ends copies under way (leaving nothing behind) and skips those
    // not begun; `written` grows by every byte written. Both outlive this.
    TCopyHelpers(const std::atomic<bool> &stop, std::atomic<qint64> &written);
    ~TCopyHelpers();
    TCopyHelpers(const TCopyHelpers &) = delete;
    TCopyHelpers &operator=(const TCopyHelpers &) = delete;

    // How many operations may be under way at once; at least 1. Takes
    // effect for operations handed out afterwards.
    void SetLimit(int operations) { FLimit = std::max(1, operations); }
    int Limit() const { return FLimit; }
    // How many of them may write into one folder at once. A file system
    // makes and renames the items of a folder one at a time, so on a
    // network file system, where each costs round trips, copies into
    // several folders at once go faster than many into one. Set before the
    // first Start.
    void SetPerFolder(int operations) { FPerFolder = std::max(1, operations); }
    // How many waiting operations a helper takes at once, at most (one
    // after the other). Where each operation mostly waits for an answer
    // (a network file system) one, so that the others run side by side.
    // Set before the first Start.
    void SetTakeAtOnce(int operations) { FTakeAtOnce = size_t(std::max(1, operations)); }
    // Asked (on a helper) before each operation is begun: while it says
    // true, nothing new is begun. Set before the first Start.
    void SetPauseTest(std::function<bool()> paused) { FPaused = std::move(paused); }
    // Operations handed out ahead of those being waited for, at most.
    int Window() const { return FWindow; }
    void SetWindow(int operations) { FWindow = std::max(1, operations); }
    // Operations handed out and not yet waited for.
    int Busy() const { return FBusy; }

    // Hands `op` to a helper; it must stay where it is until WaitFor has
    // seen it done. Operations are handed over a few at a time (see Flush).
    void Start(TCopyOperation &op);
    // Hands over the operations Start has gathered so far. WaitFor does it
    // by itself; the executor calls it before it turns to other work (the
    // next folder's plan), so that no operation waits while the helpers idle.
    void Flush();
    // Waits until `op` (handed out by Start) is done, or `ms` milliseconds at
    // most; true when it is done (it then no longer counts as busy).
    bool WaitFor(TCopyOperation &op, int ms);

    // How many operations a run may have under way at once: the user's
    // setting when there is one, otherwise many into a network file system
    // (or out of one, unless into a rotating disk), one where a rotating
    // disk is on either side of a local copy, no more than there are
    // processors between file systems in memory, a few else.
    static int LimitFor(TDiskKind source, TDiskKind dest);
    // The number set in the options; 0 (the default) chooses by the disks.
    // Any thread; runs that start afterwards take it.
    static void SetOperationsInFlight(int operations);
    static int OperationsInFlight();
    static constexpr int kMaxInFlight = 64;
    static constexpr int kLocalInFlight = 4;
    static constexpr int kNetworkInFlight = 32;

private:
    void HelperLoop();
    void Run(TCopyOperation &op);
    // Marks `op` done and wakes the executor if it waits for that one.
    void Done(TCopyOperation &op);
    // The oldest queued operation whose folder has room; FQueue.end() for none. FMutex.
    std::deque<TCopyOperation *>::iterator NextToRun();

    const std::atomic<bool> &FStop;
    std::function<bool()> FPaused;
    std::atomic<qint64> &FWritten;
    int FLimit = 1;
    static constexpr int kNoFolderLimit = 1 << 30;
    // Operations gathered before they are handed over with one lock and one
    // wake-up: one per file would cost more than a small file's copy.
    static constexpr size_t kHandOverBatch = 8;
    // Operations a helper takes at once, at most (it takes its share of
    // what waits, so that the others find work too).
    size_t FTakeAtOnce = 8;
    int FPerFolder = kNoFolderLimit;
    int FWindow = 8;
    int FBusy = 0;   // executor thread only
    std::vector<std::thread> FThreads;
    std::vector<TCopyOperation *> FStaged;    // executor thread only: started, not handed over
    std::mutex FMutex;
    std::condition_variable FWork;            // helpers wait for operations
    std::condition_variable FDone;            // the executor waits for one to end
    std::deque<TCopyOperation *> FQueue;      // FMutex
    bool FQuit = false;                       // FMutex
    std::atomic<bool> FQuitting{false};       // FQuit, for helpers amid what they took
    int FIdle = 0;                            // FMutex: helpers waiting for work
    int FHelperCount = 0;                     // FMutex: helpers started
    // The one the executor waits for. Written by the executor under FMutex,
    // read by helpers without it right after they mark an operation done
    // (both sequentially consistent: one of the two sees the other's write).
    std::atomic<const TCopyOperation *> FAwaited{nullptr};
    std::vector<std::pair<const TFolderHandle *, int>> FWriting;   // FMutex: copies under way per folder
};
