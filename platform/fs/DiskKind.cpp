// DiskKind: the kind of disk a folder is on.
#include "DiskKind.h"
#include "FolderHandle.h"
#include "MountedDisk.h"
#include "PosixDetail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

using namespace FsDetail;

namespace {
// Magic numbers of network file systems (linux/magic.h and the file systems'
// own sources).
constexpr unsigned long kNetworkMagics[] = {
    0x6969,       // NFS
    0x517B,       // SMB
    0xFE534D42,   // SMB2
    0xFF534D42,   // CIFS
    0x01021997,   // 9P
    0x00C36400,   // Ceph
    0x5346414F,   // AFS
    0x6B414653,   // kAFS
    0x73757245,   // Coda
    0x013111A8,   // IBRIX
    0x47504653,   // GPFS
    0x0BD00BD0,   // Lustre
};
constexpr unsigned long kFuseMagic = 0x65735546;

// FUSE drivers that reach their files over a network; the others (disks of
// other systems, archives) are local.
bool IsNetworkFuse(const QString &type)
{
    static const char *const kNetworkDrivers[] = {"sshfs", "rclone", "s3fs", "gcsfuse",
                                                  "curlftpfs", "davfs", "gvfsd-fuse", "smbnetfs",
                                                  "glusterfs", "goofys", "cephfs"};
    const QString driver = type.startsWith(u"fuse.") ? type.mid(5) : type;
    for (const char *name : kNetworkDrivers) {
        if (driver == QLatin1StringView(name))
            return true;
    }
    return false;
}

QByteArray ReadSmall(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
}

// Stacked devices (a loop over a loop, mappings over mappings) end somewhere;
// a loop of links in a broken tree must not hang the run.
constexpr int kMaxDepth = 8;

bool SeeksAt(dev_t device, const QString &sysfs, int depth);

// Whether the device whose folder in the device tree is `real` seeks.
bool FolderSeeks(const QString &real, const QString &sysfs, int depth)
{
    // A partition has no queue of its own: its disk is the folder above.
    const QString disk = QFileInfo::exists(real + QStringLiteral("/partition"))
        ? QFileInfo(real).path() : real;
    // A loop device: where its backing file lies decides.
    const QByteArray backing = ReadSmall(disk + QStringLiteral("/loop/backing_file"));
    if (!backing.isEmpty()) {
        struct stat st;
        if (::stat(backing.constData(), &st) == 0)
            return SeeksAt(st.st_dev, sysfs, depth + 1);
    }
    // A mapping over other devices seeks when one of them does.
    const QStringList slaves = QDir(disk + QStringLiteral("/slaves"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!slaves.isEmpty()) {
        for (const QString &slave : slaves) {
            const QString under = QFileInfo(disk + QStringLiteral("/slaves/") + slave).canonicalFilePath();
            if (!under.isEmpty() && FolderSeeks(under, sysfs, depth + 1))
                return true;
        }
        return false;
    }
    if (ReadSmall(disk + QStringLiteral("/queue/rotational")) != "1")
        return false;
    // A paravirtual disk says "rotational" by default, knowing nothing of
    // the medium behind it.
    return !disk.contains(QStringLiteral("/virtio"));
}

bool SeeksAt(dev_t device, const QString &sysfs, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const QString block = QStringLiteral("%1/dev/block/%2:%3")
                              .arg(sysfs)
                              .arg(major(device))
                              .arg(minor(device));
    const QString real = QFileInfo(block).canonicalFilePath();
    return !real.isEmpty() && FolderSeeks(real, sysfs, depth);
}
} // namespace

bool BlockDeviceSeeks(dev_t device, const QString &sysfs)
{
    return SeeksAt(device, sysfs, 0);
}

TDiskKind DiskKindOf(const TFolderHandle &folder)
{
    if (!folder.IsOpen())
        return dkLocal;
    struct statfs fs;
    if (::fstatfs(folder.Descriptor(), &fs) != 0)
        return dkLocal;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    for (const unsigned long magic : kNetworkMagics) {
        if (type == magic)
            return dkNetwork;
    }
    if (type == TMPFS_MAGIC || type == RAMFS_MAGIC)
        return dkMemory;
    if (type == kFuseMagic) {
        const auto disk = MountedDiskOf(folder);
        return disk && IsNetworkFuse(disk->type) ? dkNetwork : dkLocal;
    }
    struct stat st;
    if (::fstat(folder.Descriptor(), &st) != 0 || major(st.st_dev) == 0)
        return dkLocal;   // no block device behind it (overlays, btrfs volumes)
    return BlockDeviceSeeks(st.st_dev) ? dkRotating : dkLocal;
}
