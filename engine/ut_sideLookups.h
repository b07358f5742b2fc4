// ut_sideLookups: the facts of a folder's files on the other side of a run,
// looked up on a thread of its own while the walk looks up its own side's.
// The two sides are usually two disks (or a disk and a share), so each waits
// for its own.
#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "FileSystem.h"

// One helper thread, made with the object and ended by its destructor. The
// thread takes the priority of the thread that makes this object. Start and
// Wait are called by one thread (the walk's), in turns.
class TSideLookups {
public:
    TSideLookups();
    ~TSideLookups();
    TSideLookups(const TSideLookups &) = delete;
    TSideLookups &operator=(const TSideLookups &) = delete;

    // Begins looking up each of `names` in `folder` (StatFactsOf). Both must
    // stay as they are until Wait has returned.
    void Start(const TFolderHandle &folder, const QList<QString> &names);
    // The facts, in the order of the names Start was given (fewer when
    // memory ran out: the caller looks up the rest).
    const std::vector<TFileFacts> &Wait();

private:
    void Serve();

    std::mutex FMutex;
    std::condition_variable FWake;
    const TFolderHandle *FFolder = nullptr;   // FMutex: the work in hand, null when none
    const QList<QString> *FNames = nullptr;
    bool FDone = false;                       // FMutex: the work in hand is done
    bool FQuit = false;
    std::vector<TFileFacts> FFacts;           // the helper's while it works, the walk's after
    std::thread FThread;
};
