// vantor-run as its users meet it: a real process on real folders. Exit
// statuses from real situations, its log against the window's, entry
// selection, a stop by SIGTERM in the middle of a large file, and two runners
// into one destination.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "../engine/DiskState.h"
#include "../engine/TreeSnapshot.h"
#include "LocaleFormats.h"
#include "frm_Main.h"
#include "ut_LogView.h"
#include "ut_classes.h"
#include "ut_jobList.h"
#include "TreeSnapshot.h"

using namespace Qt::StringLiterals;

namespace {

struct TToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

TToolRun RunTool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VANTOR_RUN_BIN), args);
    TToolRun result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The texts of the log lines, each one checked to begin with a stamp in the
// locale's short date and long time, as the window's log writes it.
QStringList LogTexts(const QByteArray &out, QString *bad = nullptr)
{
    // A locale's date or time may itself hold blanks ("13 Dec 2026").
    const qsizetype dateWords = FormatShortDate(QDate::currentDate()).count(u' ') + 1;
    const qsizetype timeWords = FormatLongTime(QTime::currentTime()).count(u' ') + 1;
    QStringList texts;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ');
        if (words.size() <= dateWords + timeWords
            || !ParseShortDate(words.mid(0, dateWords).join(u' ')).isValid()
            || !ParseLongTime(words.mid(dateWords, timeWords).join(u' ')).isValid()) {
            if (bad && bad->isEmpty())
                *bad = line;
            continue;
        }
        texts << words.mid(dateWords + timeWords).join(u' ');
    }
    return texts;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}

TJobListEntry Entry(const QString &src, const QString &dest, quint8 copyType = ctReplicate, bool active = true)
{
    TJobListEntry e;
    e.Src = src;
    e.Dest = dest;
    e.CopyType = copyType;
    e.Active = active;
    return e;
}

QString WriteList(const QString &path, const std::vector<TJobListEntry> &entries)
{
    TJobList list;
    list.DefaultDestination = u"/unused"_s;
    list.Entries = entries;
    WriteJobList(path, list);
    return path;
}

// A folder no run can write into, also for root: immutable for root, without
// write permission for anyone else. Empty when this machine cannot do it.
bool MakeUnwritable(const QString &folder, bool on)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, on ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute(u"chattr"_s, {on ? u"+i"_s : u"-i"_s, folder}) == 0;
}

// Whether process `pid` has a file open below `folder` (a copy in progress:
// the copy is written to an unnamed or hidden temporary there).
bool WritesBelow(qint64 pid, const QString &folder)
{
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder + u'/'))
            return true;
    }
    return false;
}

qint64 ChangeTimeNs(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

} // namespace

