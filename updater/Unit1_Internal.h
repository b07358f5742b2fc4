// Unit1_Internal: names and helpers shared by the files of the update window.
#pragma once

#include <QProgressBar>
#include <QString>

#include <algorithm>
#include <climits>

namespace Unit1Internal {

inline const QString kSettings = QStringLiteral("Settings");
inline const QString kFtp = QStringLiteral("FTP");
inline const QString kHttp = QStringLiteral("HTTP");
inline const QString kCaptionUpdate = QStringLiteral("Update");
inline const QString kCaptionCancel = QStringLiteral("Cancel");
inline const QString kCaptionClose = QStringLiteral("Close");

// Thrown at a step boundary of a run after Cancel was clicked.
struct TRunCancelled
{
};

// A bar keeps its position inside its range, as the user sees it: QProgressBar
// would ignore an out-of-range value instead.
inline void SetBarPosition(QProgressBar *bar, qint64 position)
{
    bar->setValue(int(std::clamp<qint64>(position, bar->minimum(), bar->maximum())));
}

inline void SetBarMaximum(QProgressBar *bar, qint64 maximum)
{
    const int position = bar->value();
    const int top = int(std::clamp<qint64>(maximum, 0, INT_MAX));
    bar->setRange(0, top); // resets the bar when the position falls outside
    bar->setValue(qMin(qMax(position, 0), top));
}

} // namespace Unit1Internal

using namespace Unit1Internal;
