// ProcessFigures: what the benchmarks read of this process and of the system
// while they measure: CPU time used, resident memory, kernel slab memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/resource.h>

// User + system CPU of the process (RUSAGE_SELF) or the calling thread
// (RUSAGE_THREAD), in seconds.
inline double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The number after "`key`:" in a /proc file of "key: value kB" lines (KiB);
// -1 when the file or the key is not there.
inline long ProcKiB(const QString &file, const QByteArray &key)
{
    QFile proc(file);
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = key + ':';
    for (const QByteArray &line : proc.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Resident memory of this process in KiB.
inline long RssKiB() { return ProcKiB(QStringLiteral("/proc/self/status"), "VmRSS"); }
