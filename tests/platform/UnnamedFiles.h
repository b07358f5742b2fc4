// UnnamedFiles: for tests of copies made as unnamed files (O_TMPFILE): whether
// a folder's file system has them, and a switch that turns their use off for
// one test and on again after it.
#pragma once

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <unistd.h>
#include "FileSystem.h"

// Whether the folder's file system can hold unnamed files at all.
inline bool HasUnnamedFiles(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct TUnnamedSwitch {
    explicit TUnnamedSwitch(bool on) { UseUnnamedTemporaries(on); }
    ~TUnnamedSwitch() { UseUnnamedTemporaries(true); }
};
