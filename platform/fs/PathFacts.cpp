// PathFacts: facts of a file named by its whole path.
#include "PathFacts.h"
#include "PosixDetail.h"

#include <cerrno>

using namespace FsDetail;

std::optional<qint64> FileSizeOfPath(const QString &path)
{
    // The non-blocking read flags keep a named pipe from stalling the open; the size comes from
    // the opened descriptor, and a folder yields nullopt.
    FdCloser fd(::open(NativePath(path).constData(), kReadOpenFlags));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return static_cast<qint64>(st.st_size);
}

std::optional<quint32> DosDateTimeOfFile(const QString &path)
{
    struct stat st;
    if (::stat(NativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return DosDateTimeOfStat(st);
}

TFileFacts FileFactsOf(const QString &path)
{
    // AT_FDCWD makes a relative path resolve against the current directory.
    return FactsAt(AT_FDCWD, NativePath(path).constData());
}

bool FileExists(const QString &path)
{
    struct stat st;
    return ::stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileIsMissing(const QString &path)
{
    struct stat st;
    // A folder at the path counts as missing, since only files are asked about.
    if (::stat(NativePath(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

bool DeleteFileAt(const QString &path)
{
    struct stat st;
    const QByteArray native = NativePath(path);
    // lstat looks at a link itself, so a link, even to a folder, is unlinked and its target kept.
    if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native.constData()) == 0;
}
