// PathFacts: facts of a file named by its whole path.
#pragma once

#include "FileFacts.h"

#include <QString>
#include <optional>

// Size of the file as read by opening it; nullopt when it cannot be opened.
std::optional<qint64> FileSizeOfPath(const QString &path);

// The file's local modification time in DOS date-time form (two-second
// resolution, years 1980..2107); nullopt when the file is missing or its time
// does not fit the form.
std::optional<quint32> DosDateTimeOfFile(const QString &path);
// Both facts the change rule needs, from one open (or, when the file cannot be
// opened, one stat for the time alone): `openedSize` as FileSizeOfPath gives it,
// `dosTime` as DosDateTimeOfFile gives it.
TFileFacts FileFactsOf(const QString &path);

// True when `path` names an existing file (a folder does not count).
bool FileExists(const QString &path);
// Why a path is absent: true only when the file is certainly not there (ENOENT,
// ENOTDIR, or a folder of that name). A path that cannot be examined (no access
// to its folder) is not "missing".
bool FileIsMissing(const QString &path);

// Deletes one file (never a folder). True on success.
bool DeleteFileAt(const QString &path);
