// headless_run: a whole replicate run through the engine alone, with no window
// and no QtGui: an entry made in code over real temporary folders, its run
// started and waited for, then its log lines, its reports and the folders it
// left checked. Prints what went wrong and exits 1; exits 0 when all held.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "TEntryList.h"
#include "VantorHost.h"
#include "VantorVersion.h"
#include "ut_General.h"
#include "ut_classes.h"

namespace {
// The owner of the engine here: keeps what it is told.
class HeadlessHost : public TVantorHost {
public:
    // Registers this host with its own list, so that what the list's entry reports during the run
    // lands in the fields below.
    HeadlessHost() { list.SetHost(this); }
    // Stops any run still going while the host's fields are still whole, since a running entry
    // reports back into them.
    ~HeadlessHost() override { list.StopAllRuns(); }

    void AddLog(const QString &text) override { log << text; }
    bool Modified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    // Schedules are never disabled here, and the panel and tray calls that follow are ignored
    // because nothing shows them.
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    void EntryStatusChanged(const TDataObject &, const QString &status) override { statuses << status; }
    void EntryProcessedChanged(const TDataObject &, int count) override { processed = count; }
    void EntryRefreshed(const TDataObject &, const TEntryFacts &f) override { facts = f; }
    // Keeps the outcome, then leaves the loop main waits in; with no loop set, the outcome is only
    // kept.
    void RunEnded(const TDataObject &, const TRunResult &r) override
    {
        report = r;
        if (endLoop)
            endLoop->quit();
    }

    TEntryList list;
    QStringList log;
    QStringList statuses;
    // Stays -1 until the entry reports a count; main requires the last reported count to be above
    // 0.
    int processed = -1;
    TEntryFacts facts;
    std::optional<TRunResult> report;
    bool modified = false;
    QEventLoop *endLoop = nullptr;   // left when the run has reported its end
};

// Counted by Check and read at the end of main: any failure makes the exit code 1.
int failures = 0;

// Records a failure and prints it without stopping, so every later check still runs and each
// failed one is named.
void Check(bool ok, const QString &what)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    }
}

