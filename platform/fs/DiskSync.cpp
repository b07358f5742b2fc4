// DiskSync: writing a file system's pending changes to the disk.
#include "DiskSync.h"
#include "FolderHandle.h"
#include "MountedDisk.h"
#include "PosixDetail.h"

#include <cerrno>
#include <sys/statfs.h>
#include <utility>

using namespace FsDetail;

TFileSystemSync::TFileSystemSync(const TFolderHandle &folder)
{
    if (!folder.IsOpen())
        return;
    // syncfs wants a descriptor that is more than a path.
    FdCloser fd(OpenFolderForReading(folder.Descriptor()));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
        return;
    FDevice = st.st_dev;
    // A FUSE driver of a block device ("fuseblk") is synced with its device
    // by the kernel; any other FUSE driver is not.
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fs;
    if (::fstatfs(fd.Get(), &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic) {
        const auto disk = MountedDiskOf(folder);
        FSyncEverything = !disk || disk->type != u"fuseblk";
    }
    FFd = fd.Release();
}

TFileSystemSync::~TFileSystemSync()
{
    if (FFd >= 0)
        ::close(FFd);
}

TFileSystemSync::TFileSystemSync(TFileSystemSync &&other) noexcept
    : FFd(std::exchange(other.FFd, -1))
    , FDevice(std::exchange(other.FDevice, 0))
    , FSyncEverything(std::exchange(other.FSyncEverything, false))
{
}

TFileSystemSync &TFileSystemSync::operator=(TFileSystemSync &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
        FDevice = std::exchange(other.FDevice, 0);
        FSyncEverything = std::exchange(other.FSyncEverything, false);
    }
    return *this;
}

int TFileSystemSync::Sync() const
{
    if (FFd < 0) {
        // A folder we may not read: write back every file system instead.
        ::sync();
        return 0;
    }
    const int error = ::syncfs(FFd) == 0 ? 0 : errno;
    if (FSyncEverything)
        ::sync();
    return error;
}
