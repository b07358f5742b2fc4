// ut_executor: the writes and deletions of a run, its log lines and counts.
#include "ut_executor.h"

#include "ut_General.h"
#include "ut_diskMarker.h"
#include "ut_runTexts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

TExecutor::TExecutor(const TRunSettings &settings, TRunReport &report,
                     const std::atomic<bool> &stop, const std::atomic<bool> &abandon)
    : FSettings(settings)
    , FReport(report)
    , FStop(stop)
    , FAbandon(abandon)
{
}

TExecutor::~TExecutor() = default;

namespace {
// A handle of its own of an open folder, for the helpers: the plan's ends
// with the plan, while a copy into the folder may still be under way.
std::shared_ptr<const TFolderHandle> OwnHandle(const TFolderHandle &folder)
{
    const int fd = folder.IsOpen() ? ::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return std::make_shared<const TFolderHandle>(
            TFolderHandle::NotOpened(folder.Folder(), folder.IsOpen() ? errno : folder.Error(),
                                     false));
    return std::make_shared<const TFolderHandle>(TFolderHandle::Adopting(folder.Folder(), fd));
}

// Copies made and waiting for their turn to be put in place, at most: each
// holds its file open until then, and the process may open only so many.
int HeldCopiesAtMost()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 8, 16, 1024));
}

// Progress is reported this often at most while a run copies.
constexpr qint64 kProgressEveryMs = 250;
// Operations kept waiting behind a copy under way, at most: unchanged files
// queue up behind it without work of their own.
constexpr size_t kMaxPending = 4096;
} // namespace

void TExecutor::Begin(TFencedFolder &destRoot, bool durable, const QDateTime &runStart)
{
    FDestRoot = &destRoot;
    FDestSync = durable ? std::make_unique<TDestinationSync>() : nullptr;
    const auto mode = TVersionsMode(FSettings.versions);
    FKeeper = mode == vmKeep || mode == vmTrash
        ? std::make_unique<TVersionKeeper>(mode, FSettings.versionsFolder, runStart)
        : nullptr;
    FHelpers = std::make_unique<TCopyHelpers>(FStop, FBytesWritten);
    FHelpers->SetPauseTest([this] { return FReport.PauseRequested(); });
    // Journaled runs keep each file's record right behind its copy.
    FHelpersPutInPlace = FReport.LinesAhead() > 0 && !FKeeper;
    FHeldAtMost = HeldCopiesAtMost();
    FLimitChosen = false;
    FClock.start();
    FLastReportMs = 0;
    FReported = false;
}

void TExecutor::End()
{
    Drain();
    FHelpers.reset();
    if (FClock.isValid())
        ReportProgress(true);
    FSharedSource.reset();
    FSharedDest.reset();
    FSharedModes.reset();
    FDeleteChain.Clear();
    FDestSync.reset();
    FKeeper.reset();
    FDestRoot = nullptr;
}

void TExecutor::Refuse(const QString &line, const QString &reason)
{
    Drain();
    FOutcome.Refused = line;
    LogFailureNow(line, reason);
}

void TExecutor::LogFailure(const QString &line, const QString &reason)
{
    Drain();
    LogFailureNow(line, reason);
}

void TExecutor::LogFailureNow(const QString &line, const QString &reason)
{
    FReport.AddLog(line);
    if (!reason.isEmpty())
        FReport.AddLog(UiText::sFailureReason.arg(reason));
}

QString TExecutor::MakeDurable()
{
    Drain();
    if (!FDestSync)
        return QString();
    const int error = FDestSync->Sync();
    return error ? SystemErrorText(error) : QString();
}

TRunProgress TExecutor::Progress() const
{
    TRunProgress progress;
    progress.filesDone = FOutcome.Copied;
    progress.bytesDone = FBytesWritten.load(std::memory_order_relaxed);
    // A file that grew since it was looked at is written as it is now: the
    // total takes that in rather than show more done than there is.
    progress.filesTotal = std::max(FFilesTotal, progress.filesDone);
    progress.bytesTotal = std::max(FBytesTotal, progress.bytesDone);
    progress.totalsKnown = FTotalsKnown;
    progress.elapsedMs = FClock.isValid() ? FClock.elapsed() : 0;
    return progress;
}

