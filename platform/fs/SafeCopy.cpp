// SafeCopy: the replacing copy through an unnamed or temporary file.
#include "SafeCopy.h"
#include "DiskRules.h"
#include "FolderHandle.h"
#include "PosixDetail.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/sendfile.h>
#include <utility>

using namespace FsDetail;

namespace {
std::atomic<bool> gUnnamedTemporaries{true};

// Where a copy goes: the item `base` of the open target folder `dirFd`.
struct TTargetPlace {
    int dirFd = -1;
    QByteArray base;     // the target's own name
    const QByteArray &Name() const { return base; }
    QByteArray TempName() const
    {
        // At most 1 + 200 + 8 + 7 bytes: fits the 255-byte name limit of the
        // common file systems whatever the length of the target's name.
        constexpr qsizetype kMaxBase = 200;
        return '.' + base.left(kMaxBase) + ".vantor-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    }
};

struct TSourceFacts {
    int fd;
    qint64 size;
    quint32 mode;
    std::timespec times[2];
    std::timespec changed;
};

std::atomic<TCopyStepHook> gCopyStepHook{nullptr};
std::atomic<void *> gCopyStepContext{nullptr};

bool SameTime(const std::timespec &a, const std::timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the source is still as it was when it was opened: a file written to
// while we copied it would give a copy that is half old, half new, and its
// unchanged-looking time would keep the next run from healing it.
bool SourceUnchanged(const TSourceFacts &source, QString *why)
{
    struct stat st;
    if (::fstat(source.fd, &st) != 0) {
        *why = SystemErrorText(errno);
        return false;
    }
    if (st.st_size != source.size || !SameTime(st.st_mtim, source.times[1])
        || !SameTime(st.st_ctim, source.changed)) {
        *why = QStringLiteral("the file changed while it was copied");
        return false;
    }
    return true;
}

// Contents from the start of `source` into `outFd`. The kernel copies (and may
// share extents); sendfile is the fallback for file systems where
// copy_file_range cannot work. Explicit offsets keep `source`'s own position
// untouched, so the same open file can be copied again.
bool CopyContents(const TSourceFacts &source, int outFd, const std::atomic<bool> *stop,
                  std::atomic<qint64> *written, QString *why)
{
    constexpr size_t kChunk = size_t(8) << 20;
    bool useSendfile = false;
    off_t done = 0;
    while (done < source.size) {
        if (stop && stop->load()) {
            *why = QStringLiteral("stopped");
            return false;
        }
        const size_t want = size_t(std::min<off_t>(source.size - done, off_t(kChunk)));
        off_t inOffset = done;
        ssize_t n;
        if (!useSendfile) {
            n = ::copy_file_range(source.fd, &inOffset, outFd, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS
                          || errno == EOPNOTSUPP || errno == EBADF)) {
                useSendfile = true;
                continue;
            }
        } else {
            n = ::sendfile(outFd, source.fd, &inOffset, want);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *why = SystemErrorText(errno);
            return false;
        }
        if (n == 0)
            break;  // the source shrank while we copied: caught below
        done += n;
        if (written)
            written->fetch_add(n, std::memory_order_relaxed);
        if (const TCopyStepHook hook = gCopyStepHook.load())
            hook(gCopyStepContext.load());
    }
    if (done < source.size) {
        *why = QStringLiteral("the file changed while it was copied");
        return false;
    }
    if (stop && stop->load()) {
        *why = QStringLiteral("stopped");
        return false;
    }
    return true;
}

// The copies of this thread learn from and use these (see PrepareCopy with
// modes); null for none.
thread_local TNewFileModes *tNewFileModes = nullptr;

// Plain permission bits, which a new file may ask for when it is made; the
// others (set-user-ID, set-group-ID, sticky) are always set afterwards.
constexpr quint32 kPlainBits = 0777;

// Whether the mode of a new file made asking for `asked` must still be set:
// false when it is known to be the source's already.
bool ModeNeedsSetting(const TSourceFacts &source, int outFd, quint32 asked)
{
    TNewFileModes *modes = tNewFileModes;
    if (!modes || asked != source.mode)
        return true;
    if (modes->Keeps(asked))
        return false;
    if (modes->Loses(asked))
        return true;
    // Not known yet for these bits: the new file says what it got.
    struct stat st;
    if (::fstat(outFd, &st) != 0)
        return true;
    const quint32 got = st.st_mode & 07777;
    modes->Learn(asked, got);
    return got != asked;
}

bool SetModeAndTimes(const TSourceFacts &source, int outFd, QString *why, bool setMode = true)
{
    if (setMode && ::fchmod(outFd, source.mode) != 0) {
        // Disks of other systems keep no permission bits, and some of their
        // drivers refuse the chmod outright: the copy is good all the same.
        const int error = errno;
        if (!((error == EPERM || error == ENOSYS || error == EOPNOTSUPP)
              && IsForeignFileSystem(outFd))) {
            *why = SystemErrorText(error);
            return false;
        }
    }
    if (::futimens(outFd, source.times) != 0) {
        *why = SystemErrorText(errno);
        return false;
    }
    return true;
}

// Some FUSE drivers (fusefat) stamp a file with the current time when it is
// renamed, so on such disks the time is set once more on the copy in place:
// a copy that does not carry the source's time would be copied again by every
// run. The copy is complete by now, so this is done as well as the disk lets.
void StampAgain(const std::timespec (&times)[2], const TTargetPlace &place)
{
    ::utimensat(place.dirFd, place.Name().constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Set once linking by the descriptor itself has been refused: it needs a
// capability (CAP_DAC_READ_SEARCH) that a normal user's process lacks.
std::atomic<bool> gLinkByFdRefused{false};

// Gives the unnamed file `fd` the name `name` in the place's folder; 0 or the
// error number.
int LinkUnnamed(int fd, const TTargetPlace &place, const QByteArray &name)
{
    if (!gLinkByFdRefused.load(std::memory_order_relaxed)) {
        // Spares the walk through /proc where it is allowed.
        if (::linkat(fd, "", place.dirFd, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        gLinkByFdRefused.store(true, std::memory_order_relaxed);
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, place.dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Renames the complete, closed temporary `temp` over the target; the
// temporary is gone afterwards whatever happens.
bool RenameIntoPlace(const TTargetPlace &place, const QByteArray &temp, QString *why)
{
    if (::renameat(place.dirFd, temp.constData(), place.dirFd, place.Name().constData()) == 0)
        return true;
    *why = SystemErrorText(errno);
    ::unlinkat(place.dirFd, temp.constData(), 0);
    return false;
}

// Set once an unnamed file could not be given a name here at all (no
// /proc and no right to link by descriptor): later copies then go through a
// named temporary from the start instead of copying twice.
std::atomic<bool> gUnnamedUnlinkable{false};

// A copy of `source` complete in an unnamed file of the place's folder, or
// nothing (-1) when the file system has none (any reason: the named path
// finds its own) or the copy failed (`failed` then set, `why` says why).
// Closing the unnamed file throws it away: nothing to clean up on failure.
int CopyUnnamed(const TSourceFacts &source, const TTargetPlace &place,
                const std::atomic<bool> *stop, std::atomic<qint64> *written, bool *failed,
                QString *why)
{
    // Nobody can open a file without a name: it may have the source's
    // permission bits from the start, which may spare setting them later.
    const quint32 asked = tNewFileModes && (source.mode & ~kPlainBits) == 0 ? source.mode : 0600;
    const int outFd = ::openat(place.dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(asked));
    if (outFd < 0)
        return -1;
    FdCloser out(outFd);
    if (!CopyContents(source, out.Get(), stop, written, why)
        || !SetModeAndTimes(source, out.Get(), why, ModeNeedsSetting(source, out.Get(), asked))
        || !SourceUnchanged(source, why)) {
        *failed = true;
        return -1;
    }
    return out.Release();
}

// A copy of `source` complete under a temporary name in the place's folder,
// closed; false (and no temporary left) when it failed. `checkSource` is off
// for a source that cannot change (our own unnamed copy).
bool CopyNamed(const TSourceFacts &source, const TTargetPlace &place,
               const std::atomic<bool> *stop, std::atomic<qint64> *written, bool checkSource,
               QByteArray *temp, bool *foreign, QString *why)
{
    int outFd = -1;
    for (int attempt = 0; attempt < 16 && outFd < 0; ++attempt) {
        *temp = place.TempName();
        outFd = ::openat(place.dirFd, temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         0600);
        if (outFd < 0 && errno != EEXIST)
            break;
    }
    if (outFd < 0) {
        *why = SystemErrorText(errno);
        return false;
    }
    FdCloser out(outFd);
    if (!CopyContents(source, out.Get(), stop, written, why)
        || !SetModeAndTimes(source, out.Get(), why)
        || (checkSource && !SourceUnchanged(source, why))) {
        ::close(out.Release());
        ::unlinkat(place.dirFd, temp->constData(), 0);
        return false;
    }
    *foreign = IsForeignFileSystem(out.Get());
    if (::close(out.Release()) != 0) {
        *why = SystemErrorText(errno);
        ::unlinkat(place.dirFd, temp->constData(), 0);
        return false;
    }
    return true;
}

// Why a disk of another system cannot take the file `name` of `size` bytes
// in the open folder `dirFd`; empty when it can. The file system is looked
// up only for a name or a size that some such disk refuses.
QString ForeignDiskRefusal(int dirFd, const QString &name, qint64 size)
{
    if (NameNotAllowedReason(name, ffFat).isEmpty() && FileTooLargeReason(size, ffFat).isEmpty())
        return QString();
    const TFileSystemFamily family = FamilyOfFolderFd(dirFd);
    const QString why = NameNotAllowedReason(name, family);
    return why.isEmpty() ? FileTooLargeReason(size, family) : why;
}
} // namespace

namespace {
// The folder (with its "/", "./" for none) and the name of a path.
std::pair<QString, QString> FolderAndName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("./"), path};
    return {path.left(slash + 1), path.mid(slash + 1)};
}
} // namespace

bool CopyFileReplacing(const QString &source, const QString &target,
                       const std::atomic<bool> *stop, QString *error)
{
    const auto [sourceFolder, sourceName] = FolderAndName(source);
    const TOpenedFile opened = TFolderHandle(sourceFolder).Open(sourceName);
    const auto [targetFolder, targetName] = FolderAndName(target);
    const TFolderHandle folder(targetFolder);
    struct stat st;
    const bool missing = folder.IsOpen()
        && ::fstatat(folder.Descriptor(), NativePath(targetName).constData(), &st,
                     AT_SYMLINK_NOFOLLOW) != 0
        && errno == ENOENT;
    return CopyFileReplacing(opened, folder, targetName, missing, stop, error);
}

void SetCopyStepHook(TCopyStepHook hook, void *context)
{
    gCopyStepContext.store(context);
    gCopyStepHook.store(hook);
}

void UseUnnamedTemporaries(bool on)
{
    gUnnamedTemporaries.store(on);
}

bool CopyFileReplacing(const TOpenedFile &source, const TFolderHandle &folder,
                       const QString &name, bool targetMissing,
                       const std::atomic<bool> *stop, QString *error)
{
    TPreparedCopy copy = PrepareCopy(source, folder, name, targetMissing, stop);
    if (copy.IsReady())
        return copy.Commit(error);
    if (error)
        *error = copy.Error();
    return false;
}

void TNewFileModes::Learn(quint32 asked, quint32 got)
{
    if ((got & ~asked) != 0)
        return;
    FKept.fetch_or(got, std::memory_order_relaxed);
    FLost.fetch_or(asked & ~got, std::memory_order_relaxed);
}

TPreparedCopy PrepareCopy(const TOpenedFile &source, const TFolderHandle &folder,
                          const QString &name, bool targetMissing,
                          const std::atomic<bool> *stop, std::atomic<qint64> *written,
                          TNewFileModes *modes)
{
    TNewFileModes *const before = std::exchange(tNewFileModes, modes);
    TPreparedCopy copy = PrepareCopy(source, folder, name, targetMissing, stop, written);
    tNewFileModes = before;
    return copy;
}

TPreparedCopy PrepareCopy(const TOpenedFile &source, const TFolderHandle &folder,
                          const QString &name, bool targetMissing,
                          const std::atomic<bool> *stop, std::atomic<qint64> *written)
{
    TPreparedCopy copy;
    if (!source.IsOpen() || !source.FRegular) {
        copy.FError = source.IsOpen() ? QStringLiteral("not a regular file") : source.ErrorText();
        return copy;
    }
    if (!folder.IsOpen()) {
        copy.FError = SystemErrorText(folder.Error() ? folder.Error() : ENOENT);
        return copy;
    }
    // Before any byte is written, so that the disk is not filled for nothing
    // and the reason is not a misleading system text.
    if (QString why = ForeignDiskRefusal(folder.Descriptor(), name, source.FSize); !why.isEmpty()) {
        copy.FError = std::move(why);
        return copy;
    }
    const TSourceFacts facts{source.FFd, source.FSize, source.FMode,
                             {source.FTimes[0], source.FTimes[1]}, source.FChanged};
    TTargetPlace place;
    place.dirFd = folder.Descriptor();
    place.base = NativePath(name);
    copy.FDirFd = place.dirFd;
    copy.FName = place.base;
    copy.FTargetMissing = targetMissing;
    copy.FTimes[0] = facts.times[0];
    copy.FTimes[1] = facts.times[1];
    copy.FMode = facts.mode;
    copy.FSize = facts.size;
    bool failed = false;
    if (gUnnamedTemporaries.load(std::memory_order_relaxed)
        && !gUnnamedUnlinkable.load(std::memory_order_relaxed)) {
        copy.FFd = CopyUnnamed(facts, place, stop, written, &failed, &copy.FError);
        if (copy.FFd >= 0 || failed) {
            copy.FReady = copy.FFd >= 0;
            return copy;
        }
    }
    copy.FReady = CopyNamed(facts, place, stop, written, true, &copy.FTemp, &copy.FForeign,
                            &copy.FError);
    if (!copy.FReady)
        copy.FTemp.clear();
    return copy;
}

TPreparedCopy::~TPreparedCopy()
{
    Discard();
}

TPreparedCopy::TPreparedCopy(TPreparedCopy &&other) noexcept
{
    *this = std::move(other);
}

TPreparedCopy &TPreparedCopy::operator=(TPreparedCopy &&other) noexcept
{
    if (this != &other) {
        Discard();
        FDirFd = std::exchange(other.FDirFd, -1);
        FFd = std::exchange(other.FFd, -1);
        FName = std::move(other.FName);
        FTemp = std::move(other.FTemp);
        FError = std::move(other.FError);
        FTargetMissing = other.FTargetMissing;
        FForeign = other.FForeign;
        FReady = std::exchange(other.FReady, false);
        FTimes[0] = other.FTimes[0];
        FTimes[1] = other.FTimes[1];
        FMode = other.FMode;
        FSize = other.FSize;
    }
    return *this;
}

void TPreparedCopy::Discard()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));   // an unnamed file: gone with its descriptor
    if (!FTemp.isEmpty() && FDirFd >= 0)
        ::unlinkat(FDirFd, FTemp.constData(), 0);
    FTemp.clear();
    FReady = false;
}

bool TPreparedCopy::Commit(QString *error)
{
    if (!FReady) {
        if (error)
            *error = FError;
        return false;
    }
    FReady = false;
    QString why;
    if (CommitOrWhy(&why))
        return true;
    FError = why;
    if (error)
        *error = why;
    return false;
}

bool TPreparedCopy::CommitOrWhy(QString *why)
{
    TTargetPlace place;
    place.dirFd = FDirFd;
    place.base = FName;
    if (FFd < 0) {
        // Named and closed already: renamed over the target.
        const QByteArray temp = std::exchange(FTemp, QByteArray());
        if (!RenameIntoPlace(place, temp, why))
            return false;
        if (FForeign)
            StampAgain(FTimes, place);
        return true;
    }
    FdCloser out(std::exchange(FFd, -1));
    int linkError = FTargetMissing ? LinkUnnamed(out.Get(), place, place.Name()) : EEXIST;
    if (linkError == 0) {
        if (::close(out.Release()) != 0) {
            // The contents may not have made it to the disk: no target then.
            *why = SystemErrorText(errno);
            ::unlinkat(place.dirFd, place.Name().constData(), 0);
            return false;
        }
        return true;
    }
    // A target that is there (or came into being meanwhile) is replaced
    // through a temporary name: the finished file is named, then renamed
    // over it.
    QByteArray temp;
    for (int attempt = 0; attempt < 16 && linkError == EEXIST; ++attempt) {
        temp = place.TempName();
        linkError = LinkUnnamed(out.Get(), place, temp);
    }
    if (linkError == 0) {
        if (::close(out.Release()) != 0) {
            *why = SystemErrorText(errno);
            ::unlinkat(place.dirFd, temp.constData(), 0);
            return false;
        }
        return RenameIntoPlace(place, temp, why);
    }
    // The unnamed file cannot be named: its contents go into a named
    // temporary instead. Where that is so for every file (no /proc, no right
    // to link by descriptor), later copies take that way from the start.
    if (linkError == ENOENT || linkError == EPERM || linkError == EOPNOTSUPP)
        gUnnamedUnlinkable.store(true, std::memory_order_relaxed);
    const TSourceFacts ours{out.Get(), FSize, FMode, {FTimes[0], FTimes[1]}, {}};
    bool foreign = false;
    if (!CopyNamed(ours, place, nullptr, nullptr, false, &temp, &foreign, why))
        return false;
    if (!RenameIntoPlace(place, temp, why))
        return false;
    if (foreign)
        StampAgain(FTimes, place);
    return true;
}
