// DiskKind: what kind of disk a folder is on, as far as it matters for how
// many copies may be made on it at once.
#pragma once

class TFolderHandle;

enum TDiskKind {
    dkLocal,      // a local disk that does not seek (memory, flash), or one that cannot be told
    dkNetwork,    // a network file system: every operation waits for a round trip
    dkRotating,   // a local disk that seeks: copies side by side make it slower
};

// The kind of disk the open `folder` is on; dkLocal when it cannot be told
// (or the folder is not open). Looks at the file system's type and, for a
// block device, whether the system calls it rotational.
TDiskKind DiskKindOf(const TFolderHandle &folder);
