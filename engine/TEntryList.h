// TEntryList: the entry list. Owns the entries in their order (the order of
// the job list file) with each one's active flag, holds the lock the
// scheduler tests them under, and keeps the entries of removed rows until
// their workers have ended. Whoever shows the list follows it through its
// signals; the entries' own changes reach the host (TVantorHost).
#pragma once

#include <QMutex>
#include <QObject>
#include <memory>
#include <vector>

class TDataObject;
class TVantorHost;

// One row of the list: the entry it holds, whether it is active (the job list
// key "Active", shown as the row's check mark) and where it stands.
struct TEntryRow {
    std::unique_ptr<TDataObject> Entry;
    bool Active = false;
    int Index = -1;   // position in the list; changed under the list's Lock()
};

class TEntryList : public QObject {
    Q_OBJECT
public:
    explicit TEntryList(QObject *parent = nullptr);
    ~TEntryList() override;

    // The owner the engine reports to (not owned); null in tests that need none.
    void SetHost(TVantorHost *host) { FHost = host; }
    TVantorHost *Host() const { return FHost; }

    // Guards the list's structure, the active flags and the entries' schedule
    // and worker fields against the scheduler thread. The UI thread takes it
    // around every change of those; the scheduler around each due test. Never
    // hold it across a blocking hand-over to the UI thread.
    QMutex &Lock() const { return FLock; }

    // --- UI thread ---
    // Appends a row with a new entry bound to it (inactive, nothing reported
    // yet) and returns the entry, which the list owns.
    TDataObject *AddRow();
    // Removes the row at once; false for a bad row. An entry whose run is in
    // progress is stopped (StopRun) and freed only after its worker has ended;
    // any other entry is destroyed now.
    bool RemoveRow(int row);
    // RemoveRow of every row.
    void Clear();
    // For program exit: abandons every run in progress (a copy under way is
    // dropped, leaving no partial file; no end handling, no action after), waits
    // for the workers to end and frees the entries of removed rows; the running
    // count drops by the runs abandoned. The list stays usable. Shut the
    // scheduler down first (TMainThread::Shutdown), so that it starts nothing
    // meanwhile.
    void StopAllRuns();
    // Entries of removed rows still waiting for their worker to end.
    int RetiredCount() const { return static_cast<int>(FRetired.size()); }

    // The row's active flag (the check mark). A change is announced by
    // activeChanged.
    void SetChecked(int row, bool checked);

    // Row of an entry; -1 when it is not in the list.
    int RowOf(const TDataObject *entry) const;

    // --- any thread, under Lock() when not on the UI thread ---
    int Count() const { return static_cast<int>(FRows.size()); }
    TDataObject *Entry(int row) const;
    bool IsChecked(int row) const;

    // The end handling of `entry`'s worker is through: frees the entry when its
    // row was removed meanwhile. Engine use (UI thread).
    void WorkerEnded(TDataObject *entry);
    // A run started or ended (UI or scheduler thread); wakes the scheduler.
    void NotifyRunsChanged() { emit runsChanged(); }
    // An entry's fields or its running state were shown afresh (UI thread).
    void NotifyEntryChanged(const TDataObject *entry);

signals:
    // Structure, in the order a view needs them. UI thread.
    void rowAboutToBeAdded(int row);
    void rowAdded(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void aboutToClear();
    void cleared();
    // A row's active flag changed. UI thread.
    void activeChanged(int row, bool active);
    // The entry in `row` reported its fields or its running state afresh. UI thread.
    void entryChanged(int row);
    // A run of one of the entries started or ended. Emitted on the thread that
    // made the change.
    void runsChanged();

private:
    bool ValidRow(int row) const { return row >= 0 && row < Count(); }
    void AbandonRuns(bool adjustCount);

    mutable QMutex FLock;
    // Rows on the heap, so that an entry's reference to its row stays valid
    // while rows before it come and go.
    std::vector<std::unique_ptr<TEntryRow>> FRows;
    // Entries whose row is gone but whose worker has not ended yet.
    std::vector<std::unique_ptr<TDataObject>> FRetired;
    TVantorHost *FHost = nullptr;
};
