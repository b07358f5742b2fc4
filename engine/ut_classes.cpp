// ut_classes: the copy entry, its schedule and what it reports of itself.
#include "ut_classes.h"

#include "TEntryList.h"
#include "VantorHost.h"
#include "ut_schedule.h"

#include <QMutexLocker>

// All other fields keep their declared defaults until the list or the window sets them.
TDataObject::TDataObject(TEntryList *entryList, TEntryRow *listItem)
    : FListItem(listItem)
    , FEntryList(entryList)
{
}

void TDataObject::CalcNextRun()
{
    FNextRun = NextRunOf(FSchedule, FScheduleTime, FLastRun, CurrentOle());
}

QString TDataObject::ScheduleText() const
{
    return ScheduleTextOf(FSchedule, FScheduleTime);
}

TVantorHost *TDataObject::Host() const
{
    return FEntryList ? FEntryList->Host() : nullptr;
}

int TDataObject::Row() const
{
    return FEntryList ? FEntryList->RowOf(this) : -1;
}

void TDataObject::SetStatus(const QString &text)
{
    // Without a row the text is not kept either, so StatusText keeps its earlier value.
    if (!FListItem)
        return;
    FStatusText = text;
    if (TVantorHost *host = Host())
        host->EntryStatusChanged(*this, text);
}

void TDataObject::SetProcessed(int count)
{
    if (!FListItem)
        return;
    if (TVantorHost *host = Host())
        host->EntryProcessedChanged(*this, count);
}

void TDataObject::RefreshRow()
{
    TVantorHost *host = Host();
    if (!FListItem || !host)
        return;
    host->EntryRefreshed(*this, TEntryFacts{FSource, FDest, ScheduleText(), FLastRun, FNextRun});
    // A non-null host implies a list here, since Host comes only through FEntryList.
    FEntryList->NotifyEntryChanged(this);
}

void TDataObject::ShowRunning(bool running)
{
    if (!FListItem)
        return;
    if (TVantorHost *host = Host())
        host->EntryRunningChanged(*this, running);
    FEntryList->NotifyEntryChanged(this);
}

void TDataObject::SetTriggers(bool runOnConnect, qint32 runOnChange)
{
    {
        // With no list, the locker gets a null mutex and locks nothing, so an entry outside a list
        // is set without locking.
        QMutexLocker locker(FEntryList ? &FEntryList->Lock() : nullptr);
        FRunOnConnect = runOnConnect;
        // A negative count such as -5 is stored as 0, which means off.
        FRunOnChange = qMax(0, runOnChange);
    }
    // The list is told only after the lock is released.
    if (FEntryList)
        FEntryList->NotifyEntryChanged(this);
}
