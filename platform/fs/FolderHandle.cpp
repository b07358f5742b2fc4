// FolderHandle: a folder held open, and files opened for reading through it.
#include "FolderHandle.h"
#include "PosixDetail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <utility>

using namespace FsDetail;

namespace {
// Whether a name absent from a listing of the folder open for reading as
// `fd` is absent in every letter case. Only file systems known to tell case
// apart count, and only when the folder itself does not fold case (ext4 and
// tmpfs can fold per folder).
bool NamesAreExact(int fd)
{
    // Any failure to ask, or a file system type not named here, gives false, the cautious answer
    // that makes callers still look names up.
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC && type != BTRFS_SUPER_MAGIC)
        return false;
    long flags = 0;
    // When the flags cannot be read, only btrfs answering ENOTTY counts as exact; ext4 or tmpfs
    // failing the call leave case folding unknown.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return type == BTRFS_SUPER_MAGIC && errno == ENOTTY;   // btrfs never folds
    constexpr long kCaseFold = 0x40000000;   // FS_CASEFOLD_FL, missing from older headers
    return (flags & kCaseFold) == 0;
}

// A cheap hash of a name (FNV-1a over its UTF-16 units), for the table of
// listed names: strong enough for names of one folder.
size_t NameHash(QStringView name)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : name) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    // The final shift-and-xor folds high bits into the low ones, which are the only bits the
    // table's mask keeps.
    return size_t(hash ^ (hash >> 29));
}

bool MissingAt(int dirFd, const char *path)
{
    struct stat st;
    // Links are followed, so a folder, or a link to one, counts as missing for a file lookup.
    if (::fstatat(dirFd, path, &st, 0) == 0)
        return S_ISDIR(st.st_mode);
    // Any other failure, such as EACCES, counts as present.
    return errno == ENOENT || errno == ENOTDIR;
}
} // namespace

TOpenedFile::~TOpenedFile()
{
    Close();
}

TOpenedFile::TOpenedFile(TOpenedFile &&other) noexcept
{
    *this = std::move(other);
}

TOpenedFile &TOpenedFile::operator=(TOpenedFile &&other) noexcept
{
    // Close first releases this file's own descriptor. The source's fd becomes -1, so its
    // destructor leaves the moved descriptor alone.
    if (this != &other) {
        Close();
        FFd = std::exchange(other.FFd, -1);
        FRegular = other.FRegular;
        FSize = other.FSize;
        FMode = other.FMode;
        FTimes[0] = other.FTimes[0];
        FTimes[1] = other.FTimes[1];
        FChanged = other.FChanged;
        FError = other.FError;
        FFacts = other.FFacts;
    }
    return *this;
}

QString TOpenedFile::ErrorText() const
{
    if (IsOpen())
        return QString();
    // A file with no recorded errno, such as one closed after opening, reports the text for
    // ENOENT.
    return SystemErrorText(FError ? FError : ENOENT);
}

void TOpenedFile::Close()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
}

QString TFolderHandle::WithSlash(const QString &folder)
{
    // "/a" gives "/a/", and "/a/" stays as it is. An empty folder stays empty, so it still reads
    // as no folder.
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

TFolderHandle TFolderHandle::Adopting(const QString &folder, int fd)
{
    TFolderHandle handle;
    handle.FFolder = WithSlash(folder);
    handle.FFd = fd;
    return handle;
}

TFolderHandle TFolderHandle::NotOpened(const QString &folder, int error, bool missing)
{
    TFolderHandle handle;
    handle.FFolder = WithSlash(folder);
    handle.FError = error;
    handle.FWasMissing = missing;
    return handle;
}

TFolderHandle::TFolderHandle(TFolderHandle &&other) noexcept
{
    *this = std::move(other);
}

TFolderHandle &TFolderHandle::operator=(TFolderHandle &&other) noexcept
{
    if (this != &other) {
        Release();
        FFolder = std::move(other.FFolder);
        FFd = std::exchange(other.FFd, -1);
        FError = other.FError;
        FWasMissing = other.FWasMissing;
        // The source's listed flag is cleared along with its moved-out tables, so its IsMissing
        // falls back to asking the file system.
        FNamesListed = std::exchange(other.FNamesListed, false);
        FListed = std::move(other.FListed);
        FFileSlots = std::move(other.FFileSlots);
    }
    return *this;
}

void TFolderHandle::Release()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
}

TFolderHandle::TFolderHandle(const QString &folder)
    : FFolder(WithSlash(folder))
{
    if (!folder.isEmpty()) {
        FFd = OpenFolderAt(AT_FDCWD, NativePath(FFolder).constData());
        FError = FFd < 0 ? errno : 0;
        // errno is read at once after the open; ENOTDIR counts as missing, since a file on the
        // path means no folder is there.
        FWasMissing = FFd < 0 && (errno == ENOENT || errno == ENOTDIR);
    } else {
        FError = ENOENT;
        FWasMissing = true;
    }
}

