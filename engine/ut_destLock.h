// ut_destLock: one run at a time writes into a destination folder, whoever
// started the runs (the window, the scheduler, a command-line run, another
// process of the user).
#pragma once

#include <QString>
#include <functional>
#include "DestinationLock.h"

// Takes `lock` for the destination `dest` before a run writes there. While
// another run holds it, logs sWaitingForDest once and waits (on the calling
// thread: the worker's, never the UI thread), checking `stopRequested` several
// times a second. Returns the refusal line (sDestLockFailed) when it cannot be
// told whether another run writes there; the run must then write nothing.
// Returns an empty text otherwise: `lock` is then held, unless the run was
// asked to stop while it waited.
QString LockDestinationForRun(TDestinationLock &lock, const QString &dest,
                              const std::function<bool()> &stopRequested,
                              const std::function<void(const QString &)> &log);
