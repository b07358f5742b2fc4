// ut_executor: acts on what the decider decided. Every write, replacement and
// deletion of a run goes through here, below the fenced destination root; so
// do the durability step, the per-file log lines and the counts.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include "ut_destSync.h"
#include "ut_runPlan.h"
#include "ut_runReport.h"
#include "ut_versions.h"

// Not thread-safe: it runs on the thread of the passes. `stop` and `abandon`
// are the run's flags, set from any thread.
class TExecutor {
public:
    TExecutor(const TRunSettings &settings, TRunReport &report, const std::atomic<bool> &stop,
              const std::atomic<bool> &abandon);
    ~TExecutor();
    TExecutor(const TExecutor &) = delete;
    TExecutor &operator=(const TExecutor &) = delete;

    // Before the first plan: `destRoot` (not owned) must stay until End().
    // `durable`: copies are written to the disk before deletions and at the end.
    // `runStart` names the run folder when the run keeps versions.
    void Begin(TFencedFolder &destRoot, bool durable, const QDateTime &runStart);
    // Lets go of the destination's folders.
    void End();

    // Acts on one folder's plan, file by file in its order, as long as no
    // stop is requested: the copy walk's copies and replacements, the check
    // walk's delete list. Each file ends with its progress report.
    void Act(const TFolderPlan &plan);
    // Deletes the files of the delete list, in the order they were found.
    void DeletePass();
    // Writes the destination's copies to the disk; the system's reason when
    // that failed, empty when it worked (or the run is not durable).
    QString MakeDurable();

    // Logs the guard's line and keeps it as the run's refusal.
    void Refuse(const QString &line, const QString &reason = QString());
    // A failure line and, when known, the system's reason after it.
    void LogFailure(const QString &line, const QString &reason);

    void ResetCount() { FCount = 0; }
    qint32 Count() const { return FCount; }
    TRunOutcome &Outcome() { return FOutcome; }
    const QList<TDeletion> &DeleteList() const { return FDeleteList; }

private:
    bool StopRequested() const { return FStop.load(); }
    void CopyOne(const TFolderPlan &plan, const TPlannedFile &file);
    void CheckOne(const TFolderPlan &plan, const TPlannedFile &file);
    void DeleteOne(const TDeletion &deletion);
    void Progress() { FReport.ShowProgress(FCount, FLine); }
    // Journals what the run did, when it keeps versions (a failure is logged).
    void Record(const TJournalEntry &entry);
    // The folders of `relative` ("a/b/") that are not in the destination yet, outermost first.
    QStringList MissingFolders(const QString &relative) const;
    // The file's line: `pattern` with `first` + `name` and `second` + `name`.
    void Line(const QString &pattern, const QString &first, const QString &second,
              const QString &name);

    const TRunSettings &FSettings;
    TRunReport &FReport;
    const std::atomic<bool> &FStop;
    const std::atomic<bool> &FAbandon;
    TFencedFolder *FDestRoot = nullptr;
    std::unique_ptr<TDestinationSync> FDestSync;   // a durable run's, while it runs
    std::unique_ptr<TVersionKeeper> FKeeper;       // while the run keeps versions
    qint32 FCount = 0;
    TRunOutcome FOutcome;
    QList<TDeletion> FDeleteList;
    TFileLine FLine;                // the line of the file in hand
    TFencedChain FDeleteChain;      // the folders of the last deletion, reused by the next
};
