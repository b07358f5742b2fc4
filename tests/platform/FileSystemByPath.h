// FileSystemByPath: the file layer's folder-handle operations in a form that
// takes whole paths, for tests that name files by path. Each opens the
// file's folder, asks it, and closes it again.
#pragma once

#include "FileSystem.h"

#include <QString>
#include <optional>
#include <utility>

namespace FileSystemByPath {
// The folder (with its "/") and the name of `path`; a trailing "/" is dropped first.
inline std::pair<QString, QString> Split(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("./"), path};
    return {path.left(slash + 1), path.mid(slash + 1)};
}
} // namespace FileSystemByPath

// Size and DOS time as opening the file finds them.
inline TFileFacts FileFactsOf(const QString &path)
{
    const auto [folder, name] = FileSystemByPath::Split(path);
    return TFolderHandle(folder).Open(name).Facts();
}

// Size of the file as read by opening it; nullopt when it cannot be opened.
inline std::optional<qint64> FileSizeOfPath(const QString &path)
{
    return FileFactsOf(path).openedSize;
}

// The file's local modification time in DOS form, from a stat.
inline std::optional<quint32> DosDateTimeOfFile(const QString &path)
{
    const auto [folder, name] = FileSystemByPath::Split(path);
    return TFolderHandle(folder).StatFactsOf(name).dosTime;
}

// True when `path` names an existing file (a folder does not count).
inline bool FileExists(const QString &path)
{
    const auto [folder, name] = FileSystemByPath::Split(path);
    return TFolderHandle(folder).StatFactsOf(name).openedSize.has_value();
}

// True only when the file is certainly not there; see TFolderHandle::IsMissing.
inline bool FileIsMissing(const QString &path)
{
    const auto [folder, name] = FileSystemByPath::Split(path);
    return TFolderHandle(folder).IsMissing(name);
}

// Deletes one file (never a folder). True on success.
inline bool DeleteFileAt(const QString &path)
{
    const auto [folder, name] = FileSystemByPath::Split(path);
    return TFolderHandle(folder).DeleteFile(name) == 0;
}