TFolderHandle::TFolderHandle(const TFolderHandle &parent, const QString &name)
    : FFolder(parent.FFolder + name + u'/')
{
    // Nothing is opened under an unopened parent; its error and missing flag are inherited, so
    // lookups answer as the parent's would.
    if (parent.FFd < 0) {
        FError = parent.FError;
        FWasMissing = parent.FWasMissing;
        return;
    }
    FFd = OpenFolderAt(parent.FFd, NativePath(name).constData());
    FError = FFd < 0 ? errno : 0;
    FWasMissing = FFd < 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::optional<TFileId> TFolderHandle::Id() const
{
    struct stat st;
    if (FFd < 0 || ::fstat(FFd, &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}

std::optional<QList<TFoundItem>> TFolderHandle::List(const QString &mask, bool withAttributes,
                                                     int *error) const
{
    if (FFd < 0) {
        if (error)
            *error = FError;
        return std::nullopt;
    }
    // A separate reading descriptor is opened from FFd. fdopendir owns it on success, so it is
    // closed here only when fdopendir fails.
    const int fd = OpenFolderForReading(FFd);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int why = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = why;
        return std::nullopt;
    }
    return ListOpenFolder(dir, mask, withAttributes);
}

std::optional<TFolderNames> TFolderHandle::ListAllNames(int *error, bool tellExact) const
{
    const int fd = FFd >= 0 ? OpenFolderForReading(FFd) : -1;
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int why = FFd < 0 ? FError : errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = why;
        return std::nullopt;
    }
    TFolderNames found;
    // The case test uses the reading descriptor, which stays valid until closedir.
    found.exact = tellExact && NamesAreExact(fd);
    std::vector<size_t> ends;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared before each call
        // to tell the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const char *raw = entry->d_name;
        if ((raw[0] == '.' && raw[1] == 0) || (raw[0] == '.' && raw[1] == '.' && raw[2] == 0))
            continue;
        // Each name is appended with a NUL after it, and ends records where it stops. The views
        // are built only after the loop, since growing FBytes may move its block. For example,
        // "ab" and "c" give a b \0 c \0, with ends 2 and 4.
        found.FBytes.insert(found.FBytes.end(), raw, raw + std::strlen(raw));
        ends.push_back(found.FBytes.size());
        found.FBytes.push_back('\0');
    }
    // A listing broken off part way would make the names after the break
    // look missing.
    const int why = errno;
    ::closedir(dir);
    if (why != 0) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    found.FSorted.reserve(ends.size());
    size_t start = 0;
    for (const size_t end : ends) {
        found.FSorted.emplace_back(found.FBytes.data() + start, end - start);
        start = end + 1;
    }
    // Sorted byte-wise, which the binary searches of Contains and IndexOf rely on.
    std::sort(found.FSorted.begin(), found.FSorted.end());
    return found;
}

bool TFolderHandle::TellsCaseApart() const
{
    // The folder's flags are read through a descriptor opened for reading.
    const int fd = FFd >= 0 ? OpenFolderForReading(FFd) : -1;
    if (fd < 0)
        return false;
    const bool exact = NamesAreExact(fd);
    ::close(fd);
    return exact;
}

