// ut_runTexts: the log texts of a run's protections (versions, the limit on
// deletions, undo). Like the other run texts they are fixed English texts,
// not translated at run time.
#pragma once

#include <QString>

namespace RunText {
inline const QString sVersionsInSource = QStringLiteral("Versions folder lies in the source folder, no file handled: %1");
inline const QString sVersionsIsDest = QStringLiteral("Versions folder is the destination folder itself, no file handled: %1");
inline const QString sVersionNotKept = QStringLiteral("Version could not be kept, file left as it was: %1");
inline const QString sRetentionFailed = QStringLiteral("Old versions could not be removed: %1");
// Deletions held back: how many, of how many, where; the limit in percent.
inline const QString sMassDeletion = QStringLiteral(
    "Mass deletion held back, nothing deleted: %1 of %2 files in %3 would be deleted, "
    "more than the delete limit of %4%. Run the entry by hand and confirm, "
    "or raise its delete limit, to allow it");
} // namespace RunText