void TExecutor::ReportProgress(bool now)
{
    const qint64 at = FClock.elapsed();
    if (!now && at - FLastReportMs < kProgressEveryMs)
        return;
    TRunProgress progress = Progress();
    progress.elapsedMs = at;
    // Only a change is worth a hand-over; the forced ones always go.
    TRunProgress same = FLastReported;
    same.elapsedMs = at;
    FLastReportMs = at;
    if (!now && FReported && same == progress)
        return;
    FLastReported = progress;
    FReported = true;
    FReport.RunProgress(progress);
}

void TExecutor::TotalsFinal(qint32 files, qint64 bytes)
{
    FFilesTotal = std::max(FFilesTotal, files);
    FBytesTotal = std::max(FBytesTotal, bytes);
    FTotalsKnown = true;
    ReportProgress(true);
}

void TExecutor::Act(const TFolderPlan &plan)
{
    const bool copyWalk = plan.walk == TFolderPlan::wkCopy;
    if (!copyWalk)
        Drain();
    if (plan.listFailure != TFolderPlan::lfNone) {
        // After the lines of the files before it.
        Drain();
        ++FOutcome.Failed;
        if (plan.listFailure == TFolderPlan::lfLogged) {
            const QString &folder = copyWalk ? plan.sourcePath : plan.destPath;
            LogFailureNow(UiText::sFolderUnreadable.arg(folder), plan.failureReason);
        }
    }
    if (copyWalk) {
        // Until the walk has ended the totals are what has come so far; the
        // final ones already hold every plan, those still to be acted on too.
        for (const TPlannedFile &file : plan.files) {
            if (FTotalsKnown)
                break;
            if (file.action == faCopyNew || file.action == faReplace) {
                ++FFilesTotal;
                FBytesTotal += file.source.openedSize.value_or(0);
            }
        }
        FSharedSource.reset();
        FSharedDest.reset();
        FSharedModes.reset();
    }
    for (const TPlannedFile &file : plan.files) {
        if (StopRequested())
            break;
        if (copyWalk) {
            CopyOne(plan, file);
            continue;
        }
        FReport.WaitIfPaused();
        // A stop that arrived while the worker was halted here ends the walk now.
        if (StopRequested())
            break;
        ++FCount;
        CheckOne(plan, file);
    }
    // The next plan may be a while coming: what this one started goes now.
    if (copyWalk && FHelpers)
        FHelpers->Flush();
}

namespace {
// Why the destination's disk cannot hold the folders of `relative` ("a/b/")
// below `dest`; empty when it can. The system's own text for such a folder
// ("Invalid argument", "No such file or directory") would send the user
// looking for the wrong fault, and a lenient driver might even make it.
QString FolderNameRefusal(const QString &dest, const QString &relative)
{
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (NameNotAllowedReason(part, ffFat).isEmpty())
            continue;
        // Only now is it worth finding out what the disk is.
        const QString why = NameNotAllowedReason(part, FamilyOfFolder(dest));
        if (!why.isEmpty())
            return why;
    }
    return QString();
}
} // namespace

void TExecutor::CopyOne(const TFolderPlan &plan, const TPlannedFile &file)
{
    // Nothing under way: an unchanged file is done at once, as it comes.
    if (FPending.empty() && file.action == faUnchanged) {
        TCopyOperation op;
        op.sourcePath = plan.sourcePath;
        op.destPath = plan.destPath;
        op.name = file.name;
        op.action = file.action;
        Complete(op);
        return;
    }
    auto op = std::make_unique<TCopyOperation>();
    op->sourcePath = plan.sourcePath;
    op->destPath = plan.destPath;
    op->relative = plan.relative;
    op->name = file.name;
    op->action = file.action;
    if (file.action == faRefused)
        op->failure = file.refusal;   // decided before any byte was written
    else if (file.action != faUnchanged)
        HandOut(plan, file, *op);
    FPending.push_back(std::move(op));
    CompleteReady();
}

