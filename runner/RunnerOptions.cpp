// RunnerOptions: parsing vantor-run's command line.
#include "RunnerOptions.h"

using namespace Qt::StringLiterals;

namespace {

// A position: decimal digits only, 1 or more.
bool ParsePosition(const QString &text, int *position)
{
    // An empty value, as from "--entry=", is not a position.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Only the characters 0 to 9 may appear, so "+3", " 3" and "-1" are refused even where
        // toInt alone would take some of them.
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    // toInt fails on a value too big for an int, such as "99999999999", which leaves ok false.
    const int value = text.toInt(&ok);
    // Digits that make zero, such as "0" or "00", pass the digit check and are refused here.
    if (!ok || value < 1)
        return false;
    *position = value;
    return true;
}

} // namespace

TRunnerOptions ParseRunnerOptions(const QStringList &arguments)
{
    TRunnerOptions options;
    // Every argument that is not an option lands here; only a count of exactly one is used as the
    // job list after the loop.
    QStringList files;
    QString error;
    // Keeps the first problem only. With "--bogus --entry x" the message is "unknown option
    // --bogus", and the bad position is not reported.
    const auto failOnce = [&error](const QString &text) {
        if (error.isEmpty())
            error = text;
    };
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // After "--", any argument is a file. So is one not starting with '-', or a lone "-". So
        // "-- --yes" names a job list called "--yes".
        if (optionsEnd || !arg.startsWith(u'-') || arg == u"-"_s) {
            files << arg;
            continue;
        }
        if (arg == u"--"_s) {
            optionsEnd = true;
        } else if (arg == u"--help"_s || arg == u"-h"_s) {
            options.Help = true;
        } else if (arg == u"--version"_s) {
            options.Version = true;
        } else if (arg == u"--entry"_s || arg.startsWith(u"--entry="_s)) {
            QString value;
            if (arg == u"--entry"_s) {
                // "--entry" as the last argument has no value to take: the error is kept and the
                // loop goes on.
                if (i + 1 >= arguments.size()) {
                    failOnce(u"--entry needs a position"_s);
                    continue;
                }
                // The next argument is taken even if it starts with '-'. So "--entry --yes" tries
                // "--yes" as a position, fails, and --yes is not set.
                value = arguments.at(++i);
            } else {
                // Skips the 8 characters of "--entry=", so "--entry=3" gives "3".
                value = arg.mid(8);
            }
            int position = 0;
            if (ParsePosition(value, &position))
                options.Entries << position;
            else
                failOnce(u"--entry needs a position of 1 or more, not \"%1\""_s.arg(value));
        } else if (arg == u"--dry-run"_s) {
            options.DryRun = true;
        } else if (arg == u"--undo-last"_s) {
            options.UndoLast = true;
        } else if (arg == u"--yes"_s) {
            options.Yes = true;
        } else if (arg == u"--accept-disk"_s) {
            options.AcceptDisk = true;
        } else {
            // Anything else starting with '-' is unknown, including bundled short options such as
            // "-hx".
            failOnce(u"unknown option %1"_s.arg(arg));
        }
    }
    // Returns before Error is copied into options. So with --help or --version, earlier errors, a
    // missing job list and conflicting options are all dropped.
    if (options.Help || options.Version)
        return options;
    // An undo runs nothing: allowing deletions or previewing has no meaning with it.
    if (options.UndoLast && (options.Yes || options.DryRun))
        failOnce(u"--undo-last runs nothing and takes neither --yes nor --dry-run"_s);
    if (options.UndoLast && options.AcceptDisk)
        failOnce(u"--undo-last runs nothing and takes no --accept-disk"_s);
    // Files are counted only after all arguments: "a.vnt b.vnt" gives "one job list at a time, not
    // 2".
    if (files.isEmpty())
        failOnce(u"no job list given"_s);
    else if (files.size() > 1)
        failOnce(u"one job list at a time, not %1"_s.arg(files.size()));
    else
        options.JobList = files.constFirst();
    // Error stays empty when nothing went wrong; JobList is set only when exactly one file was
    // given.
    options.Error = error;
    return options;
}

QString RunnerUsageLines()
{
    return u"Usage: vantor-run [--entry N]... [--dry-run] [--undo-last] [--yes]\n"
           "                 [--accept-disk] JOBLIST\n"
           "       vantor-run --help\n"
           "       vantor-run --version\n"_s;
}

QString RunnerUsage()
{
    return RunnerUsageLines()
        + u"\n"
          "Runs the entries of a Vantor job list (*.vnt) now, without a window: each\n"
          "selected entry as one run (action before, the passes, action after), one\n"
          "after another, in list order. Schedules are not looked at. Every line the\n"
          "window's log would show goes to standard output as it happens, with its date\n"
          "and time, each run ending with its summary line. The job list is never written.\n"
          "A run into a destination folder that another run writes into waits for it.\n"
          "\n"
          "Options:\n"
          "  --entry N     run the entry at position N of the list (counting from 1),\n"
          "                ticked or not; repeat it for more entries. Without it every\n"
          "                ticked entry runs.\n"
          "  --dry-run     change nothing; print what each run would do, one line per\n"
          "                action in the order the run would act (\"new: DEST\",\n"
          "                \"replace: DEST\", \"delete: DEST\", DEST the full destination\n"
          "                path), then \"Plan: N new, N replaced, N deleted, B bytes to\n"
          "                copy\". The exit status is 2 when a run would be refused\n"
          "                (the reason goes to standard error), 0 otherwise.\n"
          "  --undo-last   run nothing; undo the last run of each selected entry that\n"
          "                kept versions in a versions folder and was not undone yet:\n"
          "                files it created are removed, files it replaced or deleted\n"
          "                are put back. Files changed since that run are left alone\n"
          "                and listed.\n"
          "  --yes         allow a replicate run to delete more of its destination than\n"
          "                its entry's delete limit; without it such a run deletes\n"
          "                nothing and ends \"Refused\".\n"
          "  --accept-disk accept a destination (or an empty source) that lies on\n"
          "                another disk than at the entry's last run, as after\n"
          "                replacing the backup disk. Without it such a run writes and\n"
          "                deletes nothing and ends \"Refused\": the disk may not be\n"
          "                plugged in, and its mount point is then an empty folder of\n"
          "                the system's disk. --yes never implies it.\n"
          "  --help        show this text\n"
          "  --version     show the version\n"
          "\n"
          "SIGINT (Ctrl+C) or SIGTERM stops the run in progress as the window's Stop\n"
          "does (no partly written file is left) and starts no further entry.\n"
          "\n"
          "Exit status:\n"
          "   0  every run ended \"Done\"\n"
          "   1  at least one run ended \"Failed\"\n"
          "   2  at least one run ended \"Refused\" and none failed\n"
          "   3  stopped by SIGINT or SIGTERM\n"
          "  64  usage error (also an entry position outside the list)\n"
          "  66  the job list is missing or cannot be read\n"
          "With --undo-last: 0 every selected entry's last run undone, 1 some file\n"
          "could not be put back or was changed since, 2 an entry had no run to undo\n"
          "or keeps no versions in a folder (and nothing failed).\n"_s;
}
