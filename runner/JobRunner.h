// JobRunner: runs the selected entries of a job list one after another, the
// way the window's run command runs one, and turns their outcomes into an
// exit status. SIGINT and SIGTERM stop the run in progress as Stop does.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "RunnerOptions.h"
#include "ut_jobList.h"

class QSocketNotifier;
class TDataObject;
class TTerminalHost;

class TJobRunner : public QObject {
    Q_OBJECT
public:
    explicit TJobRunner(QObject *parent = nullptr);
    ~TJobRunner() override;

    // Reads the job list, picks the entries and runs them; returns the exit
    // status. Messages of the runner itself go to standard error, the runs'
    // log lines to standard output. Call with an event loop's thread (the
    // main thread); it runs the loop itself while the runs go on.
    int Run(const TRunnerOptions &options);

    // The positions (0-based) of the entries to run, in list order: the given
    // 1-based ones, or every ticked entry. Empty with `error` set when a
    // position is outside the list.
    static std::vector<int> SelectEntries(const TJobList &list, const QList<int> &positions,
                                          QString *error);

private:
    // Runs one entry to its end; returns its exit status contribution.
    int RunOne(TDataObject *entry);
    // Undoes the last run of one entry; returns its exit status contribution.
    int UndoOne(TDataObject *entry);
    void SignalArrived();

    TTerminalHost *FHost = nullptr;
    QSocketNotifier *FSignals = nullptr;
    TDataObject *FCurrent = nullptr;
    bool FStopRequested = false;
};
