// ut_fileUtils: path and file helpers of the copy runs.
#pragma once

#include <QString>
#include <QtGlobal>

// Appends the folder separator ("/") to a non-empty path that does not end
// with one; an empty path stays empty.
QString AddTrailingBackslash(const QString &path);

// The path without `prefix` when it begins with it (exact, case-sensitive);
// otherwise, and for an empty prefix, an empty string.
QString RelativeTail(const QString &prefix, const QString &path);

// True when the source differs from the destination in size or in local
// modification time at two-second resolution; an unknown size counts as 0 and
// an unknown time as no time. Contents are not compared. With
// `hourShiftUnchanged` (for a destination that keeps local time without a
// zone offset, see KeepsLocalTimeOnly), times exactly one hour apart count
// as equal: a daylight-saving change moved them, not the file.
struct TFileFacts;
bool FileChanged(const TFileFacts &source, const TFileFacts &dest,
                 bool hourShiftUnchanged = false);
