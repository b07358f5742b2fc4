// ut_mainThread_Triggers: the scheduler's side of runs that start by
// themselves: what the trigger thread is told to watch, and the starts it
// asks for. Such runs start on the scheduler's thread, so they are treated
// like scheduled runs (no question is ever asked; a mass deletion is held
// back), and never while "Disable All Schedules" is on: what comes meanwhile
// waits until schedules are on again.
#include "ut_mainThread.h"

#include "DestinationLock.h"
#include "TEntryList.h"
#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_diskMarker.h"
#include "ut_triggerTexts.h"
#include "ut_versions.h"

#include <QFileInfo>
#include <QMutexLocker>

void TMainThread::ResyncTriggers()
{
    if (FResyncPosted)
        return;
    FResyncPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FResyncPosted = false;
            SyncTriggersNow();
        },
        Qt::QueuedConnection);
}

void TMainThread::SyncTriggersNow()
{
    if (FStopping.load())
        return;
    QList<TTriggerSpec> specs;
    QStringList ownFolders{DiskStateFolder()};
    QString error;
    if (const QString locks = TDestinationLock::LockFolder(&error); !locks.isEmpty())
        ownFolders << locks;
    {
        QMutexLocker locker(&FList.Lock());
        std::lock_guard lock(FMutex);
        for (int row = 0; row < FList.Count(); ++row) {
            const TDataObject *entry = FList.Entry(row);
            if (!entry || !FList.IsChecked(row) || !(entry->FRunOnConnect || entry->FRunOnChange > 0))
                continue;
            quint64 &id = FTriggerIds[entry];
            if (id == 0)
                id = ++FLastTriggerId;
            TTriggerSpec spec;
            spec.Entry = entry;
            spec.Id = id;
            spec.Source = entry->FSource;
            spec.Dest = entry->FDest;
            // What the entry's own runs write must not wake it again: its
            // destination and versions folder, and the program's own state
            // (the disks remembered after a run, the run locks) when the
            // source holds the user's home or /tmp.
            spec.Ignored << entry->FDest << ownFolders;
            if (entry->FVersions == vmKeep)
                spec.Ignored << VersionsFolderOf(entry->FDest, entry->FVersionsFolder);
            spec.OnConnect = entry->FRunOnConnect;
            spec.OnChange = qMax(0, entry->FRunOnChange);
            specs << spec;
        }
    }
    if (specs == FLastSpecs)
        return;
    FLastSpecs = specs;
    if (!FTriggers) {
        // No thread, no descriptor, nothing at all while no entry has a trigger.
        if (specs.isEmpty())
            return;
        FTriggers = std::make_unique<TTriggerThread>(
            [this](const TDataObject *entry, quint64 id, TTriggerKind kind) { TriggerCame(entry, id, kind); },
            [this](const TDataObject *entry, quint64 id, TWatchState state, const QString &why) {
                WatchStateCame(entry, id, state, why);
            });
        FTriggers->SetSpecs(specs);
        FTriggers->start();
        return;
    }
    FTriggers->SetSpecs(specs);
}

void TMainThread::ForgetTriggersOf(const TDataObject *entry)
{
    std::lock_guard lock(FMutex);
    if (!entry) {
        FTriggerIds.clear();
        FPendingTriggers.clear();
        return;
    }
    FTriggerIds.remove(entry);
    FPendingTriggers.remove(entry);
}

void TMainThread::TriggerCame(const TDataObject *entry, quint64 id, TTriggerKind kind)
{
    {
        std::lock_guard lock(FMutex);
        if (FTriggerIds.value(entry) != id)
            return;
        TPendingTrigger &pending = FPendingTriggers[entry];
        pending.id = id;
        (kind == tkConnect ? pending.connect : pending.change) = true;
    }
    Wake();
    QMetaObject::invokeMethod(this, [this, kind] { emit triggerCame(kind); }, Qt::QueuedConnection);
}

void TMainThread::WatchStateCame(const TDataObject *entry, quint64 id, TWatchState state, const QString &why)
{
    QMetaObject::invokeMethod(
        this,
        [this, entry, id, state, why] {
            {
                // A known id: the entry's row has not been removed, so the
                // entry is alive (this is the UI thread, which removes rows).
                std::lock_guard lock(FMutex);
                if (FTriggerIds.value(entry) != id)
                    return;
            }
            const int before = FWatchStates.value(id, wsNone);
            FWatchStates[id] = state;
            if (state == wsNotWatching)
                FMainForm.AddLog(TriggerText::sNotWatching.arg(entry->FSource, why));
            else if (state == wsWatching && before == wsNotWatching)
                FMainForm.AddLog(TriggerText::sWatchingAgain.arg(entry->FSource));
            emit watchStateChanged(entry, state, why);
        },
        Qt::QueuedConnection);
}

