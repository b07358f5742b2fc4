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
} // namespace RunText
