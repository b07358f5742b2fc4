// MountedDisk: which file system a folder is on: its family (FAT, exFAT,
// NTFS or another) and what names the disk across mounts, so that a disk
// that is not plugged in is not mistaken for an empty folder.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

class TFolderHandle;

// Families of file systems whose rules for names, sizes, permissions and
// times differ from a Linux file system's.
enum TFileSystemFamily { ffOther, ffFat, ffExFat, ffNtfs };

// The family's usual name, for reasons shown to the user ("FAT", "exFAT",
// "NTFS"); empty for ffOther.
QString FamilyName(TFileSystemFamily family);

struct TMountedDisk {
    TFileSystemFamily family = ffOther;
    dev_t device = 0;      // as stat shows it; a FUSE mount gets a new one each time
    QString mountPoint;    // where it is mounted, as /proc/self/mountinfo shows it
    QString type;          // "ext4", "vfat", "fuse.fusefat", "fuseblk"...
    QString source;        // "/dev/sdb1", "tmpfs", "fusefat"...
    QString serial;        // the volume's serial or UUID when it could be read, else empty

    // A text that names this disk and stays the same when it is mounted
    // again (also through another driver): family and serial when the serial
    // is known, otherwise type, source and mount point. Never empty.
    QString IdentityKey() const;
};

// The file system the folder lies on. nullopt when the folder cannot be
// examined (missing, no access) or no mount of its device is listed.
std::optional<TMountedDisk> MountedDiskOf(const QString &folder);
// The same for an open folder; nullopt also when it is not open.
std::optional<TMountedDisk> MountedDiskOf(const TFolderHandle &folder);
