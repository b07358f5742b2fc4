// ut_runReport: what a run tells its owner while it works (status texts,
// progress with the count and the file's log line, failure lines), and where
// it waits while paused. The worker thread hands these to the UI thread; a run
// on the calling thread reports straight to its entry and host.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class TDataObject;
class TVantorHost;

// The log line of the file in hand, kept as its pieces and put together only
// where it is shown: every handled file logs one, and most are never looked
// at before the window shows them. `pattern` with "%1" as `first` + `name`
// and "%2" as `second` + `name`; while `pattern` is null, `text` is the line
// (empty: no line).
struct TFileLine {
    const QString *pattern = nullptr;
    QString first;
    QString second;
    QString name;
    QString text;
    QString Text() const;
    bool IsEmpty() const { return !pattern && text.isEmpty(); }
};

// A replicate run about to delete more of the destination than its limit allows.
struct TMassDeletion {
    qint32 deletes = 0;   // files on the delete list
    qint32 files = 0;     // matching files the check pass found in the destination
    QString folder;       // the destination folder
    qint32 limit = 0;     // the entry's delete limit in percent
};
// Answers whether such a run may delete; true allows it.
using TMassDeletionQuestion = std::function<bool(const TMassDeletion &)>;

// A run whose folders no longer lie on the disks remembered for them (see
// ut_diskMarker): whether to accept the new disk; true goes ahead.
struct TDiskVerdict;
using TDiskQuestion = std::function<bool(const TDiskVerdict &)>;

// Called on the thread that runs the passes, in the order things happen.
class TRunReport {
public:
    virtual ~TRunReport() = default;
    // The entry's Status column.
    virtual void SetStatus(const QString &text) = 0;
    // The Processed files column and, when not empty, the file's log line.
    virtual void ShowProgress(qint32 count, const TFileLine &line) = 0;
    // One log line.
    virtual void AddLog(const QString &text) = 0;
    // Before every file operation and listing step; a paused run waits here.
    virtual void WaitIfPaused() {}
    // Whether a mass deletion may go ahead. By default nobody is asked and
    // the deletions are held back.
    virtual bool AskMassDeletion(const TMassDeletion &) { return false; }
    // Whether to accept a disk other than the remembered one. By default
    // nobody is asked and the run is refused.
    virtual bool AskAcceptDisk(const TDiskVerdict &) { return false; }
};

// Reports at once on the calling thread, to the entry and the host (which may
// be null: log lines then go nowhere).
class TDirectReport : public TRunReport {
public:
    TDirectReport(TDataObject *entry, TVantorHost *host)
        : FEntry(entry)
        , FHost(host)
    {
    }
    void SetStatus(const QString &text) override;
    void ShowProgress(qint32 count, const TFileLine &line) override;
    void AddLog(const QString &text) override;
    bool AskMassDeletion(const TMassDeletion &deletion) override
    {
        return FQuestion && FQuestion(deletion);
    }
    // Who answers AskMassDeletion (on the calling thread); none holds them back.
    void SetMassDeletionQuestion(TMassDeletionQuestion question) { FQuestion = std::move(question); }
    bool AskAcceptDisk(const TDiskVerdict &verdict) override
    {
        return FDiskQuestion && FDiskQuestion(verdict);
    }
    // Who answers AskAcceptDisk (on the calling thread); none refuses.
    void SetDiskQuestion(TDiskQuestion question) { FDiskQuestion = std::move(question); }

private:
    TMassDeletionQuestion FQuestion;
    TDiskQuestion FDiskQuestion;
    TDataObject *FEntry;
    TVantorHost *FHost;
};
