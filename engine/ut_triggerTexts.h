// ut_triggerTexts: the texts of runs that start by themselves when an entry's
// disk is connected or its source changes. Like the other engine texts they
// are fixed English texts, not translated at run time.
#pragma once

#include <QString>

namespace TriggerText {
// Log lines. %1 source, %2 destination, %3 a reason below.
inline const QString sStartedOnConnect = QStringLiteral("Run started because its disk was connected: %1 > %2");
inline const QString sStartedOnChange = QStringLiteral("Run started because the source changed: %1");
inline const QString sWaitingForDisk =
    QStringLiteral("Due, but its disk is not connected; the run waits for it: %1 > %2 (%3)");
inline const QString sNotWatching =
    QStringLiteral("Not watching the source for changes, runs follow the schedule only: %1 (%2)");
inline const QString sWatchingAgain = QStringLiteral("Watching the source for changes again: %1");

// Reasons.
inline const QString sSourceMissing = QStringLiteral("the source folder does not exist");
inline const QString sFolderMissing = QStringLiteral("%1 does not exist");
inline const QString sSourceGone = QStringLiteral("the source folder went away");
inline const QString sNoChangeReports =
    QStringLiteral("its file system (%1) does not report changes made elsewhere");
inline const QString sWatchLimit =
    QStringLiteral("the system's limit of %1 watched folders is reached (fs.inotify.max_user_watches)");
inline const QString sInstanceLimit =
    QStringLiteral("the system's limit of change watchers is reached (fs.inotify.max_user_instances)");
inline const QString sCannotWatch = QStringLiteral("the source folder cannot be watched: %1");

// The Schedule column's tooltip of an entry that runs when its source changes.
inline const QString sWatchingTip = QStringLiteral("watching the source for changes");
inline const QString sNotWatchingTip = QStringLiteral("not watching: %1");
} // namespace TriggerText
