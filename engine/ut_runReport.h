// ut_runReport: what a run tells its owner while it works (status texts,
// progress with the count and the file's log line, failure lines), and where
// it waits while paused. The worker thread hands these to the UI thread; a run
// on the calling thread reports straight to its entry and host.
#pragma once

#include <QString>
#include <QtGlobal>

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

private:
    TDataObject *FEntry;
    TVantorHost *FHost;
};
