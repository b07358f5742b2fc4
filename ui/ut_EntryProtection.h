// ut_EntryProtection: an entry's protection settings (the limit on mass
// deletions, versions and how long they are kept) as the window's editor and
// its job list commands pass them around.
#pragma once

#include <QString>
#include <QtGlobal>

// The defaults are those of an entry made in code or read from an older job
// list: no versions, so such an entry behaves as it always did.
struct TEntryProtection {
    qint32 DeleteLimit = 50;   // percent of the destination's files; 0 no limit
    qint32 Versions = 0;       // TVersionsMode
    QString VersionsFolder;    // empty: ".vantor-versions" inside the destination
    qint32 KeepDays = 30;      // 0 keeps versions for ever
};
