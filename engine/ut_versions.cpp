// ut_versions: run folders, keeping versions, retention.
#include "ut_versions.h"

#include "ut_fileUtils.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRunFolderFormat = QStringLiteral("yyyy-MM-dd HHmmss");
constexpr qsizetype kRunFolderNameSize = 17;   // "YYYY-MM-DD HHMMSS"

// A folder descriptor for *at() calls, closed on scope exit.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

int OpenFolder(const QString &path)
{
    return ::open(NativePath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A run folder's number after its start: "2024-01-02 030405 3" is the third
// of that second; the first has none.
int RunFolderNumber(const QString &name)
{
    return name.size() > kRunFolderNameSize ? name.mid(kRunFolderNameSize + 1).toInt() : 1;
}

// Hard links are not to be had on every file system (FAT, some network
// file systems): those, like another file system, take a copy.
bool NeedsCopy(int error)
{
    return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP
        || error == EMLINK;
}
} // namespace

QString VersionsFolderOf(const QString &dest, const QString &folder)
{
    if (!folder.isEmpty())
        return AddTrailingBackslash(folder);
    return dest.isEmpty() ? QString() : AddTrailingBackslash(dest) + kDefaultVersionsName + u'/';
}

QString RunFolderName(const QDateTime &start)
{
    return start.toLocalTime().toString(kRunFolderFormat);
}

std::optional<QDateTime> RunFolderStart(const QString &name)
{
    if (name.size() < kRunFolderNameSize)
        return std::nullopt;
    if (name.size() > kRunFolderNameSize) {
        bool ok = false;
        if (name[kRunFolderNameSize] != u' ' || name.mid(kRunFolderNameSize + 1).toInt(&ok) < 2 || !ok)
            return std::nullopt;
    }
    QDateTime start = QDateTime::fromString(name.left(kRunFolderNameSize), kRunFolderFormat);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

QStringList RunFolders(const QString &versionsFolder)
{
    const auto items = ListFolder(versionsFolder, QStringLiteral("*"), true);
    QStringList names;
    if (!items)
        return names;
    for (const TFoundItem &item : *items) {
        if (item.isFolder && !item.isLink && RunFolderStart(item.name))
            names << item.name;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const QStringView dayA = QStringView(a).left(kRunFolderNameSize);
        const QStringView dayB = QStringView(b).left(kRunFolderNameSize);
        return dayA != dayB ? dayA < dayB : RunFolderNumber(a) < RunFolderNumber(b);
    });
    return names;
}

TVersionKeeper::TVersionKeeper(TVersionsMode mode, const QString &versionsFolder,
                               const QDateTime &runStart)
    : FMode(mode)
    , FVersionsFolder(AddTrailingBackslash(versionsFolder))
    , FRunStart(runStart)
{
}

QString TVersionKeeper::FolderFor(const QString &relative, QString *why)
{
    if (FRunFolder.isEmpty()) {
        if (!ForceFolders(FVersionsFolder)) {
            *why = SystemErrorText(errno ? errno : EACCES);
            return QString();
        }
        // A second run started in the same second gets a number of its own.
        const QString name = RunFolderName(FRunStart);
        for (int number = 1; number < 1000 && FRunFolder.isEmpty(); ++number) {
            const QString candidate = FVersionsFolder + name
                + (number > 1 ? u' ' + QString::number(number) : QString()) + u'/';
            if (::mkdir(NativePath(candidate).constData(), 0777) == 0)
                FRunFolder = candidate;
            else if (errno != EEXIST) {
                *why = SystemErrorText(errno);
                return QString();
            }
        }
        if (FRunFolder.isEmpty()) {
            *why = SystemErrorText(EEXIST);
            return QString();
        }
    }
    const QString folder = FRunFolder + relative;
    if (!relative.isEmpty() && !ForceFolders(folder)) {
        *why = SystemErrorText(errno ? errno : EACCES);
        return QString();
    }
    return folder;
}

int TVersionKeeper::OpenSame(const TFolderHandle &folder, QString *why) const
{
    const int fd = OpenFolder(folder.Folder());
    struct stat st;
    const auto id = folder.Id();
    if (fd >= 0 && id && ::fstat(fd, &st) == 0 && st.st_dev == id->device && st.st_ino == id->inode)
        return fd;
    // The path leads elsewhere now (a folder swapped for a link, say): the
    // run's folder is no longer reachable by it, and nothing is touched.
    *why = SystemErrorText(fd < 0 ? errno : ESTALE);
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool TVersionKeeper::KeepBeforeReplace(const TFolderHandle &folder, const QString &relative,
                                       const QString &name, QString *why)
{
    if (FMode == vmOff)
        return true;
    return PutAway(folder, relative, name, false, why);
}

bool TVersionKeeper::PutAway(const TFolderHandle &folder, const QString &relative,
                             const QString &name, bool move, QString *why)
{
    if (FMode == vmTrash)
        return ToTrash(folder, name, why);
    const QString target = FolderFor(relative, why);
    if (target.isEmpty())
        return false;
    const TFd from(OpenSame(folder, why));
    const TFd to(OpenFolder(target));
    if (from.Get() < 0)
        return false;
    if (to.Get() < 0) {
        *why = SystemErrorText(errno);
        return false;
    }
    const QByteArray native = NativePath(name);
    // Kept before a replacement, the old file gets a second name in the run
    // folder: when the new copy takes its place, the old one lives on there,
    // and at no moment is neither of them on the disk. Instead of a deletion
    // it simply moves there.
    const bool placed = move
        ? ::renameat2(from.Get(), native.constData(), to.Get(), native.constData(), RENAME_NOREPLACE) == 0
        : ::linkat(from.Get(), native.constData(), to.Get(), native.constData(), 0) == 0;
    if (placed)
        return true;
    const int error = errno;
    if (move ? error != EXDEV : !NeedsCopy(error)) {
        *why = SystemErrorText(error);
        return false;
    }
    // Elsewhere: a whole copy first, on its disk before the file is replaced
    // or goes.
    const TFolderHandle targetFolder(target);
    const TOpenedFile opened = folder.Open(name);
    if (!CopyFileReplacing(opened, targetFolder, name, true, nullptr, why))
        return false;
    const int syncError = TFileSystemSync(targetFolder).Sync();
    if (syncError) {
        *why = SystemErrorText(syncError);
        targetFolder.DeleteFile(name);
        return false;
    }
    if (!move)
        return true;
    const int deleteError = folder.DeleteFile(name);
    if (deleteError) {
        *why = SystemErrorText(deleteError);
        targetFolder.DeleteFile(name);
        return false;
    }
    return true;
}

bool TVersionKeeper::Record(const TJournalEntry &entry, QString *why)
{
    if (FMode != vmKeep)
        return true;
    if (FolderFor(QString(), why).isEmpty())
        return false;
    if (AppendJournal(FRunFolder, entry))
        return true;
    *why = SystemErrorText(errno);
    return false;
}

bool TVersionKeeper::ReplaceFailed(const TFolderHandle &folder, const QString &relative,
                                   const QString &name)
{
    if (FMode == vmOff)
        return true;
    if (FMode == vmTrash) {
        QString why;
        const TFd to(OpenSame(folder, &why));
        const bool back = to.Get() >= 0 && !FTrashed.isEmpty()
            && ::renameat2(AT_FDCWD, NativePath(FTrashed).constData(), to.Get(),
                           NativePath(name).constData(), RENAME_NOREPLACE) == 0;
        FTrashed.clear();
        return back;
    }
    if (FRunFolder.isEmpty())
        return false;
    return TFolderHandle(FRunFolder + relative).DeleteFile(name) == 0;
}

bool TVersionKeeper::MoveAway(const TFolderHandle &folder, const QString &relative,
                              const QString &name, QString *why)
{
    return PutAway(folder, relative, name, true, why);
}

bool TVersionKeeper::ToTrash(const TFolderHandle &folder, const QString &name, QString *why)
{
    FTrashed.clear();
    {
        // Only while the path still leads to the run's own folder.
        const TFd same(OpenSame(folder, why));
        if (same.Get() < 0)
            return false;
    }
    QString inTrash;
    if (!QFile::moveToTrash(folder.Folder() + name, &inTrash)) {
        *why = QStringLiteral("the file cannot be moved to the Trash");
        return false;
    }
    FTrashed = inTrash;
    return true;
}

QStringList ApplyRetention(const QString &versionsFolder, int keepDays, const QDateTime &now)
{
    QStringList removed;
    if (keepDays <= 0)
        return removed;
    QStringList folders = RunFolders(versionsFolder);
    if (!folders.isEmpty())
        folders.removeLast();   // the newest stays, however old
    const QDateTime limit = now.addDays(-keepDays);
    const QString base = AddTrailingBackslash(versionsFolder);
    for (const QString &name : std::as_const(folders)) {
        if (*RunFolderStart(name) < limit && QDir(base + name).removeRecursively())
            removed << name;
    }
    return removed;
}