void TExecutor::HandOut(const TFolderPlan &plan, const TPlannedFile &file, TCopyOperation &op)
{
    TFencedFolder &destFolder = *plan.destFolder;
    TOpenedFile opened;
    if (destFolder.State() == TFencedFolder::fsMissing) {
        // A folder the disk cannot make is not tried: its name is the reason.
        op.failure = FolderNameRefusal(FSettings.dest, plan.relative);
        if (!op.failure.isEmpty())
            return;
        // A folder is made only for a file that can be read: a folder whose
        // files cannot be opened stays unmade, as an empty one does.
        opened = plan.sourceFolder->Open(file.name);
        if (!opened.IsOpen()) {
            op.failure = opened.ErrorText();
            return;
        }
    }
    const QStringList made = FKeeper && destFolder.State() == TFencedFolder::fsMissing
        ? MissingFolders(plan.relative) : QStringList();
    QString why;
    if (!destFolder.Make(&why)) {   // made (or found) once for all the files of a folder
        op.failure = why;
        return;
    }
    op.madeFolders = made;
    if (FDestSync)
        FDestSync->WillWrite(destFolder.Handle());
    if (!FSharedDest) {
        FSharedSource = OwnHandle(*plan.sourceFolder);
        FSharedDest = OwnHandle(destFolder.Handle());
        FSharedModes = std::make_shared<TNewFileModes>();
    }
    op.sourceFolder = FSharedSource;
    op.destFolder = FSharedDest;
    op.newModes = FSharedModes;
    if (!FLimitChosen) {
        FLimitChosen = true;
        const TDiskKind destKind = DiskKindOf(destFolder.Handle());
        const int limit = TCopyHelpers::LimitFor(DiskKindOf(*plan.sourceFolder), destKind);
        FHelpers->SetLimit(limit);
        if (destKind == dkNetwork) {
            // Far enough ahead for copies into several folders at once.
            FHelpers->SetPerFolder(std::max(1, limit / 8));
            FHelpers->SetTakeAtOnce(1);
            FHelpers->SetWindow(1024);
        } else if (limit > 1) {
            // A folder takes its new items one at a time (its lock is held
            // while each is named): copies spread over two or more folders
            // wait less for each other than copies into one. So far ahead
            // that the next folder's files are there to begin with.
            FHelpers->SetPerFolder(std::max(1, limit / 2));
            FHelpers->SetWindow(1024);
        } else {
            FHelpers->SetWindow(16);
        }
    }
    op.source = std::move(opened);
    if (FKeeper && op.action == faReplace) {
        // Its old file's version is kept before anything is written: done
        // here, in order, when its turn comes.
        op.copyHere = true;
        return;
    }
    op.handedOut = true;
    // While lines may run ahead of the window anyway, the helpers put copies
    // in place themselves (on a network file system each rename is a round
    // trip). A replacement whose old file is kept first is left to us.
    op.helperPutsInPlace = FHelpersPutInPlace && !(FKeeper && op.action == faReplace);
    FHelpers->Start(op);
}

void TExecutor::CompleteReady()
{
    while (!FPending.empty()) {
        TCopyOperation &oldest = *FPending.front();
        const bool done = !oldest.handedOut || oldest.done.load(std::memory_order_acquire);
        // Copies are handed out a few ahead of the helpers, so that one
        // that finishes finds the next waiting.
        int window = FHelpers->Window();
        if (FHelpersPutInPlace)
            window = std::min(window, FReport.LinesAhead());
        else
            window = std::min(window, FHeldAtMost);
        if (!done && FHelpers->Busy() < window && FPending.size() < kMaxPending)
            return;
        if (!done && FPending.size() > 2) {
            // Full: wait until half of what is under way is done, rather
            // than wake for each copy as it ends.
            TCopyOperation &half = *FPending[std::min(FPending.size(), size_t(window)) / 2];
            if (half.handedOut && !StopRequested() && !FReport.PauseRequested())
                WaitFor(half);
        }
        if (!Complete(oldest))
            return;   // stopped: nothing is pending any more
        FPending.pop_front();
    }
}