void TMainThread::LogLater(const QString &line)
{
    QMetaObject::invokeMethod(this, [this, line] { FMainForm.AddLog(line); }, Qt::QueuedConnection);
}

bool TMainThread::InListLocked(const TDataObject *entry) const
{
    for (int row = 0; row < FList.Count(); ++row) {
        if (FList.Entry(row) == entry)
            return true;
    }
    return false;
}

bool TMainThread::DisksPresent(const QString &source, const QString &dest, QString *why)
{
    for (const QString &folder : {source, dest}) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            if (why)
                *why = TriggerText::sFolderMissing.arg(folder);
            return false;
        }
    }
    return true;
}

bool TMainThread::StartWhenDiskPresent(TDataObject *entry, const QString &source, const QString &dest, bool always,
                                       const QString &line, bool logWaiting)
{
    // The file system is asked without the list's lock: a slow disk must not
    // hold up the window.
    QString why;
    const bool present = DisksPresent(source, dest, &why);
    QMutexLocker locker(&FList.Lock());
    // The entry may have gone meanwhile; it is only read once it is found in
    // the list again.
    if (!InListLocked(entry))
        return false;
    const int row = FList.RowOf(entry);
    if (!FList.IsChecked(row) || entry->FWorker || !(always || DueLocked(entry, CurrentOle())))
        return false;
    // Folders that are there may still lie on another disk than at the last
    // run (an empty mount point, another disk mounted there): such a run
    // would be refused, so it is not started. Reads one small file.
    bool asRemembered = true;
    if (present && !DisksAsRemembered(*entry, &why)) {
        asRemembered = false;
        if (!logWaiting) {
            // A connection that brought the wrong disk: said once per connection.
            LogLater(why);
            return false;
        }
    }
    if (!present || !asRemembered) {
        if (logWaiting && !FWaitingLogged.contains(entry)) {
            FWaitingLogged.insert(entry);
            LogLater(TriggerText::sWaitingForDisk.arg(source, dest, why));
        }
        return false;
    }
    // An entry that waited for its disk starts because the disk came, whoever
    // noticed it first: the trigger, or the scheduler's own pass.
    const bool waited = FWaitingLogged.remove(entry);
    if (!line.isEmpty())
        LogLater(line);
    else if (waited)
        LogLater(TriggerText::sStartedOnConnect.arg(source, dest));
    if (entry->StartRunLocked())
        return true;
    FStartFailed.store(true);
    return false;
}

bool TMainThread::ProcessTriggers()
{
    QHash<const TDataObject *, TPendingTrigger> pending;
    {
        std::lock_guard lock(FMutex);
        pending.swap(FPendingTriggers);
    }
    bool started = false;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        TDataObject *entry = nullptr;
        bool keepChange = false;
        bool probe = false;
        bool always = false;
        QString source, dest;
        {
            QMutexLocker locker(&FList.Lock());
            {
                std::lock_guard lock(FMutex);
                if (FTriggerIds.value(it.key()) != it->id)
                    continue;   // its row was removed
            }
            if (!InListLocked(it.key()))
                continue;
            entry = const_cast<TDataObject *>(it.key());
            if (!FList.IsChecked(FList.RowOf(entry)))
                continue;
            const bool change = it->change && entry->FRunOnChange > 0;
            const bool connect = it->connect && entry->FRunOnConnect;
            if (entry->FWorker) {
                // Never two runs of one entry: a change during a run brings one
                // more run after it; a disk connected during a run needs none.
                keepChange = change;
            } else if (change) {
                FWaitingLogged.remove(entry);
                LogLater(TriggerText::sStartedOnChange.arg(entry->FSource));
                if (entry->StartRunLocked()) {
                    started = true;
                } else {
                    keepChange = true;   // no worker to be had: tried again at the next pass
                    FStartFailed.store(true);
                }
            } else if (connect && (entry->FSchedule == skNone || DueLocked(entry, CurrentOle()))) {
                probe = true;
                always = entry->FSchedule == skNone;
                source = entry->FSource;
                dest = entry->FDest;
            }
        }
        if (keepChange) {
            std::lock_guard lock(FMutex);
            TPendingTrigger &again = FPendingTriggers[it.key()];
            if (again.id == 0 || again.id == it->id) {
                again.id = it->id;
                again.change = true;
            }
        }
        if (probe)
            started = StartWhenDiskPresent(entry, source, dest, always,
                                           TriggerText::sStartedOnConnect.arg(source, dest), false)
                || started;
    }
    return started;
}
