// ut_triggers: the trigger thread's loop.
#include "ut_triggers.h"

#include "fs/NativePath.h"
#include "ThreadPriority.h"
#include "ut_mountWatch.h"
#include "ut_sourceWatch.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The length in milliseconds of one second of quiet, shared by all threads; an entry's OnChange is
// multiplied by it to get its quiet time.
std::atomic<int> secondMs{1000};

using TClock = std::chrono::steady_clock;

// One watched entry, as the thread keeps it.
struct TWatched {
    TTriggerSpec spec;
    std::unique_ptr<TSourceWatch> watch;   // only while the entry runs on changes
    // The last state reported through FOnState; setState compares against it and `why` so that a
    // report goes out only when one of them changes.
    TWatchState state = wsNone;
    QString why;
    bool pending = false;                  // changed, waiting for quiet
    // Meaningful only while `pending` is set; each new change moves it forward again.
    TClock::time_point deadline;
};

// The folder in the system's form with links resolved; nullopt when it does
// not exist (or is not a folder).
std::optional<QByteArray> ExistingFolder(const QString &path)
{
    QByteArray native = NativePath(path);
    // Trailing slashes are dropped, but the size check keeps "/" itself intact.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    // With a null buffer realpath allocates the result, which is released with free right after it
    // is copied.
    char *resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray result(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(result.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return result;
}

// Both folders of the entry exist and one of them lies on a file system that
// has just been mounted.
bool Connected(const TTriggerSpec &spec, const QList<TMountEntry> &table, const QSet<int> &added)
{
    bool onNewMount = false;
    // Both the source and the destination must exist; it is enough that either one lies on a mount
    // whose id is in `added`. For example, an existing source on the root file system plus a
    // destination on a mount with a just-added id gives true.
    for (const QString &folder : {spec.Source, spec.Dest}) {
        if (folder.isEmpty())
            return false;
        const auto existing = ExistingFolder(folder);
        if (!existing)
            return false;
        const TMountEntry *mount = MountHolding(table, *existing);
        onNewMount = onNewMount || (mount && added.contains(mount->id));
    }
    return onNewMount;
}

} // namespace

void TTriggerThread::SetSecondMsForTests(int ms)
{
    // Zero or a negative value falls back to the real 1000 ms.
    secondMs.store(ms > 0 ? ms : 1000);
}

int TTriggerThread::SecondMs()
{
    return secondMs.load();
}

TTriggerThread::TTriggerThread(TTriggerHandler onTrigger, TStateHandler onState, QObject *parent)
    : QThread(parent)
    , FOnTrigger(std::move(onTrigger))
    , FOnState(std::move(onState))
{
    setObjectName(QStringLiteral("Vantor triggers"));
    // Non-blocking, so the read in run() never stalls. If creation fails, FWakeFd stays -1 and
    // run() returns at once.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TTriggerThread::~TTriggerThread()
{
    Shutdown();
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

void TTriggerThread::SetSpecs(const QList<TTriggerSpec> &specs)
{
    {
        std::lock_guard lock(FMutex);
        FSpecs = specs;
        FSpecsChanged = true;
    }
    Wake();
}

void TTriggerThread::Wake()
{
    const quint64 one = 1;
    if (FWakeFd >= 0) {
        // Each write adds one to the eventfd counter, and the single read in run() clears it.
        // Several wakes before the loop looks therefore cost one round.
        [[maybe_unused]] const auto written = ::write(FWakeFd, &one, sizeof one);
    }
}

void TTriggerThread::Shutdown()
{
    // The flag is set before the wake, so the loop sees it as soon as poll() returns.
    FStopping.store(true);
    Wake();
    wait();
}

void TTriggerThread::run()
{
    SetCurrentThreadLowestNormalPriority();
    // Without its wake-up descriptor the thread could never be told to end.
    if (FWakeFd < 0)
        return;
    std::vector<TWatched> watched;
    std::unique_ptr<TMountWatch> mounts;

    const auto setState = [this](TWatched &w, TWatchState state, const QString &why) {
        if (state == w.state && why == w.why)
            return;
        w.state = state;
        w.why = why;
        FOnState(w.spec.Entry, w.spec.Id, state, why);
    };
    const auto startWatch = [&](TWatched &w) {
        w.pending = false;
        if (!w.watch)
            w.watch = std::make_unique<TSourceWatch>();
        // The TSourceWatch object is kept across restarts. A failed Start leaves the entry in
        // wsNotWatching with the watch's own reason.
        if (w.watch->Start(w.spec.Source, w.spec.Ignored))
            setState(w, wsWatching, QString());
        else
            setState(w, wsNotWatching, w.watch->FailureText());
    };
    const auto countWatches = [&] {
        int count = 0;
        for (const TWatched &w : watched)
            count += w.watch ? w.watch->WatchCount() : 0;
        FWatchCount.store(count);
    };

    while (!FStopping.load()) {
        // New specs: entries whose spec is unchanged keep their watches.
        std::optional<QList<TTriggerSpec>> specs;
        {
            std::lock_guard lock(FMutex);
            // The specs are copied under the lock and the flag is cleared. A SetSpecs call
            // arriving later sets it again and wakes the thread for another round.
            if (FSpecsChanged)
                specs = FSpecs;
            FSpecsChanged = false;
        }
        if (specs) {
            std::vector<TWatched> next;
            next.reserve(size_t(specs->size()));
            for (const TTriggerSpec &spec : std::as_const(*specs)) {
                auto old = std::find_if(watched.begin(), watched.end(), [&](const TWatched &w) {
                    return w.spec.Entry == spec.Entry && w.spec.Id == spec.Id;
                });
                // An unchanged spec moves the whole record over, including its watch, any pending
                // change and its deadline.
                if (old != watched.end() && old->spec == spec) {
                    next.push_back(std::move(*old));
                    watched.erase(old);
                    continue;
                }
                TWatched &w = next.emplace_back();
                w.spec = spec;
                // A changed spec gets a fresh record and the old watch is destroyed with `old`.
                // The state and reason are carried over so that setState reports only a real
                // difference.
                if (old != watched.end()) {
                    w.state = old->state;
                    w.why = old->why;
                    watched.erase(old);
                }
                if (spec.OnChange > 0)
                    startWatch(w);
                else
                    setState(w, wsNone, QString());
            }
            // Entries that are no longer in the specs report wsNone once, if their last report was
            // something else.
            for (TWatched &gone : watched)
                setState(gone, wsNone, QString());
            watched = std::move(next);
            countWatches();
        }

        // The mount table is watched while an entry waits for its disk, or
        // for a missing source to appear.
        bool needMounts = false;
        for (const TWatched &w : watched)
            needMounts = needMounts || w.spec.OnConnect || (w.watch && !w.watch->Watching() && w.watch->SourceMissing());
        if (needMounts && !mounts) {
            mounts = std::make_unique<TMountWatch>();
            if (!mounts->Open())
                mounts.reset();   // without a mount table, disks are seen by the schedule only
        } else if (!needMounts) {
            mounts.reset();
        }
        FWatchingMounts.store(mounts != nullptr);

        std::vector<pollfd> fds;
        fds.push_back({FWakeFd, POLLIN, 0});
        // The mount descriptor, when present, sits at index 1 and the source watches follow it.
        // The reading code below walks `fds` in this same order.
        if (mounts)
            fds.push_back({mounts->Fd(), POLLPRI | POLLERR, 0});
        std::vector<TWatched *> polled;
        for (TWatched &w : watched) {
            if (w.watch && w.watch->Watching()) {
                fds.push_back({w.watch->Fd(), POLLIN, 0});
                polled.push_back(&w);
            }
        }
        // No timeout unless a changed source is waiting for its quiet time.
        int timeout = -1;
        const TClock::time_point now = TClock::now();
        for (const TWatched &w : watched) {
            if (!w.pending)
                continue;
            // Rounding up keeps poll() from waking just before the deadline. For example, 1.2 ms
            // left gives 2, and a deadline already passed gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
            const int ms = int(std::clamp<qint64>(left, 0, INT_MAX));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (FStopping.load())
            return;
        ++FWakeups;
        // On an error other than EINTR, the round starts over without looking at any revents.
        if (ready < 0 && errno != EINTR)
            continue;

        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] const auto read = ::read(FWakeFd, &count, sizeof count);
        }
        size_t at = 1;
        if (mounts) {
            if (fds[at].revents & (POLLPRI | POLLERR)) {
                // Reread returns the ids of mounts that appeared. Without a new mount, nothing is
                // retried or triggered.
                const QSet<int> added = mounts->Reread();
                ++FMountReads;
                if (!added.isEmpty()) {
                    for (TWatched &w : watched) {
                        if (w.spec.OnConnect && Connected(w.spec, mounts->Table(), added))
                            FOnTrigger(w.spec.Entry, w.spec.Id, tkConnect);
                        if (w.watch && !w.watch->Watching() && w.watch->SourceMissing())
                            startWatch(w);
                    }
                    countWatches();
                }
            }
            // The index moves past the mount descriptor whether or not it fired, so `at` stays
            // aligned with `polled`.
            ++at;
        }
        const qint64 quietMs = secondMs.load();
        for (TWatched *w : polled) {
            // `at` advances for every polled watch, even one with no events, so each watch reads
            // its own slot.
            const short revents = fds[at++].revents;
            if (!revents)
                continue;
            switch (w->watch->Read()) {
            case TSourceWatch::rrChanged:
                w->pending = true;
                // Every change restarts the quiet time. With OnChange 5 and 1000 ms per second,
                // the entry fires 5000 ms after the last change seen.
                w->deadline = TClock::now() + std::chrono::milliseconds(qint64(w->spec.OnChange) * quietMs);
                break;
            case TSourceWatch::rrFailed:
                // A failed watch drops any change still waiting, so no tkChange trigger follows
                // it.
                w->pending = false;
                setState(*w, wsNotWatching, w->watch->FailureText());
                break;
            case TSourceWatch::rrNothing:
                break;
            }
            countWatches();
        }
        const TClock::time_point after = TClock::now();
        for (TWatched &w : watched) {
            // A due entry fires once and is cleared. It fires again only after another change and
            // another full quiet time.
            if (w.pending && after >= w.deadline) {
                w.pending = false;
                FOnTrigger(w.spec.Entry, w.spec.Id, tkChange);
            }
        }
    }
}
