// DiskKind: the kind of disk a folder is on.
#include "DiskKind.h"
#include "FolderHandle.h"
#include "MountedDisk.h"
#include "PosixDetail.h"

#include <QFile>
#include <QFileInfo>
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

// Whether the block device `device` (or the whole disk of a partition) says
// it is rotational.
bool IsRotational(dev_t device)
{
    const QString block = QStringLiteral("/sys/dev/block/%1:%2")
                              .arg(major(device))
                              .arg(minor(device));
    const QString real = QFileInfo(block).canonicalFilePath();
    if (real.isEmpty())
        return false;
    // A partition has no queue of its own: its disk is the folder above.
    for (const QString &queue : {real + QStringLiteral("/queue/rotational"),
                                 real + QStringLiteral("/../queue/rotational")}) {
        QFile file(queue);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}
} // namespace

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
    if (type == kFuseMagic) {
        const auto disk = MountedDiskOf(folder);
        return disk && IsNetworkFuse(disk->type) ? dkNetwork : dkLocal;
    }
    struct stat st;
    if (::fstat(folder.Descriptor(), &st) != 0 || major(st.st_dev) == 0)
        return dkLocal;   // no block device behind it (tmpfs, overlays)
    return IsRotational(st.st_dev) ? dkRotating : dkLocal;
}
