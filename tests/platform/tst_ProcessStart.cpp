// What every program sets up at start: the open-file limit, shown on a real
// tree deeper than the usual limit allows, and Qt's own dialog texts in the
// desktop's language, shown on a real message box. Both run in child
// processes (this program again), which get their own limits and locale.
#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>

#include "ProcessStart.h"
#include "RunHost.h"
#include "TestFolders.h"
#include "ut_General.h"
#include "ut_classes.h"

using namespace Qt::StringLiterals;

namespace {

// Deeper than the usual soft limit of 1,024 open files allows a run to walk.
constexpr int kDepth = 1100;

QString DeepFolder(const QString &root)
{
    QString path = root;
    for (int level = 0; level < kDepth; ++level)
        path += u"d/"_s;
    return path;
}

// Child: starts like a program, copies `src` to `dst` and prints the soft
// limit it ended up with and every log line of the run.
int CopyChild(const QString &src, const QString &dst)
{
    PrepareProcess();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    QTextStream out(stdout);
    out << "soft=" << quint64(limit.rlim_cur) << '\n';
    RunHost host;
    TDataObject *entry = host.list.AddRow();
    entry->FSource = src;
    entry->FDest = dst;
    entry->FFileMask = u"*.*"_s;
    entry->FCopyType = ctCopy;
    if (!entry->StartRun() || !WaitUntil([&] { return !entry->Running(); }, 120000))
        return 2;
    for (const QString &line : std::as_const(host.log))
        out << line << '\n';
    return 0;
}

// Child: starts like a program, shows its window and a question, and prints
// the question's button texts.
int MessageBoxChild()
{
    PrepareProcess();
    QMainWindow window;
    window.show();
    QMessageBox box(QMessageBox::Question, u"Vantor"_s, u"Save Changes?"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &window);
    QTextStream out(stdout);
    QTimer::singleShot(0, &box, [&] {
        for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            out << box.button(button)->text() << '\n';
        box.reject();
    });
    box.exec();
    return 0;
}

// Runs this program as a child with `arguments`, the open-file limits
// `soft`/`hard` (0: inherited) and `environment`; its standard output, or
// an empty list when it failed.
QStringList RunChild(const QStringList &arguments, rlim_t soft = 0, rlim_t hard = 0,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (soft) {
        child.setChildProcessModifier([soft, hard] {
            const rlimit limit{soft, hard};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(3);
        });
    }
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("child %s ended with %d", qPrintable(arguments.join(u' ')), child.exitCode());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class tst_ProcessStart : public QObject
{
    Q_OBJECT

private slots:
    void softLimitRisesToHard()
    {
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256)
            QSKIP("hard limit of open files too low to lower the soft one");
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 256;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &limit) == 0);

        const quint64 raised = RaiseOpenFileLimit();
        QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
        QCOMPARE(limit.rlim_max, hard);
        if (hard != RLIM_INFINITY)
            QCOMPARE(limit.rlim_cur, hard);
        else
            QVERIFY(limit.rlim_cur > 256);
        QCOMPARE(raised, quint64(limit.rlim_cur));
        QCOMPARE(RaiseOpenFileLimit(), raised); // again: nothing left to raise
    }

    // A tree deeper than the usual limit, copied by a child started with a
    // soft limit of 1,024: with a higher hard limit the whole tree arrives;
    // where the hard limit is 1,024 too, the deep part fails and says so.
    void deepTree_data()
    {
        QTest::addColumn<quint64>("hard");
        QTest::addColumn<bool>("whole");
        QTest::newRow("soft limit raised to the hard one") << quint64(8192) << true;
        QTest::newRow("hard limit too low") << quint64(1024) << false;
    }

    void deepTree()
    {
        QFETCH(quint64, hard);
        QFETCH(bool, whole);
        rlimit own{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &own) == 0);
        if (own.rlim_max != RLIM_INFINITY && own.rlim_max < hard)
            QSKIP("hard limit of open files below what this case needs");

        TestFolders dirs;
        const QString src = dirs.createDir(u"src"_s) + u'/';
        const QString dst = dirs.createDir(u"dst"_s) + u'/';
        dirs.createFile(u"src/top.txt"_s, "top");
        const QString deepRelative = DeepFolder(QString()) + u"deep.txt"_s;
        QVERIFY(QDir().mkpath(DeepFolder(src)));
        {
            QFile deep(src + deepRelative);
            QVERIFY(deep.open(QIODevice::WriteOnly));
            deep.write("deep");
        }

        const QStringList out = RunChild({u"--copy"_s, src, dst}, 1024, rlim_t(hard));
        QVERIFY(!out.isEmpty());
        QCOMPARE(TestFolders::read(dst + u"top.txt"_s), "top"_ba);
        QCOMPARE(TestFolders::read(dst + deepRelative), whole ? "deep"_ba : "<missing>"_ba);
        QCOMPARE(out.constFirst(), u"soft=%1"_s.arg(hard));

        const QString summary = out.constLast();
        QVERIFY2(summary.contains(u"Run ended ("_s), qPrintable(summary));
        if (whole) {
            QVERIFY2(summary.endsWith(u", 2 copied, 0 deleted, 0 failed"_s), qPrintable(summary));
            return;
        }
        // The part that could not be reached is named in the log and counted,
        // never passed over as if it were not there.
        const QString unreadable = UiText::sFolderUnreadable.arg(src);
        QVERIFY2(std::any_of(out.cbegin(), out.cend(), [&](const QString &line) { return line.startsWith(unreadable); }),
                 qPrintable(out.join(u'\n').left(2000)));
        QVERIFY2(summary.startsWith(u"Run ended (Failed)"_s) && summary.endsWith(u", 1 copied, 0 deleted, 1 failed"_s),
                 qPrintable(summary));
    }

    // The buttons of a question follow the desktop's language, as the
    // platform's own would; a language Qt has no texts for keeps English.
    void qtTextsFollowTheDesktop_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("German desktop") << u"de_DE.UTF-8"_s << QStringList{u"&Ja"_s, u"&Nein"_s, u"Abbrechen"_s};
        QTest::newRow("no language") << u"C.UTF-8"_s << QStringList{u"&Yes"_s, u"&No"_s, u"Cancel"_s};
    }

    void qtTextsFollowTheDesktop()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, buttons);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"LANGUAGE"_s);
        environment.remove(u"LC_MESSAGES"_s);
        environment.insert(u"LANG"_s, locale);
        environment.insert(u"LC_ALL"_s, locale);
        QCOMPARE(RunChild({u"--message-box"_s}, 0, 0, environment), buttons);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == u"--copy"_s)
        return CopyChild(arguments.value(2), arguments.value(3));
    if (arguments.value(1) == u"--message-box"_s)
        return MessageBoxChild();
    tst_ProcessStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ProcessStart.moc"