class tst_vantor_run : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString &relative) const { return FDir->filePath(relative); }

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }
    void cleanup() { FDir.reset(); }

    // Every exit status from the situation that gives it; the job list is
    // never written, whatever happens.
    void exitStatuses_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("args");    // "LIST" is the job list's path
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");     // the last line's outcome word
        QTest::addColumn<QString>("message");     // part of standard error

        const QStringList list{u"LIST"_s};
        QTest::newRow("clean run") << u"clean"_s << list << 0 << u"Done"_s << QString();
        QTest::newRow("unwritable destination") << u"unwritable"_s << list << 1 << u"Failed"_s << QString();
        QTest::newRow("empty source, replicate") << u"empty source"_s << list << 2 << u"Refused"_s << QString();
        QTest::newRow("failed beats refused") << u"failed and refused"_s << list << 1 << u"Refused"_s << QString();
        QTest::newRow("missing job list") << u"missing"_s << list << 66 << QString() << u"does not exist"_s;
        QTest::newRow("job list is a folder") << u"folder"_s << list << 66 << QString() << u"is a folder"_s;
        QTest::newRow("unknown option") << u"clean"_s << QStringList{u"--fast"_s, u"LIST"_s} << 64 << QString()
                                        << u"unknown option --fast"_s;
        QTest::newRow("entry 0") << u"clean"_s << QStringList{u"--entry"_s, u"0"_s, u"LIST"_s} << 64 << QString()
                                 << u"--entry needs a position"_s;
        QTest::newRow("entry beyond the list") << u"clean"_s << QStringList{u"--entry=2"_s, u"LIST"_s} << 64
                                               << QString() << u"entries 1 to 1"_s;
        QTest::newRow("entry without position") << u"clean"_s << QStringList{u"LIST"_s, u"--entry"_s} << 64
                                                << QString() << u"--entry needs a position"_s;
        QTest::newRow("no job list") << u"clean"_s << QStringList{u"--entry"_s, u"1"_s} << 64 << QString()
                                     << u"no job list given"_s;
        QTest::newRow("two job lists") << u"clean"_s << QStringList{u"LIST"_s, u"LIST"_s} << 64 << QString()
                                       << u"one job list at a time"_s;
        QTest::newRow("undo with --accept-disk") << u"clean"_s
                                                 << QStringList{u"--undo-last"_s, u"--accept-disk"_s, u"LIST"_s}
                                                 << 64 << QString() << u"takes no --accept-disk"_s;
        QTest::newRow("undo with --yes") << u"clean"_s << QStringList{u"--undo-last"_s, u"--yes"_s, u"LIST"_s}
                                         << 64 << QString() << u"takes neither"_s;
    }

    void exitStatuses()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QString, message);

        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        QString list = Path(u"jobs.vnt"_s);
        WriteFile(src + u"/a.txt"_s, "alpha");
        WriteFile(src + u"/sub/b.txt"_s, "beta");
        std::vector<TJobListEntry> entries{Entry(src, dest)};
        std::function<void()> undo;
        const auto restore = qScopeGuard([&undo] { if (undo) undo(); });
        if (situation == u"unwritable"_s || situation == u"failed and refused"_s) {
            QVERIFY(QDir().mkpath(dest));
            if (!MakeUnwritable(dest, true))
                QSKIP("no way to make a folder unwritable here (chattr on this file system)");
            undo = [dest] { MakeUnwritable(dest, false); };
        }
        if (situation == u"empty source"_s || situation == u"failed and refused"_s) {
            QVERIFY(QDir().mkpath(Path(u"empty"_s)));
            WriteFile(Path(u"kept/old.txt"_s), "keep me");
            entries.push_back(Entry(Path(u"empty"_s), Path(u"kept"_s)));
            if (situation == u"empty source"_s)
                entries.erase(entries.begin());
        }
        if (situation == u"missing"_s)
            list = Path(u"nowhere/jobs.vnt"_s);
        else if (situation == u"folder"_s)
            QVERIFY(QDir().mkpath(list = Path(u"folder.vnt"_s)));
        else
            WriteList(list, entries);
        const QByteArray listBefore = ReadAll(list);

        args.replaceInStrings(u"LIST"_s, list);
        const TToolRun run = RunTool(args);
        QCOMPARE(run.status, status);
        QCOMPARE(ReadAll(list), listBefore);
        if (!message.isEmpty()) {
            QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
            QCOMPARE(run.out, QByteArray());
            return;
        }
        QCOMPARE(run.err, QByteArray());
        QString bad;
        const QStringList texts = LogTexts(run.out, &bad);
        QCOMPARE(bad, QString());
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.constLast().startsWith(u"Run ended (%1)"_s.arg(summary)), qPrintable(texts.constLast()));
        if (situation == u"clean"_s) {
            QCOMPARE(ReadAll(dest + u"/a.txt"_s), QByteArray("alpha"));
            QCOMPARE(ReadAll(dest + u"/sub/b.txt"_s), QByteArray("beta"));
        }
        if (situation == u"unwritable"_s)
            QVERIFY(texts.filter(u"Copy failed: "_s).size() >= 1);
        if (situation.contains(u"refused"_s) || situation == u"empty source"_s)
            QCOMPARE(ReadAll(Path(u"kept/old.txt"_s)), QByteArray("keep me"));
    }

    // --dry-run prints the plan in the run's order and changes nothing; a
    // refused run gives exit status 2 and its reason on standard error.
    void dryRunPrintsThePlan()
    {
        const QString src = Path(u"src"_s), dest = Path(u"dest"_s);
        WriteFile(src + u"/changed.txt"_s, "changed, longer");
        WriteFile(dest + u"/changed.txt"_s, "old");
        // Equal size and time: left alone.
        for (const QString &same : {src + u"/same.txt"_s, dest + u"/same.txt"_s}) {
            WriteFile(same, "same");
            QFile file(same);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)), QFileDevice::FileModificationTime));
        }
        WriteFile(src + u"/sub/new.txt"_s, "new");
        WriteFile(dest + u"/gone.txt"_s, "gone");
        QVERIFY(QDir().mkpath(Path(u"empty"_s)));
        WriteFile(Path(u"kept/old.txt"_s), "keep me");
        const QString list = WriteList(Path(u"jobs.vnt"_s), {Entry(src, dest), Entry(Path(u"empty"_s), Path(u"kept"_s))});

        const TreeSnapshot before(FDir->path());
        const TToolRun plan = RunTool({u"--dry-run"_s, u"--entry"_s, u"1"_s, list});
        QCOMPARE(plan.status, 0);
        QCOMPARE(plan.err, QByteArray());
        QCOMPARE(QString::fromLocal8Bit(plan.out).split(u'\n'),
                 (QStringList{u"replace: "_s + dest + u"/changed.txt"_s, u"new: "_s + dest + u"/sub/new.txt"_s,
                              u"delete: "_s + dest + u"/gone.txt"_s,
                              u"Plan: 1 new, 1 replaced, 1 deleted, 18 bytes to copy"_s, QString()}));

        const TToolRun refused = RunTool({u"--dry-run"_s, u"--entry"_s, u"2"_s, list});
        QCOMPARE(refused.status, 2);
        QCOMPARE(refused.out, QByteArray("Plan: 0 new, 0 replaced, 0 deleted, 0 bytes to copy\n"));
        QVERIFY2(QString::fromLocal8Bit(refused.err).contains(u"Source folder is empty, nothing deleted"_s),
                 refused.err.constData());
        // Both entries: the refused one decides the status.
        QCOMPARE(RunTool({u"--dry-run"_s, list}).status, 2);
        const TreeSnapshot after(FDir->path());
        QVERIFY2(after == before, qPrintable(before.Diff(after)));
    }

    // The lines on standard output are, apart from their stamps, what the
    // window logs for the same entry on the same folders.
    void logEqualsTheWindows()
    {
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
        const auto prepare = [&] {
            QDir(dest).removeRecursively();
            WriteFile(dest + u"/same.txt"_s, "same");
            WriteFile(dest + u"/changed.txt"_s, "old text");
            WriteFile(dest + u"/gone/only-here.txt"_s, "deleted by the run");
            WriteFile(dest + u"/stale.txt"_s, "deleted too");
        };
        WriteFile(src + u"/same.txt"_s, "same");
        WriteFile(src + u"/changed.txt"_s, "new text");
        WriteFile(src + u"/new.txt"_s, "new");
        WriteFile(src + u"/deep/er/file.bin"_s, QByteArray(100000, 'x'));
        WriteFile(src + u"/masked.log"_s, "not matched");
        TJobListEntry entry = Entry(src, dest);
        entry.FileExt = u"*.txt"_s;
        const QString list = WriteList(Path(u"jobs.vnt"_s), {entry});
        const auto sameTimes = [&] {
            for (const QString &name : {u"same.txt"_s, u"changed.txt"_s}) {
                QFile s(src + u'/' + name), d(dest + u'/' + name);
                QVERIFY(s.open(QIODevice::ReadWrite) && d.open(QIODevice::ReadWrite));
                s.setFileTime(old, QFileDevice::FileModificationTime);
                d.setFileTime(name == u"same.txt"_s ? old : old.addDays(-1), QFileDevice::FileModificationTime);
            }
        };

        prepare();
        sameTimes();
        QStringList windowTexts;
        {
            TformMain w;
            w.LoadJobList(list);
            QCOMPARE(w.EntryCount(), 1);
            TDataObject *e = w.EntryAt(0);
            w.RunEntry(e);
            QTRY_VERIFY_WITH_TIMEOUT(!e->Running(), 60000);
            w.memo->Flush();
            const TLogModel *log = w.memo->LogModel();
            QByteArray all;
            for (qsizetype i = 0; i < log->LineCount(); ++i)
                all += log->Line(i).toUtf8() + '\n';
            QString bad;
            windowTexts = LogTexts(all, &bad);
            QCOMPARE(bad, QString());
        }
        const QStringList windowTree = QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        prepare();
        sameTimes();
        const TToolRun run = RunTool({list});
        QCOMPARE(run.status, 0);
        QString bad;
        const QStringList texts = LogTexts(run.out, &bad);
        QCOMPARE(bad, QString());
        QCOMPARE(texts, windowTexts);
        QVERIFY(texts.filter(u"Copying: "_s).size() >= 3);
        QVERIFY(texts.filter(u"Deleting: "_s).size() >= 2);
        QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), windowTree);
    }

    // Without --entry the ticked entries run, in list order; --entry picks by
    // position, ticked or not, and still runs them in list order, each once.
    void entrySelection_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("ran");   // 1-based positions, in the order they ran
        QTest::newRow("ticked ones") << QStringList{} << QList<int>{1, 3, 4};
        QTest::newRow("unticked by name") << QStringList{u"--entry"_s, u"2"_s} << QList<int>{2};
        QTest::newRow("list order, once") << QStringList{u"--entry"_s, u"4"_s, u"--entry=2"_s, u"--entry"_s, u"4"_s}
                                          << QList<int>{2, 4};
    }

    void entrySelection()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, ran);
        std::vector<TJobListEntry> entries;
        for (int i = 1; i <= 4; ++i) {
            WriteFile(Path(u"src%1/f.txt"_s.arg(i)), QByteArray::number(i));
            entries.push_back(Entry(Path(u"src%1"_s.arg(i)), Path(u"dest%1"_s.arg(i)), ctCopy, i != 2));
        }
        const QString list = WriteList(Path(u"jobs.vnt"_s), entries);
        const TToolRun run = RunTool(args << list);
        QCOMPARE(run.status, 0);
        QList<int> summaries;
        for (const QString &text : LogTexts(run.out).filter(u"Run ended (Done): "_s)) {
            for (int i = 1; i <= 4; ++i) {
                if (text.contains(u"/src%1/ > "_s.arg(i)))
                    summaries << i;
            }
        }
        QCOMPARE(summaries, ran);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(QFile::exists(Path(u"dest%1/f.txt"_s.arg(i))), ran.contains(i));
    }

    // SIGTERM in the middle of a large file: the run stops as Stop stops it,
    // leaving neither the file nor a temporary, and the next entry never starts.
    void sigtermStopsTheRun()
    {
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        QVERIFY(QDir().mkpath(src));
        {
            // Sparse: made at once, yet copied as 4 GiB of real blocks.
            QFile big(src + u"/big.bin"_s);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(4) << 30));
        }
        WriteFile(Path(u"src2/small.txt"_s), "small");
        const QString list = WriteList(Path(u"jobs.vnt"_s), {Entry(src, dest), Entry(Path(u"src2"_s), Path(u"dest2"_s))});
        const QByteArray listBefore = ReadAll(list);

        QProcess process;
        process.start(QStringLiteral(VANTOR_RUN_BIN), {list});
        QVERIFY(process.waitForStarted());
        const auto kill = qScopeGuard([&] { if (process.state() != QProcess::NotRunning) process.kill(); process.waitForFinished(); });
        QTRY_VERIFY_WITH_TIMEOUT(WritesBelow(process.processId(), dest), 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);

        QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(!QFile::exists(Path(u"dest2"_s)));
        const QStringList texts = LogTexts(process.readAllStandardOutput());
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.constLast().startsWith(u"Run ended (Stopped): %1/ > %2/"_s.arg(src, dest)),
                 qPrintable(texts.constLast()));
        QVERIFY(texts.filter(u"src2"_s).isEmpty());
        QCOMPARE(ReadAll(list), listBefore);
    }

    // Lines go out in batches, yet a batch does not wait for the next line:
    // the line of a small file copied before a big one is out while the big
    // one is still being copied.
    void linesOutWhileACopyGoesOn()
    {
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        WriteFile(src + u"/small.txt"_s, "small");
        QVERIFY(QDir().mkpath(src + u"/sub"_s));
        {
            QFile big(src + u"/sub/big.bin"_s);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(4) << 30));
        }
        const QString list = WriteList(Path(u"jobs.vnt"_s), {Entry(src, dest)});
        QProcess process;
        process.start(QStringLiteral(VANTOR_RUN_BIN), {list});
        QVERIFY(process.waitForStarted());
        const auto kill = qScopeGuard([&] { if (process.state() != QProcess::NotRunning) process.kill(); process.waitForFinished(); });
        QTRY_VERIFY_WITH_TIMEOUT(WritesBelow(process.processId(), dest + u"/sub"_s), 30000);
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("small.txt"), 10000);
        QVERIFY(WritesBelow(process.processId(), dest + u"/sub"_s));
        QVERIFY(!out.contains("big.bin"));
        QVERIFY(out.endsWith('\n'));
    }

    // Two runners into one destination at once: the later one waits for the
    // earlier, so no file of one is written between two files of the other.
    // The first is held (SIGSTOP) in the middle of its run until the second
    // has said it waits: a run that simply came first proves nothing.
    void sameDestinationNeverInterleaves()
    {
        const QString dest = Path(u"dest"_s);
        for (const char *side : {"a", "b"}) {
            for (int i = 0; i < 60; ++i)
                WriteFile(Path(u"src-%1/%1%2.bin"_s.arg(QLatin1StringView(side)).arg(i, 3, 10, QChar(u'0'))),
                          QByteArray(1 << 20, side[0]));
        }
        const QString list = WriteList(Path(u"jobs.vnt"_s),
                                       {Entry(Path(u"src-a"_s), dest, ctCopy), Entry(Path(u"src-b"_s), dest, ctCopy)});
        QProcess first, second;
        const auto end = qScopeGuard([&] {
            for (QProcess *p : {&first, &second}) {
                if (p->state() != QProcess::NotRunning) {
                    ::kill(pid_t(p->processId()), SIGCONT);
                    p->kill();
                    p->waitForFinished();
                }
            }
        });
        // Whichever copies first holds the destination: it is held still the
        // moment its first line arrives.
        QByteArray outs[2];
        QProcess *holder = nullptr;
        for (QProcess *p : {&first, &second}) {
            QByteArray &out = outs[p == &first ? 0 : 1];
            connect(p, &QProcess::readyReadStandardOutput, this, [p, &out, &holder] {
                out += p->readAllStandardOutput();
                if (!holder && out.contains("Copying: ")) {
                    holder = p;
                    ::kill(pid_t(p->processId()), SIGSTOP);
                }
            });
        }
        first.start(QStringLiteral(VANTOR_RUN_BIN), {u"--entry"_s, u"1"_s, list});
        second.start(QStringLiteral(VANTOR_RUN_BIN), {u"--entry"_s, u"2"_s, list});
        QTRY_VERIFY_WITH_TIMEOUT(holder != nullptr, 30000);
        QProcess *waiter = holder == &first ? &second : &first;
        const QByteArray &waiterOut = outs[waiter == &first ? 0 : 1];
        const QByteArray waiting = u"Waiting for another run into %1/ to end"_s.arg(dest).toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(waiterOut.contains(waiting), 30000);
        QVERIFY(!waiterOut.contains("Copying: "));
        QVERIFY(holder->state() == QProcess::Running);
        QCOMPARE(::kill(pid_t(holder->processId()), SIGCONT), 0);

        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const QStringList texts = LogTexts(outs[0] + first.readAllStandardOutput() + outs[1]
                                           + second.readAllStandardOutput());
        QCOMPARE(texts.filter(u"Run ended (Done)"_s).size(), 2);
        QCOMPARE(texts.filter(QString::fromUtf8(waiting)).size(), 1);

        // Each copy is renamed into place when it is complete, which sets the
        // file's change time: the two runs' spans of those times do not overlap.
        qint64 span[2][2] = {{LLONG_MAX, LLONG_MIN}, {LLONG_MAX, LLONG_MIN}};
        const QStringList names = QDir(dest).entryList(QDir::Files);
        QCOMPARE(names.size(), 120);
        for (const QString &name : names) {
            const int side = name.startsWith(u'a') ? 0 : 1;
            const qint64 changed = ChangeTimeNs(dest + u'/' + name);
            span[side][0] = std::min(span[side][0], changed);
            span[side][1] = std::max(span[side][1], changed);
        }
        QVERIFY2(span[0][1] < span[1][0] || span[1][1] < span[0][0],
                 qPrintable(u"a: %1..%2, b: %3..%4"_s.arg(span[0][0]).arg(span[0][1]).arg(span[1][0]).arg(span[1][1])));
    }

    // A replicate run that would delete most of its destination: without
    // --yes it deletes nothing and ends "Refused" (the copy pass still runs);
    // with it, it deletes and says so in the log.
    void massDeletionNeedsYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("without --yes") << false;
        QTest::newRow("with --yes") << true;
    }
    void massDeletionNeedsYes()
    {
        QFETCH(bool, yes);
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        WriteFile(src + u"/kept.txt"_s, "kept");
        WriteFile(src + u"/new.txt"_s, "new");
        WriteFile(dest + u"/kept.txt"_s, "kept");
        for (int i = 0; i < 20; ++i)
            WriteFile(dest + u"/gone%1.txt"_s.arg(i), "gone");
        const QString list = WriteList(Path(u"jobs.vnt"_s), {Entry(src, dest)});   // limit 50%

        QStringList args{list};
        if (yes)
            args.prepend(u"--yes"_s);
        const TToolRun run = RunTool(args);
        QCOMPARE(run.status, yes ? 0 : 2);
        const QStringList texts = LogTexts(run.out);
        QCOMPARE(ReadAll(dest + u"/new.txt"_s), QByteArray("new"));
        const QStringList left = QDir(dest).entryList(QDir::Files);
        if (yes) {
            QCOMPARE(left, QStringList({u"kept.txt"_s, u"new.txt"_s}));
            QCOMPARE(texts.filter(u"Mass deletion allowed by --yes: 20 of 22 files"_s).size(), 1);
        } else {
            QCOMPARE(left.size(), 22);
            QCOMPARE(texts.filter(u"Mass deletion held back, nothing deleted: 20 of 22 files"_s).size(), 1);
            QVERIFY2(texts.constLast().startsWith(u"Run ended (Refused)"_s), qPrintable(texts.constLast()));
        }
    }

    // A destination that lies on another disk than at the entry's last run
    // (here: remembered otherwise) is refused, also with --yes and in a dry
    // run; --accept-disk accepts the new disk and the run goes ahead.
    void newDiskNeedsAcceptDisk()
    {
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        WriteFile(src + u"/first.txt"_s, "first");
        const QString list = WriteList(Path(u"jobs.vnt"_s), {Entry(src, dest)});
        QCOMPARE(RunTool({list}).status, 0);
        QVERIFY(PretendRememberedDisk(dest + u'/', u"DestDisk"_s, u"exFAT:1234-ABCD"_s));
        WriteFile(src + u"/second.txt"_s, "second");

        for (const QStringList &args : {QStringList{u"--yes"_s, list}, QStringList{u"--dry-run"_s, list}}) {
            const TToolRun refused = RunTool(args);
            QCOMPARE(refused.status, 2);
            QVERIFY(!QFile::exists(dest + u"/second.txt"_s));
            const QString said = QString::fromUtf8(args[0] == u"--yes" ? refused.out : refused.err);
            QVERIFY2(said.contains(u"Destination disk seems to be missing"_s) && said.contains(u"--accept-disk"_s),
                     qPrintable(said));
        }
        const TToolRun accepted = RunTool({u"--accept-disk"_s, list});
        QCOMPARE(accepted.status, 0);
        QCOMPARE(ReadAll(dest + u"/second.txt"_s), QByteArray("second"));
        QCOMPARE(LogTexts(accepted.out).filter(u"New disk accepted: %1/"_s.arg(dest)).size(), 1);
        QCOMPARE(RunTool({list}).status, 0);   // the new disk is the remembered one now
    }

    // A run with versions, then --undo-last: the destination is as it was,
    // byte for byte and time for time. A second undo finds nothing; an entry
    // without versions cannot be undone; a file changed after the run is left
    // alone and the undo fails.
    void undoLastRun()
    {
        const QString src = Path(u"src"_s);
        const QString dest = Path(u"dest"_s);
        WriteFile(src + u"/new.txt"_s, "new");
        WriteFile(src + u"/sub/changed.txt"_s, "changed in the source");
        WriteFile(dest + u"/sub/changed.txt"_s, "as it was");
        WriteFile(dest + u"/deleted.txt"_s, "deleted by the run");
        QVERIFY(QFile::setPermissions(dest + u"/deleted.txt"_s, QFile::ReadOwner | QFile::WriteOwner));
        TJobListEntry entry = Entry(src, dest);
        entry.Versions = 1;
        entry.VersionsFolder = Path(u"versions"_s);   // outside the tree compared
        TJobListEntry plain = Entry(src, Path(u"plain"_s));
        const QString list = WriteList(Path(u"jobs.vnt"_s), {entry, plain});

        const TreeSnapshot before(dest, false);   // folder times change with their files
        QCOMPARE(RunTool({u"--entry=1"_s, list}).status, 0);
        QVERIFY(!(TreeSnapshot(dest, false) == before));
        TToolRun undo = RunTool({u"--undo-last"_s, u"--entry=1"_s, list});
        QCOMPARE(undo.status, 0);
        QVERIFY2(TreeSnapshot(dest, false) == before, qPrintable(TreeSnapshot(dest, false).Diff(before)));
        QCOMPARE(LogTexts(undo.out).filter(u"undone: 1 files removed, 2 put back"_s).size(), 1);

        undo = RunTool({u"--undo-last"_s, u"--entry=1"_s, list});
        QCOMPARE(undo.status, 2);
        QCOMPARE(LogTexts(undo.out).filter(u"No run left to undo"_s).size(), 1);
        undo = RunTool({u"--undo-last"_s, u"--entry=2"_s, list});
        QCOMPARE(undo.status, 2);
        QCOMPARE(LogTexts(undo.out).filter(u"Only runs that keep versions can be undone"_s).size(), 1);

        // Run again, then change a file the run wrote: it stays as the user left it.
        QCOMPARE(RunTool({u"--entry=1"_s, list}).status, 0);
        WriteFile(dest + u"/new.txt"_s, "edited after the run");
        undo = RunTool({u"--undo-last"_s, u"--entry=1"_s, list});
        QCOMPARE(undo.status, 1);
        QCOMPARE(ReadAll(dest + u"/new.txt"_s), QByteArray("edited after the run"));
        QCOMPARE(ReadAll(dest + u"/sub/changed.txt"_s), QByteArray("as it was"));
        QCOMPARE(LogTexts(undo.out).filter(u"Changed since the run, left alone: "_s).size(), 1);
    }
};

QTEST_MAIN(tst_vantor_run)
#include "tst_vantor_run.moc"
