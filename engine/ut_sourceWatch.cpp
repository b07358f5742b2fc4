// ut_sourceWatch: one inotify instance per watched source tree.
#include "ut_sourceWatch.h"

#include "DestinationLock.h"
#include "fs/MountedDisk.h"
#include "fs/NativePath.h"
#include "ut_mountWatch.h"
#include "ut_triggerTexts.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A cap on watches for tests; 0 or below means none, and AddOne then meets only the system's
// limit.
std::atomic<int> watchLimitForTests{0};

// What counts as a change of the tree. Reads (IN_ACCESS, IN_OPEN) do not: a
// run reads the whole source.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// True for the folder itself or a path inside it; the slash check keeps "/s/ab" from counting as
// below "/s/a".
bool Below(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == '/');
}

QByteArray Join(const QByteArray &folder, const char *name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

// The system's per-user limit, read only for the failure text; "?" when it cannot be read.
QString SystemWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromLatin1(file.readAll().trimmed());
    return QStringLiteral("?");
}

// Keeps a lone "/" so that the root of the file system still names a folder.
QByteArray WithoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

void TSourceWatch::SetWatchLimitForTests(int watches)
{
    watchLimitForTests.store(watches);
}

TSourceWatch::~TSourceWatch()
{
    Stop();
}

void TSourceWatch::Stop()
{
    // Resetting the descriptor makes Read answer rrFailed until Start succeeds again.
    if (FFd >= 0)
        ::close(FFd);   // drops every watch of the instance at once
    FFd = -1;
    FRootWd = -1;
    FPaths.clear();
}

// Always false, so callers can return it; the watch is stopped and the reason kept for the owner.
bool TSourceWatch::Fail(const QString &why, bool sourceMissing)
{
    Stop();
    FFailure = why;
    FSourceMissing = sourceMissing;
    return false;
}

bool TSourceWatch::Start(const QString &source, const QStringList &ignored)
{
    // Any earlier watch is dropped first; each failure below goes through Fail, leaving the watch
    // stopped with FFailure set.
    Stop();
    FFailure.clear();
    FSourceMissing = false;
    const QByteArray given = WithoutTrailingSlash(NativePath(source));
    char *resolved = ::realpath(given.constData(), nullptr);
    // Only a path that does not exist counts as a missing source; other errors, such as no access,
    // fail without it.
    if (!resolved)
        return Fail(TriggerText::sSourceMissing, errno == ENOENT || errno == ENOTDIR);
    FRoot = resolved;
    std::free(resolved);
    struct stat st {};
    if (::stat(FRoot.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail(TriggerText::sSourceMissing, true);

    // A path whose disk is not found is still watched; only a known disk type that reports no
    // changes is refused.
    if (const auto disk = MountedDiskOf(PathFromNative(FRoot.constData(), FRoot.size()));
        disk && !TypeReportsChanges(disk->type))
        return Fail(TriggerText::sNoChangeReports.arg(disk->type));

    // Only what lies below the source can be written into the watched tree.
    FIgnored.clear();
    for (const QString &folder : ignored) {
        if (folder.isEmpty())
            continue;
        const QByteArray canonical = WithoutTrailingSlash(NativePath(TDestinationLock::CanonicalFolder(folder)));
        // The root itself is never ignored, and folders outside it are left out, since no event of
        // this watch can name them.
        if (canonical != FRoot && Below(canonical, FRoot))
            FIgnored << canonical;
    }

    // Non-blocking, so Read's loop ends once the queue is empty instead of waiting.
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) {
        const int error = errno;
        return Fail(error == EMFILE ? TriggerText::sInstanceLimit
                                    : TriggerText::sCannotWatch.arg(SystemErrorText(error)));
    }
    const int root = AddOne(FRoot);
    // -2 means the watch limit was reached and FFailure already holds its text; other negatives
    // leave errno for the message.
    if (root == -2)
        return Fail(FFailure);
    if (root < 0)
        return Fail(TriggerText::sCannotWatch.arg(SystemErrorText(errno)));
    FRootWd = root;
    // AddTree skips its top folder, which is already watched here.
    if (!AddTree(FRoot))
        return Fail(FFailure);
    return true;
}

int TSourceWatch::AddOne(const QByteArray &folder)
{
    const int limit = watchLimitForTests.load();
    // Counted against the folders already watched, so with a limit of 3 the fourth folder fails.
    if (limit > 0 && FPaths.size() >= limit) {
        FFailure = TriggerText::sWatchLimit.arg(limit);
        return -2;
    }
    const int wd = ::inotify_add_watch(FFd, folder.constData(), kMask);
    if (wd < 0) {
        // Running out of watches fails the whole watch; any other error only leaves this folder
        // unwatched, and the walk goes on.
        if (errno == ENOSPC || errno == ENOMEM) {
            FFailure = TriggerText::sWatchLimit.arg(SystemWatchLimit());
            return -2;
        }
        return -1;   // gone meanwhile, no access, a name too long: left out
    }
    // inotify gives the same descriptor for a folder already watched, so adding it again, as after
    // an overflow, only rewrites its path.
    FPaths.insert(wd, folder);
    return wd;
}

bool TSourceWatch::AddTree(const QByteArray &top)
{
    // Depth first with a stack of its own: trees can be deeper than a thread's
    // stack would like.
    std::vector<QByteArray> pending{top};
    bool first = true;
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        if (!first && AddOne(folder) == -2)
            return false;
        first = false;
        DIR *dir = ::opendir(folder.constData());
        // Nothing below a folder that cannot be opened is watched.
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            bool isDir = entry->d_type == DT_DIR;
            // Some file systems leave the type open; the stat does not follow links, so a link to
            // a folder is never walked.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            QByteArray child = Join(folder, name);
            // An ignored folder and everything below it get no watch.
            if (!Ignored(child))
                pending.push_back(std::move(child));
        }
        ::closedir(dir);
    }
    return true;
}

