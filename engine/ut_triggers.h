// ut_triggers: the thread that notices when an entry's disk is connected and
// when its source changes. It sleeps in poll() on the mount table and on the
// source watches; it wakes only when one of them has something to say, or
// when a changed source has been quiet long enough. What it notices it hands
// to the scheduler, which decides whether and when the entry runs.
#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

class TDataObject;

// What the trigger thread is to watch for one entry. Entries are named by
// their address and an id the scheduler gave them; the thread never reads
// the entry itself.
struct TTriggerSpec {
    const TDataObject *Entry = nullptr;
    quint64 Id = 0;
    QString Source;
    QString Dest;
    QStringList Ignored;      // folders of the entry's own runs: destination, versions folder
    bool OnConnect = false;
    qint32 OnChange = 0;      // seconds of quiet; 0 = not watched
    friend bool operator==(const TTriggerSpec &, const TTriggerSpec &) = default;
};

enum TTriggerKind { tkConnect, tkChange };
// Whether an entry's source is watched.
enum TWatchState { wsNone, wsWatching, wsNotWatching };

class TTriggerThread : public QThread {
    Q_OBJECT
public:
    // Called on the trigger thread.
    using TTriggerHandler = std::function<void(const TDataObject *entry, quint64 id, TTriggerKind kind)>;
    using TStateHandler =
        std::function<void(const TDataObject *entry, quint64 id, TWatchState state, const QString &why)>;

    TTriggerThread(TTriggerHandler onTrigger, TStateHandler onState, QObject *parent = nullptr);
    // Ends the thread (Shutdown).
    ~TTriggerThread() override;

    // The entries to watch from now on (any thread). Entries whose spec is
    // unchanged keep their watches.
    void SetSpecs(const QList<TTriggerSpec> &specs);
    // Asks the thread to end and waits for it. Safe to call twice.
    void Shutdown();

    // One second of quiet lasts this many milliseconds (tests shorten it).
    static void SetSecondMsForTests(int ms);
    static int SecondMs();

    // Counters for tests and benchmarks: times the thread woke from poll(),
    // and folders watched now over all entries.
    quint64 Wakeups() const { return FWakeups.load(); }
    int WatchCount() const { return FWatchCount.load(); }
    // The mount table is being watched (mounts from now on are seen), and
    // the times it was read again after a change.
    bool WatchingMounts() const { return FWatchingMounts.load(); }
    quint64 MountReads() const { return FMountReads.load(); }

protected:
    void run() override;

private:
    void Wake();

    TTriggerHandler FOnTrigger;
    TStateHandler FOnState;
    int FWakeFd = -1;   // eventfd
    std::mutex FMutex;
    QList<TTriggerSpec> FSpecs;     // FMutex
    bool FSpecsChanged = false;     // FMutex
    std::atomic<bool> FStopping{false};
    std::atomic<quint64> FWakeups{0};
    std::atomic<int> FWatchCount{0};
    std::atomic<bool> FWatchingMounts{false};
    std::atomic<quint64> FMountReads{0};
};
