// ut_optionNames: where Tools > Options keeps the settings that runs read, so
// that the window and vantor-run find them under the same names.
#pragma once

#include <QString>

namespace OptionNames {
inline const QString kOptionsKey = QStringLiteral("\\software\\Zarnoth\\Vantor\\Options");
// Copies a run makes at once; 0 lets each run choose by its disks.
inline const QString kCopiesAtOnce = QStringLiteral("Copies At Once");
} // namespace OptionNames