void TExecutor::Drain()
{
    while (!FPending.empty()) {
        if (!Complete(*FPending.front()))
            return;
        FPending.pop_front();
    }
}

void TExecutor::WaitFor(TCopyOperation &op)
{
    if (!op.handedOut)
        return;
    while (!FHelpers->WaitFor(op, int(kProgressEveryMs))) {
        ReportProgress(false);
        // The helpers begin nothing while paused: the run waits at its gate
        // meanwhile, as it does between files.
        if (FReport.PauseRequested())
            FReport.WaitIfPaused();
    }
    op.handedOut = false;
}

void TExecutor::DiscardPending()
{
    // The helpers see the stop and break their copies off; each leaves
    // nothing behind once its operation goes. A copy a helper had already
    // put in place is done, and is counted and logged as such.
    std::deque<std::unique_ptr<TCopyOperation>> pending;
    pending.swap(FPending);
    for (const auto &op : pending) {
        WaitFor(*op);
        if (op->inPlace) {
            ++FCount;
            Finish(*op);
            continue;
        }
        for (const QString &folder : std::as_const(op->madeFolders))
            Record({TJournalEntry::jkFolder, folder, -1, 0});
    }
}

bool TExecutor::Complete(TCopyOperation &op)
{
    FReport.WaitIfPaused();
    // A stop that arrived while the worker was halted here ends the walk now.
    if (StopRequested()) {
        // `op` is the oldest pending one, or one with nothing begun.
        DiscardPending();
        return false;
    }
    ++FCount;
    WaitFor(op);
    Finish(op);
    return true;
}

void TExecutor::Finish(TCopyOperation &op)
{
    for (const QString &folder : std::as_const(op.madeFolders))
        Record({TJournalEntry::jkFolder, folder, -1, 0});
    op.madeFolders.clear();
    if (op.action != faUnchanged) {
        QString why = op.failure;
        bool copied = false;
        if (op.helperPutsInPlace && why.isEmpty()) {
            copied = op.inPlace;
            why = op.copy.Error().isEmpty() ? op.why : op.copy.Error();
        } else if (op.copyHere && why.isEmpty()) {
            // The source is opened first, then a version of the old file is
            // kept, then the new copy written: a crash in the middle leaves
            // a whole version behind.
            if (!op.source.IsOpen())
                op.source = op.sourceFolder->Open(op.name);
            why = op.source.IsOpen() ? QString() : op.source.ErrorText();
        }
        if (!why.isEmpty() || (!op.copyHere && !op.helperPutsInPlace && !op.copy.IsReady())) {
            if (why.isEmpty())
                why = op.copy.Error();
        } else if (!op.helperPutsInPlace) {
            // No file is replaced before a version of it is kept.
            const bool keeps = FKeeper && op.action == faReplace;
            QString notKept;
            if (keeps && !FKeeper->KeepBeforeReplace(*op.destFolder, op.relative, op.name, &notKept)) {
                op.source.Close();
                op.copy.Discard();
                ++FOutcome.Failed;
                LogFailureNow(RunText::sVersionNotKept.arg(op.destPath + op.name), notKept);
                Line(UiText::sCopyingLog, op.sourcePath, op.destPath, op.name);
                ShowProgress();
                ReportProgress(false);
                return;
            }
            if (op.copyHere) {
                op.openedSize = op.source.Facts().openedSize.value_or(0);
                op.copy = PrepareCopy(op.source, *op.destFolder, op.name, op.action == faCopyNew,
                                      &FStop, &FBytesWritten, op.newModes.get());
                op.source.Close();
            }
            copied = op.copy.Commit(&why);
            if (keeps && !copied)
                FKeeper->ReplaceFailed(*op.destFolder, op.relative, op.name);
        }
        if (copied) {
            ++FOutcome.Copied;
            if (FKeeper) {
                const auto stamp = FileStampOf(op.destPath + op.name);
                Record({op.action == faReplace ? TJournalEntry::jkReplaced : TJournalEntry::jkCreated,
                        op.relative + op.name, stamp ? stamp->first : -1,
                        stamp ? stamp->second : 0});
            }
            if (FDestSync)
                FDestSync->Written(op.openedSize);
        } else {
            // A copy abandoned by a stop is not a failure of the file.
            if (!StopRequested())
                ++FOutcome.Failed;
            LogFailureNow(UiText::sCopyFailed.arg(op.sourcePath + op.name, op.destPath + op.name),
                          StopRequested() ? QString() : why);
        }
    }
    // The operation is finished with: its texts go to the line.
    Line(UiText::sCopyingLog, std::move(op.sourcePath), std::move(op.destPath), std::move(op.name));
    ShowProgress();
    ReportProgress(false);
}

