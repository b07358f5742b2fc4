// DiskState: the disks remembered for an entry's folders, changed by hand, so
// that a test can stand for "another disk" without mounting one.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include "ut_diskMarker.h"

// Sets the remembered `key` ("SourceDisk" or "DestDisk") of the folders
// whose destination is `dest` to `identity`. False when nothing is
// remembered for them.
inline bool PretendRememberedDisk(const QString &dest, const QString &key, const QString &identity)
{
    const QDir folder(DiskStateFolder());
    for (const QString &name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        file.close();
        if (!lines.contains(QStringLiteral("Dest=") + dest))
            continue;
        for (QString &line : lines) {
            if (line.startsWith(key + u'='))
                line = key + u'=' + identity;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(lines.join(u'\n').toUtf8());
        return true;
    }
    return false;
}
