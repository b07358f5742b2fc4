// What watching a source costs while nothing happens: one entry over SOURCE,
// first idle without triggers, then with "run when the source changes" and
// "run when its disk is connected" on. Prints, one per line: the idle CPU of
// the whole process in both phases (percent of one core), the time to set up
// the watches, how many folders are watched, the process's memory they added,
// the change of the kernel's slab memory meanwhile (the whole system's), and
// how often the trigger thread woke while idle.
// Usage: bench_triggers SOURCE [SECONDS]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include "VantorHost.h"
#include "TEntryList.h"
#include "ut_classes.h"
#include "ut_mainThread.h"
#include "ProcessFigures.h"

namespace {
class QuietHost : public TVantorHost {
public:
    QuietHost() { list.SetHost(this); }
    void AddLog(const QString &text) override { std::printf("log: %s\n", qPrintable(text)); }
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    TEntryList list;
};

// The kernel's slab memory in KiB (the whole system's: other programs add
// their noise).
long SlabKiB()
{
    return ProcKiB(QStringLiteral("/proc/meminfo"), "Slab");
}

void RunFor(QCoreApplication &app, int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &app, [&] { loop.quit(); });
    loop.exec();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_triggers SOURCE [SECONDS]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    QuietHost host;
    TDataObject *entry = host.list.AddRow();
    entry->FSource = source + u'/';
    entry->FDest = source + QStringLiteral("-copy/");
    entry->FFileMask = QStringLiteral("*.*");
    host.list.SetChecked(0, true);
    TMainThread scheduler(host, host.list);
    scheduler.Start();

    RunFor(app, 1000);
    double cpu = CpuSeconds();
    RunFor(app, seconds * 1000);
    const double idleWithout = 100.0 * (CpuSeconds() - cpu) / seconds;

    const long rssBefore = RssKiB();
    const long slabBefore = SlabKiB();
    QElapsedTimer setup;
    setup.start();
    int state = wsNone;
    QObject::connect(&scheduler, &TMainThread::watchStateChanged, &app,
                     [&](const TDataObject *, int s, const QString &) { state = s; });
    entry->SetTriggers(true, 5);
    while (state == wsNone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 setupMs = setup.elapsed();
    if (state != wsWatching) {
        std::fprintf(stderr, "the source is not watched\n");
        return 1;
    }
    RunFor(app, 1000);
    const int watches = scheduler.Triggers()->WatchCount();
    const long rssAfter = RssKiB();
    const long slabAfter = SlabKiB();
    const quint64 wakeups = scheduler.Triggers()->Wakeups();
    cpu = CpuSeconds();
    RunFor(app, seconds * 1000);
    const double idleWith = 100.0 * (CpuSeconds() - cpu) / seconds;
    const quint64 idleWakeups = scheduler.Triggers()->Wakeups() - wakeups;

    std::printf("idle_cpu_without %.3f\n", idleWithout);
    std::printf("idle_cpu_with %.3f\n", idleWith);
    std::printf("setup_ms %lld\n", static_cast<long long>(setupMs));
    std::printf("watches %d\n", watches);
    std::printf("process_kib %ld\n", rssAfter - rssBefore);
    std::printf("slab_kib %ld\n", slabAfter - slabBefore);
    std::printf("idle_wakeups %llu\n", static_cast<unsigned long long>(idleWakeups));
    scheduler.Shutdown();
    return 0;
}