void TExecutor::Line(const QString &pattern, QString first, QString second, QString name)
{
    // Moved, not copied: the folders' texts are shared by every file of a
    // folder and by the threads that show the lines, so each copy of them
    // costs a contended count.
    FLine.pattern = &pattern;
    FLine.first = std::move(first);
    FLine.second = std::move(second);
    FLine.name = std::move(name);
}

void TExecutor::Record(const TJournalEntry &entry)
{
    QString why;
    if (!FKeeper || FKeeper->Record(entry, &why))
        return;
    ++FOutcome.Failed;
    LogFailureNow(RunText::sJournalFailed.arg(FSettings.dest + entry.path), why);
}

QStringList TExecutor::MissingFolders(const QString &relative) const
{
    QStringList missing;
    QString prefix;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        prefix += part;
        // By the name's own bytes: a name that is not UTF-8 must not look missing.
        struct stat st;
        if (!missing.isEmpty() || ::lstat(NativePath(FSettings.dest + prefix).constData(), &st) != 0)
            missing << prefix;
        prefix += u'/';
    }
    return missing;
}

void TExecutor::CheckOne(const TFolderPlan &plan, const TPlannedFile &file)
{
    Line(UiText::sCheckingLog, plan.destPath, plan.sourcePath, file.name);
    if (file.action == faDelete)
        FDeleteList.append(TDeletion{plan.relative, file.name});
    ShowProgress();
}

void TExecutor::DeletePass()
{
    Drain();
    for (const TDeletion &deletion : std::as_const(FDeleteList)) {
        FReport.WaitIfPaused();
        if (FAbandon.load())
            break;
        DeleteOne(deletion);
    }
}

void TExecutor::DeleteOne(const TDeletion &deletion)
{
    const QString file = FSettings.dest + deletion.relative + deletion.name;
    FLine = TFileLine{};
    FLine.text = UiText::sDeletingLog.arg(file);
    // Reached from the destination root one folder at a time, never through
    // a link, so nothing outside the destination can be deleted.
    TFencedFolder &folder = FDeleteChain.At(*FDestRoot, deletion.relative);
    int error = ENOENT;
    QString why;
    if (deletion.name.isEmpty()) {
        why = SystemErrorText(ENOENT);
    } else if (folder.State() == TFencedFolder::fsOpen) {
        if (FDestSync)
            FDestSync->WillWrite(folder.Handle());
        if (FKeeper) {
            // Kept instead of deleted; when it cannot be kept, it stays.
            QString notKept;
            if (!FKeeper->MoveAway(folder.Handle(), deletion.relative, deletion.name, &notKept)) {
                ++FOutcome.Failed;
                LogFailureNow(RunText::sVersionNotKept.arg(file), notKept);
                ShowProgress();
                return;
            }
            error = 0;
            Record({TJournalEntry::jkDeleted, deletion.relative + deletion.name, -1, 0});
        } else {
            error = folder.Handle().DeleteFile(deletion.name);
            why = error ? SystemErrorText(error) : QString();
        }
    } else {
        why = folder.Reason();
    }
    if (error == 0 && why.isEmpty()) {
        ++FOutcome.Deleted;
    } else {
        ++FOutcome.Failed;
        LogFailureNow(UiText::sDeleteFailed.arg(file), why);
    }
    ShowProgress();
}
