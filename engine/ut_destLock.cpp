// ut_destLock: waiting for a destination folder that another run writes into.
#include "ut_destLock.h"
#include "ut_General.h"

#include <chrono>
#include <thread>

QString LockDestinationForRun(TDestinationLock &lock, const QString &dest,
                              const std::function<bool()> &stopRequested,
                              const std::function<void(const QString &)> &log)
{
    bool told = false;
    while (!stopRequested()) {
        switch (lock.TryLock(dest)) {
        case TDestinationLock::lrLocked:
            return QString();
        case TDestinationLock::lrFailed:
            return UiText::sDestLockFailed.arg(dest, lock.ErrorText());
        case TDestinationLock::lrBusy:
            break;
        }
        if (!told) {
            log(UiText::sWaitingForDest.arg(dest));
            told = true;
        }
        // Polled rather than a blocking flock, so that Stop is seen at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return QString();
}
