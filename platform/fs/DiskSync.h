// DiskSync: writing a file system's pending changes to the disk, with a
// report of the writes that failed.
#pragma once

#include <sys/types.h>

class TFolderHandle;

// The file system of a folder, held open to write its pending changes to the
// disk. The system tells each holder of a file system of the write errors it
// met since that holder opened it (and only once), so it is opened before
// the first write it is to answer for; a descriptor opened later, or one that
// was already asked, would call failed writes a success.
class TFileSystemSync {
public:
    TFileSystemSync() = default;
    ~TFileSystemSync();
    TFileSystemSync(TFileSystemSync &&other) noexcept;
    TFileSystemSync &operator=(TFileSystemSync &&other) noexcept;
    TFileSystemSync(const TFileSystemSync &) = delete;
    TFileSystemSync &operator=(const TFileSystemSync &) = delete;

    // Takes the file system of the open `folder`. A folder that cannot be
    // read this way leaves it unopened: Sync then writes every file system
    // back, without a report of errors.
    explicit TFileSystemSync(const TFolderHandle &folder);
    bool IsOpen() const { return FFd >= 0; }
    // Device of the file system; 0 when not open.
    dev_t Device() const { return FDevice; }
    // Writes every pending change of the file system to the disk. 0 on
    // success, else the errno, also for a write the system made by itself
    // since the opening (or the last Sync) that failed. A FUSE driver that
    // opens its disk by itself (fusefat) leaves what it wrote in the disk
    // device's cache, out of reach of the file system's own sync: there every
    // file system is written back as well (whose errors the system does not
    // report).
    int Sync() const;

private:
    int FFd = -1;
    dev_t FDevice = 0;
    bool FSyncEverything = false;
};
