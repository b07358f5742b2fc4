// ut_mountWatch: reading and watching the mount table.
#include "ut_mountWatch.h"

#include "fs/NativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const TMountEntry *MountHolding(const QList<TMountEntry> &table, const QByteArray &path)
{
    const TMountEntry *best = nullptr;
    for (const TMountEntry &entry : table) {
        const bool holds = entry.point == "/" || path == entry.point
            || (path.startsWith(entry.point) && path.at(entry.point.size()) == '/');
        if (holds && (!best || entry.point.size() >= best->point.size()))
            best = &entry;
    }
    return best;
}

bool TypeReportsChanges(const QString &type)
{
    // Network file systems and FUSE file systems that stand for remote
    // storage: the kernel reports only what this machine itself does there.
    static const QSet<QString> remote = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),        QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),        QStringLiteral("9p"),
        QStringLiteral("glusterfs"),  QStringLiteral("lustre"),      QStringLiteral("gfs2"),
        QStringLiteral("ocfs2"),      QStringLiteral("davfs"),       QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),  QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.cephfs"),
        QStringLiteral("fuse.curlftpfs"), QStringLiteral("fuse.gcsfuse"), QStringLiteral("fuse.goofys"),
        QStringLiteral("fuse.onedriver"), QStringLiteral("fuse.google-drive-ocamlfuse"),
    };
    return !remote.contains(type);
}

TMountWatch::~TMountWatch()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TMountWatch::Open(QString *why)
{
    if (FFd >= 0)
        return true;
    FFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
        if (why)
            *why = SystemErrorText(errno);
        return false;
    }
    FTable = ParseMountTable(ReadAll());
    return true;
}

QByteArray TMountWatch::ReadAll()
{
    // A file of /proc: read from the start to its end each time; reading it
    // is also what clears the change mark.
    QByteArray all;
    if (::lseek(FFd, 0, SEEK_SET) < 0)
        return all;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

QSet<int> TMountWatch::Reread()
{
    // A table that cannot be read is no table without mounts: everything
    // would look newly mounted at the next reading.
    QList<TMountEntry> table = ParseMountTable(ReadAll());
    if (table.isEmpty())
        return {};
    const auto key = [](const TMountEntry &entry) {
        return QByteArray::number(entry.id) + ' ' + entry.device + ' ' + entry.point;
    };
    QSet<QByteArray> before;
    for (const TMountEntry &entry : std::as_const(FTable))
        before.insert(key(entry));
    FTable = std::move(table);
    QSet<int> added;
    for (const TMountEntry &entry : std::as_const(FTable)) {
        if (!before.contains(key(entry)))
            added.insert(entry.id);
    }
    return added;
}