// Makes the parent folders first; a file that cannot be fully written ends the program, since
// every later check depends on the setup.
void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Relative path and contents of every file below `root`.
QHash<QString, QByteArray> Tree(const QString &root)
{
    QHash<QString, QByteArray> files;
    // Only files, hidden ones included, are listed, so a leftover empty folder would not make two
    // trees differ; unreadable files are left out.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

// How many lines begin with `prefix`.
int Count(const QStringList &lines, const QString &prefix)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    // Both paths end in '/', and the summary line below is built from these same strings.
    const QString src = dir.filePath(QStringLiteral("src")) + u'/';
    const QString dst = dir.filePath(QStringLiteral("dst")) + u'/';
    // Three source files at three depths, one of them 70000 bytes; the destination holds a stale
    // a.txt and gone.txt, so a replicate run should copy 3 files and delete 1.
    Write(src + QStringLiteral("a.txt"), "alpha");
    Write(src + QStringLiteral("sub/b.txt"), "beta");
    Write(src + QStringLiteral("sub/deeper/c.bin"), QByteArray(70000, 'c'));
    Write(dst + QStringLiteral("a.txt"), "stale copy");       // replaced
    Write(dst + QStringLiteral("gone.txt"), "no longer in the source");   // deleted

    HeadlessHost host;
    TDataObject *entry = host.list.AddRow();
    entry->FSource = src;
    entry->FDest = dst;
    entry->FFileMask = QStringLiteral("*.*");
    entry->FCopyType = ctReplicate;
    // A daily schedule, so the run is expected to set a next run later than its last run.
    entry->FSchedule = skDaily;
    host.list.SetChecked(0, true);

    QEventLoop loop;
    host.endLoop = &loop;
    // A guard: after 60000 ms a failure is recorded and the same loop is left, so a run that never
    // reports ends the test instead of hanging it.
    QTimer::singleShot(60000, &loop, [&] {
        Check(false, QStringLiteral("the run did not end within a minute"));
        loop.quit();
    });
    // The run is counted right after it starts, before the loop has served any hand-over.
    Check(entry->StartRun(), QStringLiteral("the run starts"));
    Check(host.RunningCount() == 1, QStringLiteral("one run is counted while it runs"));
    // Returns once RunEnded or the guard timer quits the loop.
    loop.exec();
    // The end handling is through once the entry lets go of its worker.
    while (entry->Running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // The folders: the destination is the source, nothing more.
    Check(Tree(dst) == Tree(src), QStringLiteral("the destination holds exactly the source's files"));
    Check(!QFile::exists(dst + QStringLiteral("gone.txt")), QStringLiteral("the extra file was deleted"));

    // The outcome, as reported and as logged.
    Check(host.report.has_value(), QStringLiteral("the run reported its outcome"));
    if (host.report) {
        const TRunResult &r = *host.report;
        // The counts follow the setup: a.txt, b.txt and c.bin copied, gone.txt deleted, nothing
        // failed.
        Check(r.Status == EngineText::sDone, QStringLiteral("status word is Done, not ") + r.Status);
        Check(r.Copied == 3, QStringLiteral("3 files copied, not ") + QString::number(r.Copied));
        Check(r.Deleted == 1, QStringLiteral("1 file deleted, not ") + QString::number(r.Deleted));
        Check(r.Failed == 0 && r.Refused.isEmpty(), QStringLiteral("nothing failed or was refused"));
    }
    // The expected last line, filled with the same status, folders and counts 3, 1 and 0.
    const QString summary = EngineText::sRunSummary.arg(EngineText::sDone, src, dst, QStringLiteral("3"),
                                                          QStringLiteral("1"), QStringLiteral("0"));
    // value() yields an empty string when the log is empty, so the message can be built either
    // way.
    Check(!host.log.isEmpty() && host.log.constLast() == summary,
          QStringLiteral("the log ends with the summary line, not: ") + host.log.value(host.log.size() - 1));
    // One Copying line for each of the three source files.
    Check(Count(host.log, QStringLiteral("Copying: ")) == 3, QStringLiteral("three Copying lines"));
    Check(host.log.contains(EngineText::sDeletingLog.arg(dst + QStringLiteral("gone.txt"))),
          QStringLiteral("a Deleting line for the extra file"));
    Check(host.log.filter(QStringLiteral("failed:")).isEmpty(), QStringLiteral("no failure lines"));

    // What the entry reported along the way, and its state after the run.
    Check(host.statuses.contains(EngineText::sCopyingStatus), QStringLiteral("the entry reported Copying.."));
    Check(!host.statuses.isEmpty() && host.statuses.constLast() == EngineText::sDone,
          QStringLiteral("the entry's last status is Done"));
    Check(entry->StatusText() == EngineText::sDone, QStringLiteral("the entry keeps Done as its status"));
    Check(host.processed > 0, QStringLiteral("the entry reported its processed count"));
    // The last run time must be set and be the one the entry reported in its refresh.
    Check(entry->FLastRun > 0 && host.facts.LastRun == entry->FLastRun,
          QStringLiteral("the last run was set and reported"));
    Check(host.facts.NextRun == entry->FNextRun && entry->FNextRun > entry->FLastRun,
          QStringLiteral("the next run was worked out and reported"));
    Check(host.RunningCount() == 0, QStringLiteral("no run is counted after the end"));
    // Finishing a run marks the job list as changed.
    Check(host.modified, QStringLiteral("the job list is marked changed"));

    if (failures == 0)
        std::printf("headless replicate run passed (Vantor %s, %lld log lines)\n", VANTOR_VERSION_STRING,
                    static_cast<long long>(host.log.size()));
    // 0 only when every check held.
    return failures == 0 ? 0 : 1;
}
