// TEntryList: the entries in their rows, the retired entries and the runs'
// bookkeeping at removal and exit.
#include "TEntryList.h"

#include "VantorHost.h"
#include "ut_classes.h"
#include "ut_copyThread.h"
#include <QMutexLocker>
#include <algorithm>

TEntryList::TEntryList(QObject *parent)
    : QObject(parent)
{
}

TEntryList::~TEntryList()
{
    // No worker may outlive the entries it reports to. The host may be gone
    // already, so the running count is left alone here.
    AbandonRuns(false);
}

TDataObject *TEntryList::AddRow()
{
    // The new row's index is the current count (three rows give index 3), and both
    // rowAboutToBeAdded and rowAdded carry that number.
    const int row = Count();
    emit rowAboutToBeAdded(row);
    auto newRow = std::make_unique<TEntryRow>();
    newRow->Index = row;
    // The entry keeps pointers to this list and to its heap row, which RowOf reads later; the
    // row's address stays the same after it moves into FRows.
    newRow->Entry = std::make_unique<TDataObject>(this, newRow.get());
    TDataObject *entry = newRow->Entry.get();
    {
        // Only the push happens under the lock, so the scheduler never sees a half-built row; both
        // signals are emitted outside the lock.
        QMutexLocker locker(&FLock);
        FRows.push_back(std::move(newRow));
    }
    emit rowAdded(row);
    return entry;
}

bool TEntryList::RemoveRow(int row)
{
    if (!ValidRow(row))
        return false;
    TDataObject *entry = Entry(row);
    // After StopRun the row is read again from the entry, so any change to the list meanwhile is
    // followed; -1 means the entry has left the list.
    entry->StopRun();
    row = RowOf(entry);
    if (row < 0)
        return false;
    emit rowAboutToBeRemoved(row);
    std::unique_ptr<TDataObject> doomed;
    {
        QMutexLocker locker(&FLock);
        doomed = std::move(FRows[size_t(row)]->Entry);
        // With FListItem cleared, RowOf returns -1 for this entry from now on.
        doomed->FListItem = nullptr;
        FRows.erase(FRows.begin() + row);
        // Later rows move down one place: removing row 1 of 4 renumbers the old rows 2 and 3 as 1
        // and 2.
        for (int i = row; i < Count(); ++i)
            FRows[size_t(i)]->Index = i;
        // Its worker still reports to it; it is freed when that worker has ended.
        if (doomed->FWorker)
            FRetired.push_back(std::move(doomed));
    }
    // An entry without a worker is still held in doomed here, so it is destroyed only after
    // rowRemoved has been emitted.
    emit rowRemoved(row);
    return true;
}

void TEntryList::Clear()
{
    if (FRows.empty())
        return;
    for (const auto &row : FRows)
        row->Entry->StopRun();
    emit aboutToClear();
    std::vector<std::unique_ptr<TEntryRow>> doomed;
    {
        QMutexLocker locker(&FLock);
        // The swap moves every row out under the lock in one step; rows and worker-less entries
        // die with doomed, after cleared.
        doomed.swap(FRows);
        for (auto &row : doomed) {
            row->Entry->FListItem = nullptr;
            if (row->Entry->FWorker)
                FRetired.push_back(std::move(row->Entry));
        }
    }
    emit cleared();
}

void TEntryList::WorkerEnded(TDataObject *entry)
{
    const auto it = std::find_if(FRetired.begin(), FRetired.end(),
                                 [entry](const auto &held) { return held.get() == entry; });
    // The entry is erased only if it is retired and its worker field is already null; an entry
    // still in a row is not found here.
    if (it != FRetired.end() && !entry->FWorker)
        FRetired.erase(it);
}

void TEntryList::StopAllRuns()
{
    AbandonRuns(true);
}

void TEntryList::AbandonRuns(bool adjustCount)
{
    std::vector<TDataObject *> running;
    {
        QMutexLocker locker(&FLock);
        for (const auto &row : FRows) {
            if (row->Entry->FWorker)
                running.push_back(row->Entry.get());
        }
        for (const auto &held : FRetired)
            running.push_back(held.get());
    }
    // Every worker is told to abandon before any is waited for, so they wind down together rather
    // than one after another.
    for (TDataObject *entry : running) {
        if (entry->FWorker)
            entry->FWorker->Abandon();
    }
    for (TDataObject *entry : running) {
        TCopyThread *worker = entry->FWorker;
        if (!worker)
            continue;
        // The running count drops only when adjustCount is set, and only for workers not already
        // finished by a stop.
        worker->wait();
        // The thread has ended without its end handling: do the bookkeeping of
        // it here (without "Done", action after or next run: the program ends).
        if (adjustCount && FHost && !worker->FFinishedByStop)
            FHost->DecRunningCount();
        {
            QMutexLocker locker(&FLock);
            // The worker field is cleared under the lock because the scheduler reads it under that
            // same lock.
            entry->FWorker = nullptr;
        }
        entry->FPaused = false;
        delete worker;
    }
    // Every retired entry's worker was waited for and deleted above, so all retired entries can be
    // freed here.
    FRetired.clear();
    if (!running.empty())
        NotifyRunsChanged();
}

void TEntryList::SetChecked(int row, bool checked)
{
    if (!ValidRow(row))
        return;
    {
        QMutexLocker locker(&FLock);
        FRows[size_t(row)]->Active = checked;
    }
    emit activeChanged(row, checked);
}

void TEntryList::NotifyEntryChanged(const TDataObject *entry)
{
    const int row = RowOf(entry);
    if (row >= 0)
        emit entryChanged(row);
}

int TEntryList::RowOf(const TDataObject *entry) const
{
    if (!entry || !entry->FListItem || entry->FEntryList != this)
        return -1;
    return entry->FListItem->Index;
}

TDataObject *TEntryList::Entry(int row) const
{
    return ValidRow(row) ? FRows[size_t(row)]->Entry.get() : nullptr;
}

bool TEntryList::IsChecked(int row) const
{
    return ValidRow(row) && FRows[size_t(row)]->Active;
}
