// ut_mountWatch: the mount table of this process, and when it changes. The
// kernel marks /proc/self/mountinfo readable with POLLPRI (and POLLERR) each
// time a file system is mounted or unmounted, so a poll on it costs nothing
// while nothing happens.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "fs/MountTable.h"

// The mount whose point holds `path` (an absolute path in the system's form):
// the longest such point, and of mounts at the same point the last one (it
// lies over the others). nullptr when none holds it.
const TMountEntry *MountHolding(const QList<TMountEntry> &table, const QByteArray &path);

// Whether a file system of this type reports changes made elsewhere (a network
// share changed by another machine, a FUSE file system served from afar): for
// those, watching for changes would silently miss most of them.
bool TypeReportsChanges(const QString &type);

// Watches the mount table. Not thread-safe: one owner thread.
class TMountWatch {
public:
    TMountWatch() = default;
    ~TMountWatch();
    TMountWatch(const TMountWatch &) = delete;
    TMountWatch &operator=(const TMountWatch &) = delete;

    // Opens the table and reads it. False (with `why`) when it cannot be opened.
    bool Open(QString *why = nullptr);
    bool IsOpen() const { return FFd >= 0; }
    // Poll this for POLLPRI | POLLERR; -1 when not open.
    int Fd() const { return FFd; }
    // After the descriptor signalled: reads the table again. Returns the ids of
    // the mounts that were not in it before (empty after an unmount alone). A
    // mount counts as the same when its id, device and point are; an unmount
    // and a mount of the same disk at the same place in between two readings
    // are not seen.
    QSet<int> Reread();
    const QList<TMountEntry> &Table() const { return FTable; }

private:
    QByteArray ReadAll();
    int FFd = -1;
    QList<TMountEntry> FTable;
};
