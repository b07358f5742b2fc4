// ut_sideLookups: the other side's lookups on a helper thread.
#include "ut_sideLookups.h"

#include <pthread.h>

TSideLookups::TSideLookups()
{
    FThread = std::thread([this] { Serve(); });
    ::pthread_setname_np(FThread.native_handle(), "Vantor lookups");
}

TSideLookups::~TSideLookups()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TSideLookups::Start(const TFolderHandle &folder, const QList<QString> &names)
{
    {
        std::lock_guard lock(FMutex);
        FFolder = &folder;
        FNames = &names;
        FDone = false;
    }
    FWake.notify_all();
}

const std::vector<TFileFacts> &TSideLookups::Wait()
{
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this] { return FDone; });
    FFolder = nullptr;
    FNames = nullptr;
    return FFacts;
}

void TSideLookups::Serve()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FQuit || (FFolder && !FDone); });
        if (FQuit)
            return;
        const TFolderHandle &folder = *FFolder;
        const QList<QString> &names = *FNames;
        lock.unlock();
        // The vector keeps its capacity from one folder to the next. Should
        // it fail to grow, fewer facts than names come back, and the walk
        // looks the rest up itself.
        FFacts.clear();
        try {
            FFacts.reserve(size_t(names.size()));
            for (const QString &name : names)
                FFacts.push_back(folder.StatFactsOf(name));
        } catch (...) {
        }
        lock.lock();
        FDone = true;
        FWake.notify_all();
    }
}
