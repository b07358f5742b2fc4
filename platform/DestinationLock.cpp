// DestinationLock: flock on a lock file per destination folder.
#include "DestinationLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder only this user can enter: made when missing, and refused when it is
// a link, another user's, or open to others (someone could then hold or swap
// the lock files).
bool PrivateFolder(const QByteArray &path, QString *error)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = u"%1: %2"_s.arg(QFile::decodeName(path), SystemError(errno));
        return false;
    }
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0) {
        *error = u"%1: %2"_s.arg(QFile::decodeName(path), SystemError(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
        *error = u"%1: not a private folder of this user"_s.arg(QFile::decodeName(path));
        return false;
    }
    return true;
}

} // namespace

TDestinationLock::~TDestinationLock()
{
    Unlock();
}

QString TDestinationLock::CanonicalFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    QStringList missing;
    // Walk up to the deepest folder that exists; the rest will be made by the run.
    while (true) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString result = canonical;
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                result = (result.endsWith(u'/') ? result : result + u'/') + *it;
            return result;
        }
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || path == u"/"_s)
            return QDir::cleanPath(folder);
        missing << path.mid(slash + 1);
        path = slash == 0 ? u"/"_s : path.left(slash);
    }
}

QString TDestinationLock::LockFolder(QString *error)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString why;
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        const QByteArray folder = runtime + "/vantor";
        if (PrivateFolder(folder, &why))
            return QFile::decodeName(folder);
    }
    const QByteArray fallback = "/tmp/vantor-" + QByteArray::number(::getuid());
    if (PrivateFolder(fallback, &why))
        return QFile::decodeName(fallback);
    if (error)
        *error = why;
    return QString();
}

QString TDestinationLock::LockFilePath(const QString &folder, QString *error)
{
    const QString lockFolder = LockFolder(error);
    if (lockFolder.isEmpty())
        return QString();
    // The name is a hash of the path's bytes: any path, of any length and
    // encoding, gives a short plain file name.
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(CanonicalFolder(folder)),
                                                    QCryptographicHash::Sha256).toHex().left(40);
    return lockFolder + u"/dest-"_s + QString::fromLatin1(key) + u".lock"_s;
}

TDestinationLock::TResult TDestinationLock::TryLock(const QString &folder)
{
    Unlock();
    FError.clear();
    const QString path = LockFilePath(folder, &FError);
    if (path.isEmpty())
        return lrFailed;
    const QByteArray lockPath = QFile::encodeName(path);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FError = u"%1: %2"_s.arg(QFile::decodeName(lockPath), SystemError(errno));
        return lrFailed;
    }
    // The lock files are never removed: removing one while another process
    // waits on it would give the two of them different files.
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        FFd = fd;
        return lrLocked;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return lrBusy;
    FError = u"%1: %2"_s.arg(QFile::decodeName(lockPath), SystemError(error));
    return lrFailed;
}

void TDestinationLock::Unlock()
{
    if (FFd >= 0) {
        ::close(FFd);   // releases the flock
        FFd = -1;
    }
}
