// FileFacts: what the change rule and the fence know of a file: its identity,
// its size as read by opening it, its time in DOS form.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Identity of a folder or file (device and inode), following links.
struct TFileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const TFileId &, const TFileId &) = default;
};
// nullopt when the path cannot be examined (missing, no access).
std::optional<TFileId> FileIdOf(const QString &path);

// Both facts the change rule needs. Either may be unknown: the size of an item
// that could not be opened (or is a folder), the time of an item that is
// missing or whose time does not fit the DOS form.
struct TFileFacts {
    std::optional<qint64> openedSize;
    std::optional<quint32> dosTime;
};
