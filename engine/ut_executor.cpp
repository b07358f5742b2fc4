// ut_executor: the writes and deletions of a run, its log lines and counts.
#include "ut_executor.h"

#include "ut_General.h"
#include "ut_diskMarker.h"
#include "ut_runTexts.h"

#include <cerrno>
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

void TExecutor::Begin(TFencedFolder &destRoot, bool durable, const QDateTime &runStart)
{
    FDestRoot = &destRoot;
    FDestSync = durable ? std::make_unique<TDestinationSync>() : nullptr;
    const auto mode = TVersionsMode(FSettings.versions);
    FKeeper = mode == vmKeep || mode == vmTrash
        ? std::make_unique<TVersionKeeper>(mode, FSettings.versionsFolder, runStart)
        : nullptr;
}

void TExecutor::End()
{
    FDeleteChain.Clear();
    FDestSync.reset();
    FKeeper.reset();
    FDestRoot = nullptr;
}

void TExecutor::Refuse(const QString &line, const QString &reason)
{
    FOutcome.Refused = line;
    LogFailure(line, reason);
}

void TExecutor::LogFailure(const QString &line, const QString &reason)
{
    FReport.AddLog(line);
    if (!reason.isEmpty())
        FReport.AddLog(UiText::sFailureReason.arg(reason));
}

QString TExecutor::MakeDurable()
{
    if (!FDestSync)
        return QString();
    const int error = FDestSync->Sync();
    return error ? SystemErrorText(error) : QString();
}

void TExecutor::Act(const TFolderPlan &plan)
{
    const bool copyWalk = plan.walk == TFolderPlan::wkCopy;
    if (plan.listFailure != TFolderPlan::lfNone) {
        ++FOutcome.Failed;
        if (plan.listFailure == TFolderPlan::lfLogged) {
            const QString &folder = copyWalk ? plan.sourcePath : plan.destPath;
            LogFailure(UiText::sFolderUnreadable.arg(folder), plan.failureReason);
        }
    }
    for (const TPlannedFile &file : plan.files) {
        if (StopRequested())
            break;
        FReport.WaitIfPaused();
        // A stop that arrived while the worker was halted here ends the walk now.
        if (StopRequested())
            break;
        ++FCount;
        if (copyWalk)
            CopyOne(plan, file);
        else
            CheckOne(plan, file);
    }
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
    if (file.action == faRefused) {
        // Decided before any byte was written: the destination cannot take it.
        ++FOutcome.Failed;
        LogFailure(UiText::sCopyFailed.arg(plan.sourcePath + file.name, plan.destPath + file.name),
                   file.refusal);
    } else if (file.action != faUnchanged) {
        TOpenedFile opened = plan.sourceFolder->Open(file.name);
        TFencedFolder &destFolder = *plan.destFolder;
        QString why;
        bool copied = false;
        // A folder the disk cannot make is not tried: its name is the reason.
        const QString folderRefused = destFolder.State() == TFencedFolder::fsMissing
            ? FolderNameRefusal(FSettings.dest, plan.relative) : QString();
        if (!folderRefused.isEmpty()) {
            why = folderRefused;
        } else if (!opened.IsOpen()) {
            why = opened.ErrorText();
        } else if (const QStringList made = FKeeper && destFolder.State() == TFencedFolder::fsMissing
                                                ? MissingFolders(plan.relative) : QStringList();
                   destFolder.Make(&why)) {   // made (or found) once for all the files of a folder
            for (const QString &folder : made)
                Record({TJournalEntry::jkFolder, folder, -1, 0});
            if (FDestSync)
                FDestSync->WillWrite(destFolder.Handle());
            // No file is replaced before a version of it is kept.
            const bool keeps = FKeeper && file.action == faReplace;
            QString notKept;
            if (keeps && !FKeeper->KeepBeforeReplace(destFolder.Handle(), plan.relative, file.name,
                                                     &notKept)) {
                opened.Close();
                ++FOutcome.Failed;
                LogFailure(RunText::sVersionNotKept.arg(plan.destPath + file.name), notKept);
                Line(UiText::sCopyingLog, plan.sourcePath, plan.destPath, file.name);
                Progress();
                return;
            }
            copied = CopyFileReplacing(opened, destFolder.Handle(), file.name,
                                       file.action == faCopyNew, &FStop, &why);
            if (keeps && !copied)
                FKeeper->ReplaceFailed(destFolder.Handle(), plan.relative, file.name);
        }
        if (copied) {
            ++FOutcome.Copied;
            if (FKeeper) {
                const auto stamp = FileStampOf(plan.destPath + file.name);
                Record({file.action == faReplace ? TJournalEntry::jkReplaced : TJournalEntry::jkCreated,
                        plan.relative + file.name, stamp ? stamp->first : -1,
                        stamp ? stamp->second : 0});
            }
            if (FDestSync)
                FDestSync->Written(opened.Facts().openedSize.value_or(0));
        } else {
            // A copy abandoned by a stop is not a failure of the file.
            if (!StopRequested())
                ++FOutcome.Failed;
            LogFailure(UiText::sCopyFailed.arg(plan.sourcePath + file.name, plan.destPath + file.name),
                       StopRequested() ? QString() : why);
        }
    }
    Line(UiText::sCopyingLog, plan.sourcePath, plan.destPath, file.name);
    Progress();
}

void TExecutor::Line(const QString &pattern, const QString &first, const QString &second,
                     const QString &name)
{
    FLine.pattern = &pattern;
    FLine.first = first;
    FLine.second = second;
    FLine.name = name;
}

void TExecutor::Record(const TJournalEntry &entry)
{
    QString why;
    if (!FKeeper || FKeeper->Record(entry, &why))
        return;
    ++FOutcome.Failed;
    LogFailure(RunText::sJournalFailed.arg(FSettings.dest + entry.path), why);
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
    Progress();
}

void TExecutor::DeletePass()
{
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
                LogFailure(RunText::sVersionNotKept.arg(file), notKept);
                Progress();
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
        LogFailure(UiText::sDeleteFailed.arg(file), why);
    }
    Progress();
}
