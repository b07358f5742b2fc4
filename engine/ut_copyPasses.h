// ut_copyPasses: one run of an entry on the disk: the copy pass over the
// source tree, the check pass over the destination tree and the delete pass,
// with the guards that hold a run back. The decider walks and decides folder
// by folder; the executor acts on each folder's plan at once, in walk order.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include "ut_diskMarker.h"
#include "ut_runPlan.h"
#include "ut_runReport.h"

class TDataObject;
class TDecider;
class TExecutor;
class TVantorHost;

enum TPassPhase : qint32 { phCopy = 0, phCheck = 1, phDelete = 2, phFinished = 3 };

// Runs the passes of one entry on the calling thread and tells `report` what
// happens. The worker thread owns one and is its report, handing everything
// to the UI thread.
class TCopyPasses {
public:
    // `entry` and `host` are not owned and must outlive the run; `host` may be
    // null (then log lines go nowhere). Without `report` (not owned) the run
    // reports straight to the entry and the host.
    TCopyPasses(TDataObject *entry, TVantorHost *host, TRunReport *report = nullptr);
    ~TCopyPasses();
    TCopyPasses(const TCopyPasses &) = delete;
    TCopyPasses &operator=(const TCopyPasses &) = delete;

    // The three passes in order. Per-file failures are logged and passed over;
    // never throws for file errors.
    void Execute();

    // Asks the run to end: the listing loops end at their next step, a copy
    // under way is abandoned (leaving no partial file), the delete pass still
    // works through the files already on its list. Any thread.
    void RequestStop() { FStop.store(true); }
    bool StopRequested() const { return FStop.load(); }
    // Like RequestStop, and the delete pass does not finish its list either
    // (program exit).
    void RequestAbandon() { FAbandon.store(true); FStop.store(true); }

    // Copies the entry's folders, mask and copy type for the run. Execute does it
    // when nobody did before; the worker does it when it is created, so the run
    // never reads entry fields that the window may edit meanwhile.
    void TakeEntrySettings();
    const TRunSettings &Settings() const { return FSettings; }
    // Who is asked before a mass deletion when the run reports straight to
    // its entry (without a report of its own); nobody by default, and the
    // deletions are held back.
    void SetMassDeletionQuestion(TMassDeletionQuestion question)
    {
        FDirect.SetMassDeletionQuestion(std::move(question));
    }
    // Who is asked, in the same case, whether a disk other than the one
    // remembered for the entry's folders is accepted; nobody by default, and
    // the run is refused.
    void SetDiskQuestion(TDiskQuestion question) { FDirect.SetDiskQuestion(std::move(question)); }
    // Whether deleting `deletes` of the destination's `files` matching files
    // goes beyond `limit` percent: more than 10 files and more than that share.
    static bool IsMassDeletion(qint32 deletes, qint32 files, qint32 limit);

    // The run's state, for the thread that runs it (and for the report's
    // calls, which it makes), and for anyone once Execute has returned.
    qint32 Phase() const { return FPhase; }
    qint32 Count() const;
    const QList<TDeletion> &DeleteList() const;
    const TRunOutcome &Outcome() const;

    // Whether runs write their copies to the disk before they delete and at
    // their end (on by default; benchmarks switch it off to see its cost).
    // Any thread; takes effect for runs that start afterwards.
    static void SetDurable(bool on);

private:
    void SetStatus(const QString &text) { FReport->SetStatus(text); }
    void Finish();
    // Keeps the disks of the entry's folders for the next run's check.
    void RememberDisksAfterRun();

    TDataObject *FEntry;
    TDirectReport FDirect;
    TRunReport *FReport;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FAbandon{false};
    bool FSettingsTaken = false;
    TRunSettings FSettings;
    qint32 FPhase = phCopy;
    // Made afresh by each Execute; the executor holds folders of the
    // decider's destination root, so it goes first.
    std::unique_ptr<TDecider> FDecider;
    std::unique_ptr<TExecutor> FExecutor;
    TDiskVerdict FDisks;   // the disks as the run found them at its start
};
