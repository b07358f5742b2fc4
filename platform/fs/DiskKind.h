// DiskKind: what kind of disk a folder is on, as far as it matters for how
// many copies may be made on it at once.
#pragma once

#include <QString>
#include <sys/types.h>

class TFolderHandle;

enum TDiskKind {
    dkLocal,      // a local disk that does not seek (flash), or one that cannot be told
    dkNetwork,    // a network file system: every operation waits for a round trip
    dkRotating,   // a local disk that seeks: copies side by side make it slower
    dkMemory,     // a file system in memory (tmpfs): a copy there is all processor work
};

// The kind of disk the open `folder` is on; dkLocal when it cannot be told
// (or the folder is not open). Looks at the file system's type and, for a
// block device, whether it seeks (see BlockDeviceSeeks).
TDiskKind DiskKindOf(const TFolderHandle &folder);

// Whether the block device `device` is a disk that seeks, as the system's
// device tree under `sysfs` describes it (the real one by default; tests
// give a tree of their own). The flag a disk reports is taken as it is,
// except where it says nothing about the medium:
// - a virtual machine's paravirtual disk (virtio) reports itself rotational
//   whatever the host keeps it on, so it counts as one that does not seek;
// - a loop device is the disk of its backing file;
// - a device mapped over others (LVM, dm-crypt) seeks when one of them does.
// A partition is its disk's. False when it cannot be told.
bool BlockDeviceSeeks(dev_t device, const QString &sysfs = QStringLiteral("/sys"));
