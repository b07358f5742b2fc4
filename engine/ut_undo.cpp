// ut_undo: putting a destination back from a run's journal and versions.
#include "ut_undo.h"

#include "FileSystem.h"
#include "ut_journal.h"
#include "ut_runTexts.h"
#include "ut_versions.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <stdio.h>
#include <unistd.h>

namespace {
const QString kUndoneJournal = kJournalName + QStringLiteral("-undone");

bool SameStamp(const QString &path, const TJournalEntry &entry)
{
    const auto stamp = FileStampOf(path);
    return stamp && stamp->first == entry.size && stamp->second == entry.mtimeNs;
}

// Moves `version` to `target`: a rename (with `flags` of renameat2) on the
// same file system, else a complete copy (contents, mode, time) and then the
// version's removal. The reason when it failed.
QString Move(const QString &version, const QString &target, unsigned flags)
{
    const QByteArray from = NativePath(version);
    const QByteArray to = NativePath(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0)
        return QString();
    if (errno != EXDEV)
        return SystemErrorText(errno);
    QString why;
    if (!CopyFileReplacing(version, target, nullptr, &why))
        return why;
    ::unlink(from.constData());
    return QString();
}

// Moves the kept version back to `target`, which must not exist: a rename on
// the same file system, else a complete copy (contents, mode, time) and then
// the version's removal. The reason when it failed.
QString PutBack(const QString &version, const QString &target)
{
    if (!FileStampOf(version))
        return SystemErrorText(ENOENT);
    if (!ForceFolders(QFileInfo(target).path()))
        return SystemErrorText(errno ? errno : EACCES);
    return Move(version, target, RENAME_NOREPLACE);
}

// Where the replaced file's version goes when the file it replaced is put
// back: the run's new copy is removed only once the old one is in place.
QString Replace(const QString &version, const QString &target)
{
    return Move(version, target, 0);
}
} // namespace

TUndoResult UndoLastRun(const TRunSettings &settings,
                        const std::function<void(const QString &)> &log)
{
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    TUndoResult result;
    if (settings.versions != vmKeep || settings.versionsFolder.isEmpty()) {
        result.state = TUndoResult::usNoVersions;
        say(RunText::sUndoNoVersions.arg(settings.dest));
        return result;
    }
    // The newest run whose journal has not been undone.
    QStringList runs = RunFolders(settings.versionsFolder);
    std::reverse(runs.begin(), runs.end());
    std::optional<QList<TJournalEntry>> journal;
    for (const QString &run : std::as_const(runs)) {
        const QString folder = settings.versionsFolder + run + u'/';
        journal = ReadJournal(folder);
        if (journal) {
            result.runFolder = folder;
            break;
        }
    }
    if (!journal) {
        result.state = TUndoResult::usNothing;
        say(RunText::sUndoNothing.arg(settings.dest));
        return result;
    }

    // Last things first: a folder the run made is emptied before it goes.
    for (auto it = journal->crbegin(); it != journal->crend(); ++it) {
        const TJournalEntry &entry = *it;
        const QString target = settings.dest + entry.path;
        const QString version = result.runFolder + entry.path;
        QString why;
        switch (entry.kind) {
        case TJournalEntry::jkCreated:
            if (!FileStampOf(target))
                break;   // gone already
            if (!SameStamp(target, entry)) {
                result.leftAlone << target;
            } else if (::unlink(NativePath(target).constData()) != 0) {
                result.failed << target;
            } else {
                ++result.removed;
            }
            break;
        case TJournalEntry::jkReplaced:
            if (!SameStamp(target, entry)) {
                result.leftAlone << target;
            } else if (why = Replace(version, target); !why.isEmpty()) {
                result.failed << target;
            } else {
                ++result.restored;
            }
            break;
        case TJournalEntry::jkDeleted:
            if (FileStampOf(target) || CanListFolder(target)) {
                result.leftAlone << target;
            } else if (why = PutBack(version, target); !why.isEmpty()) {
                result.failed << target;
            } else {
                ++result.restored;
            }
            break;
        case TJournalEntry::jkFolder:
            // Only when the run left it empty (and nothing came since).
            ::rmdir(NativePath(target).constData());
            break;
        }
    }

    for (const QString &file : std::as_const(result.leftAlone))
        say(RunText::sUndoChanged.arg(file));
    for (const QString &file : std::as_const(result.failed))
        say(RunText::sUndoFailed.arg(file));
    const QString runName = QDir(result.runFolder).dirName();
    if (result.leftAlone.isEmpty() && result.failed.isEmpty()) {
        QDir(result.runFolder).removeRecursively();
        result.state = TUndoResult::usDone;
        say(RunText::sUndoDone.arg(runName, QString::number(result.removed),
                                   QString::number(result.restored)));
    } else {
        // What could not be put back stays in the run folder for the user.
        ::rename(NativePath(result.runFolder + kJournalName).constData(),
                 NativePath(result.runFolder + kUndoneJournal).constData());
        result.state = TUndoResult::usPartly;
        say(RunText::sUndoPartly.arg(runName, QString::number(result.removed),
                                     QString::number(result.restored),
                                     QString::number(result.leftAlone.size() + result.failed.size()),
                                     result.runFolder));
    }
    return result;
}
