// FencedFolder: the folders of a tree the program writes into.
#include "FencedFolder.h"
#include "MakeFolders.h"
#include "PosixDetail.h"

#include <cerrno>

using namespace FsDetail;

TFencedFolder::TFencedFolder(const QString &rootPath, std::optional<TFileId> avoid)
    : FRoot(this)
    , FAvoid(avoid)
{
    FHandle.FFolder = rootPath.isEmpty() || rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
}

TFencedFolder::TFencedFolder(TFencedFolder &parent, const QString &name)
    : FParent(&parent)
    , FRoot(parent.FRoot)
    , FName(name)
{
    FHandle.FFolder = parent.Folder() + name + u'/';
}

std::optional<TFileId> TFencedFolder::RootId() const
{
    return FRoot->FHandle.Id();
}

TFencedFolder::TState TFencedFolder::State()
{
    if (!FOpened)
        Open();
    return FState;
}

QString TFencedFolder::Reason()
{
    if (State() == fsOpen)
        return QString();
    return FWhy;
}

bool TFencedFolder::LeadsIntoRoot(int fd, QString *why) const
{
    // Climbs from the folder to the top of the file system: the root of the
    // tree must come before the avoided folder and before the top.
    const auto rootId = RootId();
    const auto avoid = FRoot->FAvoid;
    int current = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool inside = false;
    for (int step = 0; step < 100000 && current >= 0; ++step) {
        const auto id = IdOfFd(current);
        if (!id)
            break;
        if (avoid && *id == *avoid) {
            ::close(current);
            *why = QStringLiteral("the folder lies inside the source folder");
            return false;
        }
        if (rootId && *id == *rootId) {
            inside = true;
            break;
        }
        const int up = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool atTop = up < 0 || IdOfFd(up) == id;
        ::close(current);
        current = up;
        if (atTop)
            break;
    }
    if (current >= 0)
        ::close(current);
    if (inside)
        return true;
    *why = QStringLiteral("a link leads outside the destination folder");
    return false;
}

void TFencedFolder::Open()
{
    FOpened = true;
    FState = fsMissing;
    FWhy = SystemErrorText(ENOENT);
    if (FHandle.FFd >= 0) {
        ::close(FHandle.FFd);
        FHandle.FFd = -1;
    }
    int fd = -1;
    if (!FParent) {
        if (FHandle.FFolder.isEmpty())
            return;
        fd = ::open(NativePath(FHandle.FFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            FState = error == ENOENT ? fsMissing : fsUnreadable;
            FWhy = SystemErrorText(error);
            FHandle.FError = error;
            FHandle.FWasMissing = error == ENOENT;
            return;
        }
    } else {
        const TState parentState = FParent->State();
        if (parentState != fsOpen) {
            FState = parentState;
            FWhy = FParent->FWhy;
            FHandle.FError = FParent->FHandle.FError;
            FHandle.FWasMissing = parentState == fsMissing;
            return;
        }
        const int parentFd = FParent->FHandle.FFd;
        const QByteArray native = NativePath(FName);
        fd = ::openat(parentFd, native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat st;
            if (error == ENOENT) {
                FHandle.FError = error;
                FHandle.FWasMissing = true;
                return;
            }
            if ((error == ENOTDIR || error == ELOOP)
                && ::fstatat(parentFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode)) {
                // A link: taken only when it leads back into the tree.
                fd = ::openat(parentFd, native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                QString why;
                if (fd < 0 || !LeadsIntoRoot(fd, &why)) {
                    if (fd >= 0)
                        ::close(fd);
                    FState = fsRefused;
                    FWhy = why.isEmpty() ? QStringLiteral("a link leads outside the destination folder")
                                         : why;
                    FHandle.FError = EACCES;
                    return;
                }
            } else {
                FState = error == ENOTDIR ? fsRefused : fsUnreadable;
                FWhy = SystemErrorText(error);
                FHandle.FError = error;
                return;
            }
        }
    }
    const auto id = IdOfFd(fd);
    if (FRoot->FAvoid && id == FRoot->FAvoid) {
        ::close(fd);
        FState = fsRefused;
        FWhy = QStringLiteral("the folder lies inside the source folder");
        FHandle.FError = EACCES;
        return;
    }
    FHandle.FFd = fd;
    FHandle.FError = 0;
    FHandle.FWasMissing = false;
    FState = fsOpen;
    FWhy.clear();
}

bool TFencedFolder::Make(QString *why)
{
    TState state = State();
    if (state == fsMissing) {
        bool made = false;
        if (!FParent) {
            made = ForceFolders(FHandle.FFolder);
        } else if (FParent->Make(why)) {
            made = ::mkdirat(FParent->FHandle.FFd, NativePath(FName).constData(), 0777) == 0
                || errno == EEXIST;
            if (!made)
                FWhy = SystemErrorText(errno);
        }
        if (made)
            Open();
        else if (FParent && !FParent->FWhy.isEmpty() && FParent->State() != fsOpen)
            FWhy = FParent->FWhy;
        state = FState;
    }
    if (state != fsOpen && why)
        *why = FWhy;
    return state == fsOpen;
}
