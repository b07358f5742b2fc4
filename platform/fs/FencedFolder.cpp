// FencedFolder: the folders of a tree the program writes into.
#include "FencedFolder.h"
#include "MakeFolders.h"
#include "PosixDetail.h"

#include <cerrno>

using namespace FsDetail;

// The root starts as its own FRoot, with a handle that is only a path until State() first opens
// it. FAvoid is set here alone, so each child reads it through FRoot.
TFencedFolder::TFencedFolder(const QString &rootPath, std::optional<TFileId> avoid)
    : FRoot(this)
    , FHandle(TFolderHandle::NotOpened(rootPath, 0, false))
    , FAvoid(avoid)
{
}

// A child shares its parent's root and builds its path as the parent's folder (which ends in "/")
// plus the name. For example, "/dest/" and "a" give "/dest/a/". Nothing is opened yet.
TFencedFolder::TFencedFolder(TFencedFolder &parent, const QString &name)
    : FParent(&parent)
    , FRoot(parent.FRoot)
    , FName(name)
    , FHandle(TFolderHandle::NotOpened(parent.Folder() + name, 0, false))
{
}

// nullopt until the root has been opened, since the handle's Id reads its open descriptor.
std::optional<TFileId> TFencedFolder::RootId() const
{
    return FRoot->FHandle.Id();
}

TFencedFolder::TState TFencedFolder::State()
{
    // Open sets FOpened first, so it runs once; a failed open is kept and not retried by later
    // calls.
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
    // Works on a duplicate, so the caller's fd stays open whatever the climb closes.
    int current = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool inside = false;
    // The step cap bounds the climb; each step opens ".." of the current folder and closes the one
    // below it.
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
        const int up = OpenFolderAt(current, "..");
        // At the top of the file system ".." is the folder itself, so an unchanged id, or a failed
        // open, ends the climb without meeting the root.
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

void TFencedFolder::NotOpen(TState state, int error, const QString &why)
{
    FState = state;
    FWhy = why;
    // The unopened handle keeps the errno and is marked missing only for fsMissing, so lookups
    // through it treat every name as missing only then.
    FHandle = TFolderHandle::NotOpened(Folder(), error, state == fsMissing);
}

void TFencedFolder::Open()
{
    FOpened = true;
    int fd = -1;
    if (!FParent) {
        // An empty root path is taken as missing rather than opened.
        if (Folder().isEmpty()) {
            NotOpen(fsMissing, ENOENT, SystemErrorText(ENOENT));
            return;
        }
        fd = OpenFolderAt(AT_FDCWD, NativePath(Folder()).constData());
        if (fd < 0) {
            const int error = errno;
            NotOpen(error == ENOENT ? fsMissing : fsUnreadable, error, SystemErrorText(error));
            return;
        }
    } else {
        // A child is opened only through its open parent. A parent that is missing, refused or
        // unreadable hands its state and reason down, so a whole subtree reports the first folder
        // that failed.
        const TState parentState = FParent->State();
        if (parentState != fsOpen) {
            NotOpen(parentState, FParent->FHandle.Error(), FParent->FWhy);
            return;
        }
        const int parentFd = FParent->FHandle.Descriptor();
        const QByteArray native = NativePath(FName);
        // O_NOFOLLOW makes a link at this name fail here, so it is examined below instead of being
        // followed.
        fd = OpenFolderAt(parentFd, native.constData(), O_NOFOLLOW);
        if (fd < 0) {
            const int error = errno;
            struct stat st;
            if (error == ENOENT) {
                NotOpen(fsMissing, ENOENT, SystemErrorText(ENOENT));
                return;
            }
            // Only a name confirmed to be a link is opened again with links followed, and it is
            // kept only when LeadsIntoRoot climbs to the root.
            if ((error == ENOTDIR || error == ELOOP)
                && ::fstatat(parentFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode)) {
                // A link: taken only when it leads back into the tree.
                fd = OpenFolderAt(parentFd, native.constData());
                QString why;
                if (fd < 0 || !LeadsIntoRoot(fd, &why)) {
                    if (fd >= 0)
                        ::close(fd);
                    NotOpen(fsRefused, EACCES,
                            why.isEmpty() ? QStringLiteral("a link leads outside the destination folder")
                                          : why);
                    return;
                }
            } else {
                // ENOTDIR for a name that is not a link means a non-folder stands where a folder
                // is wanted, so it is refused.
                NotOpen(error == ENOTDIR ? fsRefused : fsUnreadable, error, SystemErrorText(error));
                return;
            }
        }
    }
    // Checked for every folder, the root and plain subfolders included, so the avoided folder
    // itself is refused however it was reached.
    const auto id = IdOfFd(fd);
    if (FRoot->FAvoid && id == FRoot->FAvoid) {
        ::close(fd);
        NotOpen(fsRefused, EACCES, QStringLiteral("the folder lies inside the source folder"));
        return;
    }
    FHandle = TFolderHandle::Adopting(Folder(), fd);
    FState = fsOpen;
    FWhy.clear();
}

bool TFencedFolder::Make(QString *why)
{
    // State() opens first, so only a folder found missing is created; refused or unreadable
    // folders are reported as they stand.
    TState state = State();
    if (state == fsMissing) {
        bool made = false;
        if (!FParent) {
            made = ForceFolders(Folder());
        } else if (FParent->Make(why)) {
            // EEXIST counts as made; the Open that follows checks whatever is there, fence
            // included.
            made = ::mkdirat(FParent->FHandle.Descriptor(), NativePath(FName).constData(), 0777) == 0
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
