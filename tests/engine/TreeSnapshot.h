// TreeSnapshot: every item below a folder with what a run may change of it
// (contents, permission bits, modification time to the nanosecond, the
// target of a link), read through raw bytes so that odd names count too.
// Two snapshots compare equal only when nothing of that changed; a failed
// comparison names the items that differ.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

struct TreeItem {
    char kind = 'f';      // 'f' file, 'd' folder, 'l' link, 'o' anything else
    mode_t mode = 0;
    qint64 mtimeNs = 0;   // folders: only when the snapshot keeps folder times
    QByteArray data;      // a file's contents, a link's target
    friend bool operator==(const TreeItem &, const TreeItem &) = default;
};

class TreeSnapshot {
public:
    // `folderTimes`: folders keep their modification time too, so that a
    // file made and removed again shows.
    explicit TreeSnapshot(const QString &root, bool folderTimes = true)
    {
        const QByteArray native = QFile::encodeName(root);
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            Walk(fd, QByteArray(), folderTimes);
            ::close(fd);
        }
    }

    const QMap<QByteArray, TreeItem> &Items() const { return FItems; }
    bool Has(const QByteArray &path) const { return FItems.contains(path); }
    bool operator==(const TreeSnapshot &other) const { return FItems == other.FItems; }

    // The paths whose items differ between the two, for a failure message.
    QString Diff(const TreeSnapshot &other) const
    {
        QStringList lines;
        auto keys = FItems.keys() + other.FItems.keys();
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const QByteArray &key : keys) {
            const auto a = FItems.constFind(key), b = other.FItems.constFind(key);
            if (a == FItems.cend())
                lines << u"only after: "_qs + QString::fromUtf8(key);
            else if (b == other.FItems.cend())
                lines << u"only before: "_qs + QString::fromUtf8(key);
            else if (!(*a == *b))
                lines << u"changed: %1 (mode %2/%3, time %4/%5, %6/%7 bytes)"_qs.arg(
                    QString::fromUtf8(key), QString::number(a->mode, 8), QString::number(b->mode, 8),
                    QString::number(a->mtimeNs), QString::number(b->mtimeNs),
                    QString::number(a->data.size()), QString::number(b->data.size()));
        }
        return lines.join(u'\n');
    }

private:
    void Walk(int dirFd, const QByteArray &prefix, bool folderTimes)
    {
        const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir)
            return;
        while (dirent *e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            TreeItem item;
            item.mode = st.st_mode & 07777;
            item.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            const QByteArray path = prefix + name;
            if (S_ISDIR(st.st_mode)) {
                item.kind = 'd';
                if (!folderTimes)
                    item.mtimeNs = 0;
                const int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (sub >= 0) {
                    Walk(sub, path + '/', folderTimes);
                    ::close(sub);
                }
            } else if (S_ISLNK(st.st_mode)) {
                item.kind = 'l';
                char target[4096];
                const ssize_t n = ::readlinkat(fd, e->d_name, target, sizeof target);
                item.data = QByteArray(target, int(std::max<ssize_t>(n, 0)));
            } else if (S_ISREG(st.st_mode)) {
                const int file = ::openat(fd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                char buffer[65536];
                ssize_t n = 0;
                while (file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0)
                    item.data.append(buffer, n);
                if (file >= 0)
                    ::close(file);
            } else {
                item.kind = 'o';
            }
            FItems.insert(path, item);
        }
        ::closedir(dir);
    }

    QMap<QByteArray, TreeItem> FItems;
};
