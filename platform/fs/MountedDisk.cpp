// MountedDisk: the file system a folder is on, from statfs, the mount table
// of /proc/self/mountinfo and, for block devices, the volume's boot sector.
#include "MountedDisk.h"
#include "FolderHandle.h"
#include "MountTable.h"
#include "PosixDetail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

using namespace FsDetail;

namespace {
// Magic numbers of statfs (linux/magic.h and the drivers).
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;    // the old ntfs driver
constexpr long kNtfs3Magic = 0x7366746e;   // ntfs3
constexpr long kFuseMagic = 0x65735546;

struct TMountLine {
    unsigned major = 0;
    unsigned minor = 0;
    QString mountPoint;
    QString type;
    QString source;
};

// The mount table with the texts MountedDisk works with.
QList<TMountLine> MountLines()
{
    QList<TMountLine> lines;
    for (const TMountEntry &entry : ReadMountTable()) {
        const QList<QByteArray> numbers = entry.device.split(':');
        if (numbers.size() != 2 || entry.source.isEmpty())
            continue;
        TMountLine line;
        line.major = numbers[0].toUInt();
        line.minor = numbers[1].toUInt();
        line.mountPoint = PathFromNative(entry.point.constData(), entry.point.size());
        line.type = entry.type;
        line.source = PathFromNative(entry.source.constData(), entry.source.size());
        lines.append(line);
    }
    return lines;
}

// The mount of `device` whose mount point holds `path` (the longest such
// mount point; bind mounts list a device more than once). When no mount of
// the device is listed (a btrfs subvolume has a device of its own), the mount
// whose point holds `path`.
std::optional<TMountLine> MountOf(dev_t device, const QString &path)
{
    std::optional<TMountLine> best;
    qsizetype bestScore = -1;
    for (const TMountLine &line : MountLines()) {
        const bool ofDevice = line.major == ::major(device) && line.minor == ::minor(device);
        const QString point = line.mountPoint.endsWith(u'/') ? line.mountPoint
                                                             : line.mountPoint + u'/';
        const bool holds = (path + u'/').startsWith(point);
        if (!ofDevice && !holds)
            continue;
        const qsizetype score = (ofDevice ? qsizetype(1) << 30 : 0) + (holds ? point.size() : 0);
        // A later line of the same score is a later mount, over the earlier one.
        if (score >= bestScore) {
            best = line;
            bestScore = score;
        }
    }
    return best;
}

quint32 Le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QString Hex(quint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString FatSerial(quint32 value)
{
    return Hex(value >> 16, 4) + u'-' + Hex(value & 0xFFFF, 4);
}

// Family and serial from the volume's boot sector, when the device can be read.
void SniffBootSector(const QString &device, TMountedDisk &disk)
{
    FdCloser fd(::open(NativePath(device).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    unsigned char sector[512];
    if (fd.Get() < 0 || ::pread(fd.Get(), sector, sizeof sector, 0) != qint64(sizeof sector)
        || sector[510] != 0x55 || sector[511] != 0xAA)
        return;
    const auto at = [&](int offset, const char *text) {
        return std::memcmp(sector + offset, text, std::strlen(text)) == 0;
    };
    if (at(3, "EXFAT   ")) {
        disk.family = ffExFat;
        disk.serial = FatSerial(Le32(sector + 100));
    } else if (at(3, "NTFS    ")) {
        disk.family = ffNtfs;
        disk.serial = Hex(quint64(Le32(sector + 72)) | quint64(Le32(sector + 76)) << 32, 16);
    } else if (at(82, "FAT32   ")) {
        disk.family = ffFat;
        disk.serial = FatSerial(Le32(sector + 67));
    } else if (at(54, "FAT16   ") || at(54, "FAT12   ")) {
        disk.family = ffFat;
        disk.serial = FatSerial(Le32(sector + 39));
    }
}

// The UUID under which udev lists the block device, when it does.
QString UuidFromDeviceLinks(const QString &device)
{
    const QString real = QFileInfo(device).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    const QDir links(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo &link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() == real)
            return link.fileName();
    }
    return QString();
}

TFileSystemFamily FamilyOfType(const QString &type)
{
    // FUSE mounts name their driver after a dot ("fuse.fusefat", "fuseblk.exfat").
    const QString driver = type.section(u'.', -1).toLower();
    if (driver.contains(u"exfat"))
        return ffExFat;
    if (driver.contains(u"ntfs"))
        return ffNtfs;
    if (driver.contains(u"fat") || driver == u"msdos")
        return ffFat;
    return ffOther;
}

std::optional<TMountedDisk> MountedDiskOfFd(int fd, const QString &path)
{
    struct stat st;
    struct statfs fs;
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0)
        return std::nullopt;
    const auto line = MountOf(st.st_dev, path);
    if (!line)
        return std::nullopt;
    TMountedDisk disk;
    disk.device = st.st_dev;
    disk.mountPoint = line->mountPoint;
    disk.type = line->type;
    disk.source = line->source;
    switch (static_cast<long>(fs.f_type)) {
    case kMsdosMagic: disk.family = ffFat; break;
    case kExfatMagic: disk.family = ffExFat; break;
    case kNtfsMagic:
    case kNtfs3Magic: disk.family = ffNtfs; break;
    default: disk.family = FamilyOfType(disk.type); break;
    }
    if (disk.source.startsWith(u"/dev/")) {
        // A FUSE driver of a block device ("fuseblk") often does not say which
        // one it is; the boot sector does, where we may read it.
        TMountedDisk sniffed;
        SniffBootSector(disk.source, sniffed);
        if (disk.family == ffOther && static_cast<long>(fs.f_type) == kFuseMagic)
            disk.family = sniffed.family;
        disk.serial = UuidFromDeviceLinks(disk.source);
        if (disk.serial.isEmpty())
            disk.serial = sniffed.serial;
    }
    return disk;
}

// The path of an open descriptor, as the system resolved it.
QString PathOfFd(int fd)
{
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? PathFromNative(target, n) : QString();
}
} // namespace

QString FamilyName(TFileSystemFamily family)
{
    switch (family) {
    case ffFat: return QStringLiteral("FAT");
    case ffExFat: return QStringLiteral("exFAT");
    case ffNtfs: return QStringLiteral("NTFS");
    case ffOther: break;
    }
    return QString();
}

QString TMountedDisk::IdentityKey() const
{
    if (!serial.isEmpty())
        return (family == ffOther ? type : FamilyName(family)) + u':' + serial;
    return type + u' ' + source + u' ' + mountPoint;
}

std::optional<TMountedDisk> MountedDiskOf(const TFolderHandle &folder)
{
    if (!folder.IsOpen())
        return std::nullopt;
    return MountedDiskOfFd(folder.Descriptor(), PathOfFd(folder.Descriptor()));
}

std::optional<TMountedDisk> MountedDiskOf(const QString &folder)
{
    return MountedDiskOf(TFolderHandle(folder));
}

TFileSystemFamily FsDetail::FamilyOfFolderFd(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return ffOther;
    switch (static_cast<long>(fs.f_type)) {
    case kMsdosMagic: return ffFat;
    case kExfatMagic: return ffExFat;
    case kNtfsMagic:
    case kNtfs3Magic: return ffNtfs;
    case kFuseMagic: break;
    default: return ffOther;
    }
    const auto disk = MountedDiskOfFd(fd, PathOfFd(fd));
    return disk ? disk->family : ffOther;
}

bool FsDetail::IsForeignFileSystem(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<long>(fs.f_type)) {
    case kMsdosMagic:
    case kExfatMagic:
    case kNtfsMagic:
    case kNtfs3Magic:
    case kFuseMagic:
        return true;
    default:
        return false;
    }
}
