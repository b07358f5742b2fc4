// DiskSync: writing a file system's pending changes to the disk.
#include "DiskSync.h"
#include "FolderHandle.h"
#include "PosixDetail.h"

#include <cerrno>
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
{
}

TFileSystemSync &TFileSystemSync::operator=(TFileSystemSync &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
        FDevice = std::exchange(other.FDevice, 0);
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
    return ::syncfs(FFd) == 0 ? 0 : errno;
}
