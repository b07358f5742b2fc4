// PosixDetail: what the files of the file layer share among themselves
// (descriptor ownership, names in the system's form, the common opens).
// Not for use outside platform/fs.
#pragma once

#include "FileFacts.h"
#include "Listing.h"
#include "MountedDisk.h"
#include "NativePath.h"

#include <QList>
#include <QString>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace FsDetail {

// Every open for reading: a named pipe or device in a tree must not hold the
// run waiting for a writer (regular files read the same either way).
constexpr int kReadOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// Closes the descriptor it holds when it goes out of scope.
class FdCloser {
public:
    explicit FdCloser(int fd) : FFd(fd) {}
    ~FdCloser() { if (FFd >= 0) ::close(FFd); }
    int Release() { const int fd = FFd; FFd = -1; return fd; }
    int Get() const { return FFd; }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
private:
    int FFd;
};

// A file name in the system's form for one call, without a heap allocation
// for the usual short ASCII name (a run converts two or three names per file).
class TNativeName {
public:
    explicit TNativeName(const QString &name)
    {
        const qsizetype n = name.size();
        if (n < qsizetype(sizeof FBuffer)) {
            const char16_t *chars = reinterpret_cast<const char16_t *>(name.constData());
            qsizetype i = 0;
            for (; i < n && chars[i] < 0x80; ++i)
                FBuffer[i] = char(chars[i]);
            if (i == n) {
                FBuffer[n] = 0;
                FData = FBuffer;
                return;
            }
        }
        FLong = NativePath(name);
        FData = FLong.constData();
    }
    TNativeName(const TNativeName &) = delete;
    TNativeName &operator=(const TNativeName &) = delete;
    const char *constData() const { return FData; }

private:
    char FBuffer[256];
    QByteArray FLong;
    const char *FData = nullptr;
};

// Opens the folder `name` relative to `dirFd` (AT_FDCWD: `name` is a path)
// for lookups through it only. O_PATH needs no read right on the folder
// itself, just like the lookups through it that path calls make.
// `extraFlags` adds O_NOFOLLOW where a link must not be taken. Returns the
// descriptor, or -1 with errno set.
inline int OpenFolderAt(int dirFd, const char *name, int extraFlags = 0)
{
    return ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extraFlags);
}

// Opens the folder held as `folderFd` again for reading its items (listing
// and syncfs need more than a path descriptor). The descriptor, or -1 with
// errno set.
inline int OpenFolderForReading(int folderFd)
{
    return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Identity of an open descriptor; nullopt when it cannot be examined.
inline std::optional<TFileId> IdOfFd(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}

// Lists the open folder `dir` (closed here) by mask, as ListFolder does.
QList<TFoundItem> ListOpenFolder(DIR *dir, const QString &mask, bool withAttributes);

// The file's local modification time in DOS date-time form; nullopt when it
// does not fit the form (years 1980..2107) or cannot be converted.
std::optional<quint32> DosDateTimeOfStat(const struct stat &st);

// The family of the file system the open folder `fd` lies on; ffOther when
// it cannot be told. Reads the mount table only for FUSE mounts.
TFileSystemFamily FamilyOfFolderFd(int fd);

// Whether the file system of `fd` is a disk of another system (FAT, exFAT,
// NTFS) or a FUSE driver: one that may keep no permission bits or owners (a
// refused chmod there says nothing about the copy) and may set a file's time
// itself when the file is closed. False when it cannot be told.
bool IsForeignFileSystem(int fd);

} // namespace FsDetail
