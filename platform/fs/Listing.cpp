// Listing: the items of a folder by mask.
#include "Listing.h"
#include "Masks.h"
#include "PosixDetail.h"

#include <cstring>

namespace FsDetail {
QList<TFoundItem> ListOpenFolder(DIR *dir, const QString &mask, bool withAttributes)
{
    const int dirFd = ::dirfd(dir);
    QList<TFoundItem> items;
    while (dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if ((raw[0] == '.' && raw[1] == 0) || (raw[0] == '.' && raw[1] == '.' && raw[2] == 0))
            continue;
        TFoundItem item;
        item.name = PathFromNative(raw, qsizetype(std::strlen(raw)));
        if (!MatchesMask(item.name, mask))
            continue;
        item.hidden = raw[0] == '.';
        item.isLink = entry->d_type == DT_LNK;
        if (!withAttributes && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            // The directory entry says what it is; no stat needed.
            item.isFolder = entry->d_type == DT_DIR;
            items.append(std::move(item));
            continue;
        }
        struct stat st;
        // One look at an item that is not a link tells all (on a network
        // share each look may be a round trip); only a link needs a second,
        // at what it leads to.
        bool looked = false;
        if (entry->d_type == DT_UNKNOWN && ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.isLink = S_ISLNK(st.st_mode);
            looked = !item.isLink;
        }
        if (looked || ::fstatat(dirFd, raw, &st, 0) == 0) {
            item.isFolder = S_ISDIR(st.st_mode);
            item.readOnly = (st.st_mode & S_IWUSR) == 0;
        } else {
            // A dangling link or a vanished item: listed as a file, as it stands.
            item.isFolder = entry->d_type == DT_DIR;
        }
        items.append(std::move(item));
    }
    ::closedir(dir);
    return items;
}
} // namespace FsDetail

std::optional<QList<TFoundItem>> ListFolder(const QString &folder, const QString &mask,
                                            bool withAttributes)
{
    const QByteArray native = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return std::nullopt;
    return FsDetail::ListOpenFolder(dir, mask, withAttributes);
}

bool CanListFolder(const QString &folder)
{
    DIR *dir = ::opendir(NativePath(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}