bool TSourceWatch::Ignored(const QByteArray &path) const
{
    for (const QByteArray &folder : FIgnored) {
        if (Below(path, folder))
            return true;
    }
    return false;
}

TSourceWatch::TReadResult TSourceWatch::Read()
{
    if (FFd < 0)
        return rrFailed;
    bool changed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero or an error such as EAGAIN ends the read: the queue is empty.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Each event is its header followed by `len` bytes of name.
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, new folders among them perhaps: count it as
                // a change and make sure every folder is watched.
                changed = true;
                if (!AddTree(FRoot)) {
                    Fail(FFailure);
                    return rrFailed;
                }
                continue;
            }
            const auto found = FPaths.constFind(event->wd);
            if (found == FPaths.cend())
                continue;   // a watch removed just before
            const QByteArray folder = *found;
            // Losing the root ends the watch as a missing source, whatever else the batch holds.
            if (event->wd == FRootWd && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                Fail(TriggerText::sSourceGone, true);
                return rrFailed;
            }
            if (event->mask & IN_IGNORED) {
                // The kernel has dropped this watch, its folder deleted or unwatched: forget its
                // path.
                FPaths.remove(event->wd);
                continue;
            }
            const QByteArray path = event->len > 0 ? Join(folder, event->name) : folder;
            // Events inside an ignored folder, or naming it, are not changes.
            if (Ignored(path))
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                continue;   // its parent reports the same change by name
            changed = true;
            // Only folder events need the watches kept up.
            if (!(event->mask & IN_ISDIR))
                continue;
            if (event->mask & IN_MOVED_FROM) {
                // Its watches would report under the old name: drop them; a
                // move within the tree is watched anew from its IN_MOVED_TO.
                for (auto it = FPaths.begin(); it != FPaths.end();) {
                    // The moved folder's own watch and those of all its subfolders go.
                    if (Below(*it, path)) {
                        ::inotify_rm_watch(FFd, it.key());
                        it = FPaths.erase(it);
                    } else {
                        ++it;
                    }
                }
            } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                // The new folder is watched, then its subfolders, which may already exist by the
                // time its watch is placed.
                if (AddOne(path) == -2 || !AddTree(path)) {
                    Fail(FFailure);
                    return rrFailed;
                }
            }
        }
    }
    return changed ? rrChanged : rrNothing;
}
