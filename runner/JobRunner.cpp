// JobRunner: the runs of vantor-run, one after another.
#include "JobRunner.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "DryRun.h"
#include "TerminalHost.h"
#include "ut_General.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_copyThread.h"
#include "UserRegistry.h"
#include "ut_fileUtils.h"
#include "ut_inFlight.h"
#include "ut_optionNames.h"
#include "ut_runPlan.h"
#include "ut_undo.h"

using namespace Qt::StringLiterals;

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe: a signal handler
// may do no more than write to it.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

void PrintError(const QString &text)
{
    const QByteArray line = (u"vantor-run: "_s + text + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The job list must be there and readable: the window's rules read a missing
// file as an empty list, which for a runner would be a silent success.
bool CheckReadable(const QString &path, QString *why)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *why = u"job list %1 does not exist"_s.arg(path);
        return false;
    }
    if (info.isDir()) {
        *why = u"job list %1 is a folder"_s.arg(path);
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = u"cannot read job list %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

TJobRunner::TJobRunner(QObject *parent)
    : QObject(parent)
{
}

TJobRunner::~TJobRunner()
{
    delete FHost;
    if (FSignals) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        delete FSignals;
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
}

std::vector<int> TJobRunner::SelectEntries(const TJobList &list, const QList<int> &positions,
                                           QString *error)
{
    const int count = static_cast<int>(list.Entries.size());
    std::vector<int> rows;
    if (positions.isEmpty()) {
        for (int row = 0; row < count; ++row) {
            if (list.Entries[size_t(row)].Active)
                rows.push_back(row);
        }
        return rows;
    }
    for (const int position : positions) {
        if (position < 1 || position > count) {
            *error = count == 0 ? u"--entry %1: the job list has no entries"_s.arg(position)
                                : u"--entry %1: the job list has entries 1 to %2"_s.arg(position).arg(count);
            return {};
        }
        rows.push_back(position - 1);
    }
    // In list order, each entry once, however they were given.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TJobRunner::Run(const TRunnerOptions &options)
{
    QString why;
    if (!CheckReadable(options.JobList, &why)) {
        PrintError(why);
        return reNoInput;
    }
    const TJobList list = ReadJobList(options.JobList);
    const std::vector<int> rows = SelectEntries(list, options.Entries, &why);
    if (!why.isEmpty()) {
        PrintError(why);
        PrintError(u"try 'vantor-run --help'"_s);
        return reUsage;
    }

    if (options.DryRun) {
        // Nothing is written, so a signal may end it anywhere, as it does by default.
        bool refused = false;
        for (const int row : rows) {
            const TJobListEntry &e = list.Entries[size_t(row)];
            // The settings a run of the entry takes, made as the run below makes
            // its entry: the versions folder is left out of the walk as a run does.
            TDataObject entry;
            entry.FSource = AddTrailingBackslash(e.Src);
            entry.FDest = AddTrailingBackslash(e.Dest);
            entry.FFileMask = e.FileExt;
            entry.FCopyType = e.CopyType;
            entry.FDeleteLimit = e.DeleteLimit;
            entry.FVersions = e.Versions;
            entry.FVersionsFolder = e.VersionsFolder;
            entry.FKeepDays = e.KeepDays;
            refused = DryRunEntry(TRunSettings::Of(entry), options.Yes, options.AcceptDisk) == reRefused || refused;
        }
        return refused ? reRefused : reDone;
    }

    // Signals are taken over before the first run starts, so that none can
    // end the process in the middle of a copy.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        FSignals = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(FSignals, &QSocketNotifier::activated, this, &TJobRunner::SignalArrived);
        struct sigaction action{};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    } else {
        PrintError(u"cannot watch for SIGINT and SIGTERM: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // A reader that goes away (a pipe into `head`) must not end a run mid-copy.
    std::signal(SIGPIPE, SIG_IGN);

    FHost = new TTerminalHost();
    TEntryList &entries = FHost->EntryList();
    std::vector<TDataObject *> selected;
    for (const int row : rows) {
        const TJobListEntry &e = list.Entries[size_t(row)];
        // As the window makes an entry from a job list's section.
        TDataObject *entry = entries.AddRow();
        {
            QMutexLocker lock(&entries.Lock());
            entry->FSource = AddTrailingBackslash(e.Src);
            entry->FDest = AddTrailingBackslash(e.Dest);
            entry->FFileMask = e.FileExt;
            entry->FSchedule = e.Schedule;
            entry->FScheduleTime = e.ScheduleTime;
            entry->FLastRun = e.LastRun;
            entry->CalcNextRun();
            entry->FActionBefore = e.ActionBefore;
            entry->FActionAfter = e.ActionAfter;
            entry->FCopyType = e.CopyType;
            entry->FDeleteLimit = e.DeleteLimit;
            entry->FVersions = e.Versions;
            entry->FVersionsFolder = e.VersionsFolder;
            entry->FKeepDays = e.KeepDays;
        }
        entries.SetChecked(entries.RowOf(entry), e.Active);
        selected.push_back(entry);
    }

    // Runs started here are asked before a mass deletion (see TCopyThread):
    // only --yes allows it, and the log says so.
    if (options.Yes) {
        TCopyThread::SetMassDeletionQuestion([this](const TMassDeletion &deletion) {
            FHost->AddLog(u"Mass deletion allowed by --yes: %1 of %2 files in %3, delete limit %4%"_s.arg(
                QString::number(deletion.deletes), QString::number(deletion.files), deletion.folder,
                QString::number(deletion.limit)));
            return true;
        });
    } else {
        TCopyThread::SetMassDeletionQuestion({});
    }

    // Likewise a new disk: only --accept-disk accepts it (never --yes, so that a
    // timer allowed to delete still never writes into an empty mount point).
    if (options.AcceptDisk) {
        TCopyThread::SetDiskQuestion([](const TDiskVerdict &) { return true; });
    } else {
        TCopyThread::SetDiskQuestion({});
    }

    // The number of copies at once set in the window's Tools > Options holds
    // for these runs too.
    if (const auto copies = TUserRegistry().Read(OptionNames::kOptionsKey, OptionNames::kCopiesAtOnce);
        copies && copies->kind == TRegKind::rkDWord)
        TCopyHelpers::SetOperationsInFlight(int(copies->dword));

    bool failed = false;
    bool refused = false;
    for (TDataObject *entry : selected) {
        if (FStopRequested)
            break;
        const int outcome = options.UndoLast ? UndoOne(entry) : RunOne(entry);
        failed = failed || outcome == reFailed;
        refused = refused || outcome == reRefused;
    }
    if (FStopRequested)
        return reStopped;
    if (failed)
        return reFailed;
    return refused ? reRefused : reDone;
}

int TJobRunner::RunOne(TDataObject *entry)
{
    TEntryList &entries = FHost->EntryList();
    FCurrent = entry;
    if (!entry->StartRun()) {
        FCurrent = nullptr;
        FHost->Flush();   // the log so far comes before the error
        PrintError(u"no thread could be started for the run of %1"_s.arg(entry->FSource));
        return reFailed;
    }
    // The run is over once its end handling is through and its worker, which
    // frees itself, is gone: nothing of it is left running when the next
    // entry starts or the program ends.
    QPointer<TCopyThread> worker;
    {
        QMutexLocker lock(&entries.Lock());
        worker = entry->FWorker;
    }
    QEventLoop loop;
    const auto check = [&] {
        if (!entry->Running() && worker.isNull())
            loop.quit();
    };
    connect(&entries, &TEntryList::runsChanged, &loop, check, Qt::QueuedConnection);
    if (worker)
        connect(worker, &QObject::destroyed, &loop, check, Qt::QueuedConnection);
    if (entry->Running() || !worker.isNull())
        loop.exec();
    FCurrent = nullptr;
    FHost->Flush();

    const QString status = entry->StatusText();
    if (status == UiText::sDone)
        return reDone;
    if (status == UiText::sRefused)
        return reRefused;
    if (status == UiText::sStopped)
        return reStopped;
    return reFailed;
}

int TJobRunner::UndoOne(TDataObject *entry)
{
    // The undo itself is short and is never cut off: a signal that comes
    // meanwhile only keeps the next entries from being undone.
    const TUndoResult result =
        UndoLastRun(TRunSettings::Of(*entry), [this](const QString &line) { FHost->AddLog(line); });
    switch (result.state) {
    case TUndoResult::usDone:
        return reDone;
    case TUndoResult::usPartly:
        return reFailed;
    case TUndoResult::usNothing:
    case TUndoResult::usNoVersions:
        break;
    }
    return reRefused;
}

void TJobRunner::SignalArrived()
{
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (FStopRequested)
        return;
    FStopRequested = true;
    // As the window's Stop: the run ends at once, a copy under way is dropped
    // without a trace, and the worker's own end follows.
    if (FCurrent)
        FCurrent->StopRun();
}
