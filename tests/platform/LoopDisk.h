// LoopDisk: a real FAT32, exFAT or NTFS file system for tests, made in an
// image file, attached to a loop device and mounted through its FUSE driver
// (fusefat, exfat-fuse, ntfs-3g). Needs root; says why when it cannot be
// made. Always unmounted and detached again when it goes out of scope, also
// when the test failed half way.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

class LoopDisk {
public:
    // kind: "fat", "exfat" or "ntfs".
    explicit LoopDisk(const QString &kind) : FKind(kind)
    {
        if (::geteuid() != 0) {
            FWhy = QStringLiteral("mounting a disk needs root");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            FWhy = QStringLiteral("no /dev/fuse here");
            return;
        }
        const QString image = FDir.filePath(QStringLiteral("disk.img"));
        FMountPoint = FDir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(FMountPoint);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20)) {
            FWhy = QStringLiteral("no room for a disk image");
            return;
        }
        file.close();
        if (!MakeFileSystem(image))
            return;
        QString device;
        if (!Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                 &device)) {
            FWhy = QStringLiteral("no loop device can be attached here");
            return;
        }
        FDevice = device.trimmed();
        Mount();
    }
    ~LoopDisk()
    {
        Unmount();
        if (!FDevice.isEmpty())
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), FDevice});
    }
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    bool IsMounted() const { return FMounted; }
    // Why the disk could not be made or mounted; empty when it is mounted.
    const QString &Why() const { return FWhy; }
    // The mount point, with a trailing "/".
    QString Path(const QString &relative = QString()) const
    {
        return FMountPoint + u'/' + relative;
    }
    // The image file that holds the disk.
    QString ImagePath() const { return FDir.filePath(QStringLiteral("disk.img")); }
    // A folder beside the disk on the system's own file system, for sources.
    QString Scratch() const { return FDir.path() + u'/'; }

    void Unmount()
    {
        if (!FMounted)
            return;
        // A FUSE driver may still be busy with the last close; a lazy unmount
        // never leaves the test hanging.
        if (::umount(QFile::encodeName(FMountPoint).constData()) != 0)
            ::umount2(QFile::encodeName(FMountPoint).constData(), MNT_DETACH);
        FMounted = false;
    }
    bool Mount()
    {
        if (FDevice.isEmpty() || FMounted)
            return FMounted;
        const QString tool = FKind == u"fat"     ? QStringLiteral("fusefat")
                           : FKind == u"exfat" ? QStringLiteral("mount.exfat-fuse")
                                               : QStringLiteral("ntfs-3g");
        QStringList args;
        if (FKind == u"fat")
            args << QStringLiteral("-o") << QStringLiteral("rw+");
        args << FDevice << FMountPoint;
        // fusefat stores times as UTC but reads them back in the zone it runs
        // in; only in UTC do the two agree and a file's time survive.
        if (!Run(tool, args, nullptr, FKind == u"fat")) {
            FWhy = tool + QStringLiteral(" cannot mount the disk here");
            return false;
        }
        FMounted = true;
        FWhy.clear();
        return true;
    }

private:
    bool MakeFileSystem(const QString &image)
    {
        const QString tool = FKind == u"fat"     ? QStringLiteral("mkfs.vfat")
                           : FKind == u"exfat" ? QStringLiteral("mkfs.exfat")
                                               : QStringLiteral("mkntfs");
        QStringList args;
        if (FKind == u"fat")
            args << QStringLiteral("-F") << QStringLiteral("32");
        else if (FKind == u"ntfs")
            args << QStringLiteral("-F") << QStringLiteral("-q");
        args << image;
        if (!Run(tool, args)) {
            FWhy = tool + QStringLiteral(" is not installed or failed (scripts/deps.sh)");
            return false;
        }
        return true;
    }
    static bool Run(const QString &program, const QStringList &args, QString *out = nullptr,
                    bool inUtc = false)
    {
        const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"),
                                                                        QStringLiteral("/sbin"),
                                                                        QStringLiteral("/usr/bin"),
                                                                        QStringLiteral("/bin")});
        if (found.isEmpty())
            return false;
        QProcess process;
        // The FUSE drivers stay behind as daemons holding our output pipes
        // open; only the launcher's own end is waited for.
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!out)
            process.setStandardOutputFile(QProcess::nullDevice());
        if (inUtc) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
            process.setProcessEnvironment(environment);
        }
        process.start(found, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return false;
        if (out)
            *out = QString::fromLocal8Bit(process.readAllStandardOutput());
        return true;
    }

    QString FKind;
    QTemporaryDir FDir;
    QString FMountPoint;
    QString FDevice;
    QString FWhy;
    bool FMounted = false;
};