bool TFolderHandle::LooksUpSlowly() const
{
    struct statfs fs;
    if (FFd < 0 || ::fstatfs(FFd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:   // cifs
    case 0xFE534D42UL:   // smb2/smb3
    case FUSE_SUPER_MAGIC:   // sshfs and other FUSE drivers
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case V9FS_MAGIC:
    case 0x00C36400UL:   // ceph
        return true;
    default:
        return false;
    }
}

bool TFolderNames::Contains(const QString &name) const
{
    const TNativeName native(name);
    // The search uses the name's system form, so a name differing only in letter case is not
    // found.
    return std::binary_search(FSorted.begin(), FSorted.end(), std::string_view(native.constData()));
}

std::optional<size_t> TFolderNames::IndexOf(const QString &name) const
{
    const TNativeName native(name);
    const std::string_view wanted(native.constData());
    const auto found = std::lower_bound(FSorted.begin(), FSorted.end(), wanted);
    // lower_bound finds where the name would stand; the equality test rejects a neighbour. The
    // index is a position in sorted order.
    if (found == FSorted.end() || *found != wanted)
        return std::nullopt;
    return size_t(found - FSorted.begin());
}

int TFolderHandle::DeleteFile(const QString &name) const
{
    if (FFd < 0)
        return FError ? FError : ENOENT;
    const QByteArray native = NativePath(name);
    struct stat st;
    // AT_SYMLINK_NOFOLLOW examines the link itself, so a link to a folder is unlinked, while a
    // real folder returns EISDIR untouched.
    if (::fstatat(FFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return ::unlinkat(FFd, native.constData(), 0) == 0 ? 0 : errno;
}

TOpenedFile TFolderHandle::Open(const QString &name) const
{
    TOpenedFile file;
    if (FFd < 0) {
        // Through an unopened missing folder every file is ENOENT; otherwise the folder's own
        // error is given.
        file.FError = FWasMissing ? ENOENT : FError;
        return file;
    }
    const TNativeName native(name);
    struct stat st;
    FdCloser fd(::openat(FFd, native.constData(), kReadOpenFlags));
    // The facts come from fstat of the open descriptor, so size and times describe the very file
    // that will be read, even if the name is replaced meanwhile.
    if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            file.FFacts.openedSize = static_cast<qint64>(st.st_size);
        file.FFacts.dosTime = DosDateTimeOfStat(st);
        file.FRegular = S_ISREG(st.st_mode);
        file.FSize = static_cast<qint64>(st.st_size);
        file.FMode = st.st_mode & 07777;
        file.FTimes[0] = st.st_atim;
        file.FTimes[1] = st.st_mtim;
        file.FChanged = st.st_ctim;
        // Release hands the descriptor to the file; on every failure path FdCloser closes it
        // instead.
        file.FFd = fd.Release();
    } else {
        file.FError = errno;
        // When the open failed for a reason other than absence, such as no access, a stat by name
        // may still supply the time.
        if (fd.Get() < 0 && errno != ENOENT && errno != ENOTDIR
            && ::fstatat(FFd, native.constData(), &st, 0) == 0)
            file.FFacts.dosTime = DosDateTimeOfStat(st);
    }
    return file;
}

TFolderHandle::~TFolderHandle()
{
    Release();
}

bool TFolderHandle::IsMissing(const QString &name) const
{
    // Unopened: a missing folder makes every name missing, and an unreadable one makes none
    // missing.
    if (FFd < 0)
        return FWasMissing;
    if (FNamesListed) {
        if (FFileSlots.empty())
            return true;
        const size_t mask = FFileSlots.size() - 1;
        // Linear probing with wrap-around until a free slot proves absence or the name matches.
        // The table is at most half full, so a free slot is always reached.
        for (size_t slot = NameHash(name) & mask;; slot = (slot + 1) & mask) {
            const qint32 at = FFileSlots[slot];
            if (at < 0)
                return true;
            // An exact comparison, letter case included. Folders never enter the table, so they
            // count as missing, as in MissingAt.
            if (FListed[at].name == name)
                return false;
        }
    }
    return MissingAt(FFd, TNativeName(name).constData());
}

void TFolderHandle::ListNames()
{
    const auto items = List(QStringLiteral("*.*"), false);
    // When the listing fails, FNamesListed stays false and IsMissing keeps asking per name.
    if (items)
        UseNames(*items);
}

void TFolderHandle::UseNames(const QList<TFoundItem> &items)
{
    FListed = items;
    FFileSlots.clear();
    FNamesListed = true;
    if (items.isEmpty())
        return;
    // At most half full, so that a miss ends soon.
    size_t size = 4;
    // The size is a power of two, so the mask replaces a modulo. With 5 items the size goes 4,
    // then 8, then 16, the first that is at least 10.
    while (size < size_t(items.size()) * 2)
        size *= 2;
    FFileSlots.assign(size, -1);
    const size_t mask = size - 1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].isFolder)
            continue;
        size_t slot = NameHash(items[i].name) & mask;
        // A taken slot moves the item to the next one, wrapping at the end, as IsMissing's search
        // expects.
        while (FFileSlots[slot] >= 0)
            slot = (slot + 1) & mask;
        FFileSlots[slot] = qint32(i);
    }
}

TFileFacts TFolderHandle::StatFactsOf(const QString &name) const
{
    return StatFactsOfNative(TNativeName(name).constData());
}

TFileFacts TFolderHandle::StatFactsOfNative(const char *name) const
{
    TFileFacts facts;
    struct stat st;
    // Links are followed; a missing or unexaminable item leaves both facts unset, and a folder
    // gets a time but no size.
    if (FFd < 0 || ::fstatat(FFd, name, &st, 0) != 0)
        return facts;
    if (!S_ISDIR(st.st_mode))
        facts.openedSize = static_cast<qint64>(st.st_size);
    facts.dosTime = DosDateTimeOfStat(st);
    return facts;
}
