// RunnerOptions: the command line of vantor-run.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Exit statuses of vantor-run (the usage and no-input ones as sysexits.h has them).
enum TRunnerExit {
    reDone = 0,        // every selected run ended "Done"
    reFailed = 1,      // at least one run ended "Failed"
    reRefused = 2,     // at least one ended "Refused", none failed
    reStopped = 3,     // stopped by SIGINT or SIGTERM
    reUsage = 64,      // bad command line, or an entry position outside the list
    reNoInput = 66,    // the job list is missing or cannot be read
};

struct TRunnerOptions {
    bool Help = false;
    bool Version = false;
    // Positions given with --entry (1-based), as given; empty: every ticked entry.
    QList<int> Entries;
    // Print what the runs would do instead of running them.
    bool DryRun = false;
    // Undo the last run of each selected entry instead of running it.
    bool UndoLast = false;
    // Runs may delete beyond their entry's delete limit.
    bool Yes = false;
    // Runs may write to a folder whose disk is not the one of their last run
    // (a replaced backup disk). Never implied by Yes.
    bool AcceptDisk = false;
    QString JobList;
    // Set when the command line cannot be used; the message for standard error.
    QString Error;
};

// Parses the arguments after the program name. Options and the job list may
// come in any order; "--" ends the options; "--entry N" and "--entry=N" are
// the same. --help and --version win over everything else. Never fails: a
// bad command line gives a non-empty Error.
TRunnerOptions ParseRunnerOptions(const QStringList &arguments);

// The --help text.
QString RunnerUsage();
// The short usage lines shown after a usage error.
QString RunnerUsageLines();
