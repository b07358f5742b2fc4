// MountTable: the lines of a mount table in the form of /proc/self/mountinfo,
// shared by whatever needs to know which file system lies where.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of the mount table, its texts unescaped but in the system's form.
struct TMountEntry {
    int id = -1;           // the mount's id (the kernel hands a freed one out again)
    QByteArray device;     // "major:minor"
    QByteArray point;      // mount point (no trailing "/" except "/")
    QString type;          // "ext4", "tmpfs", "fuse.sshfs", ...
    QByteArray source;     // "/dev/sdb1", "tmpfs", "fusefat"... (empty when not listed)
};

// Reads a mount table in the form of /proc/self/mountinfo. Lines it cannot
// read are skipped; never fails.
QList<TMountEntry> ParseMountTable(const QByteArray &text);

// This process's mount table; empty when it cannot be read.
QList<TMountEntry> ReadMountTable();
