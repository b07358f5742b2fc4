// The update run end to end: the real window against real FTP and HTTP servers
// on loopback, with its log, bars, button states, Cancel and Close.
#include "ErrorBox.h"
#include "ProfileFile.h"
#include "ShellOpen.h"
#include "TestServers.h"
#include "Unit1.h"

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Fills size bytes with seed + i % 13, so files made with different seeds differ at every
// position: Bytes(1000, 'b') runs 'b'..'n' and starts again, and initTestCase gives f1..f4 the
// seeds 'b'..'e'.
QByteArray Bytes(qint64 size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(seed + i % 13);
    return data;
}

// The "<missing>" marker keeps an absent file from comparing equal to an empty one, which
// emptyFileAddsNoBytes needs when it expects empty.bin to exist with no bytes.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Without a publisher key every update says so before its first file.
const QString kUnsigned = QStringLiteral("This update is not signed: no publisher key is set, so its files are not checked.");

} // namespace

// Qt Test runs every private slot as a case; initTestCase runs once, and init and cleanup run
// around each case.
class tst_Unit1 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ftpUpdateWithDetails();
    void httpUpdateWithoutDetails();
    void nothingToUpdate();
    void emptyFtpList();
    void emptyFileAddsNoBytes();
    void serverErrorEndsTheRun();
    void cancelDuringTransfer();
    void closeDuringRun();
    void httpRunUsesTwoConnections();
    void emptyLinesWithoutInfo_data();
    void emptyLinesWithoutInfo();
    void deliveredProgramStarts_data();
    void deliveredProgramStarts();
    void progressStartsFromZeroAtEveryRun();
    void windowShowsTheProductIcon();

private:
    // Puts the descriptor on the server; returns its size.
    qint64 publish(const QByteArray &descriptor);
    // Writes Updater.ini with CRLF line ends; Protocol chooses between the FTP and HTTP sections,
    // both of which always point at the loopback servers.
    void writeSettings(const QString &protocol, int updateId);
    int runEventLoop(const std::function<void()> &start);

    // Started once in initTestCase and shared by every case, so a case that changes the served
    // folder must put it back.
    TestServers servers;
    QTemporaryDir serverRoot;
    quint16 ftpPort = 0;
    quint16 httpPort = 0;
    // Replaced in init, which deletes the previous case's folder, so each case starts with an
    // empty install folder, working folder and settings file.
    std::unique_ptr<QTemporaryDir> local;
    QString install, work, iniPath;
    // boxes holds "caption|text" of each error box and opened holds "target|parameters" of each
    // shell open; the handlers record them instead of showing or launching anything.
    QStringList boxes, opened;
};

void tst_Unit1::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Update"));
    QVERIFY(serverRoot.isValid());
    // A port of 0 means the server did not start, and lastError then gives the reason in the
    // failure message.
    ftpPort = servers.startFtp(serverRoot.path());
    QVERIFY2(ftpPort, qPrintable(servers.lastError()));
    httpPort = servers.startHttp(serverRoot.path());
    QVERIFY2(httpPort, qPrintable(servers.lastError()));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("f%1.bin").arg(i)), Bytes(1000, char('a' + i))));
    // A zero-byte file for emptyFileAddsNoBytes.
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("empty.bin")), QByteArray()));
    // Writes its parameters, one a line, to "marker" beside itself.
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("tool.sh")),
                          "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/marker.tmp\" && mv \"$d/marker.tmp\" \"$d/marker\"\n"));
    // 16 * 1024 * 1024 = 16777216 bytes, large enough that the clicks cancelDuringTransfer posts
    // at the start of this transfer are handled before it ends.
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("big.bin")), Bytes(16 * 1024 * 1024, 'z')));
    // Set once for the whole run; init only clears the list.
    SetErrorBoxHandler([this](QWidget *, const QString &caption, const QString &text) {
        boxes << caption + u'|' + text;
    });
}

void tst_Unit1::init()
{
    local = std::make_unique<QTemporaryDir>();
    QVERIFY(local->isValid());
    install = local->filePath(QStringLiteral("app")) + u'/';
    work = local->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(install) && QDir().mkpath(work));
    // The settings use the relative LocalFile=update.ini, so the descriptor copy lands in work,
    // where ftpUpdateWithDetails and closeDuringRun look for it.
    QVERIFY(QDir::setCurrent(work));
    iniPath = local->filePath(QStringLiteral("Updater.ini"));
    boxes.clear();
    opened.clear();
    // Records target and parameters instead of launching; deliveredProgramStarts clears it to use
    // the real shell open.
    SetShellOpenHandler([this](const QString &t, const QString &p) { opened << t + u'|' + p; });
}

void tst_Unit1::cleanup()
{
    SetShellOpenHandler({});
    // Moves the working directory out of work, because the next init deletes that folder when it
    // replaces local.
    QDir::setCurrent(QDir::tempPath());
}

qint64 tst_Unit1::publish(const QByteArray &descriptor)
{
    QByteArray text = descriptor;
    text.replace("%P", QByteArray::number(httpPort)).replace("%I", install.toUtf8());
    if (!WriteTestFile(serverRoot.filePath(QStringLiteral("update.ini")), text))
        qFatal("cannot publish the descriptor");
    return text.size();
}

void tst_Unit1::writeSettings(const QString &protocol, int updateId)
{
    // CurrentVersion=2.0 matches the "2.0\" prefix of every section the descriptors here use, and
    // UpdateID is the number a run compares with the descriptor's.
    const QByteArray ini = "[Settings]\r\nCurrentVersion=2.0\r\nInstallDir=" + install.toUtf8()
                           + "\r\nProtocol=" + protocol.toUtf8() + "\r\nUpdateID=" + QByteArray::number(updateId)
                           + "\r\n[FTP]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(ftpPort)
                           + "\r\nLocalFile=update.ini\r\nRemoteFile=/update.ini\r\n"
                             "[HTTP]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(httpPort)
                           + "\r\nLocalFile=update.ini\r\nRemoteFile=/update.ini\r\n";
    QFile f(iniPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini);
}

// Runs the application's message loop as the program does, until the window
// ends it; 99 when it never does.
int tst_Unit1::runEventLoop(const std::function<void()> &start)
{
    QTimer guard;
    guard.setSingleShot(true);
    // After 60 s the loop ends with 99, so a window that never quits fails the comparison with 0
    // instead of hanging the test.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    // Posted with a zero delay, so start runs inside exec; an exit called before exec starts would
    // be lost.
    QTimer::singleShot(0, qApp, start);
    return QCoreApplication::exec();
}

// Shared descriptor: two Info lines, details on, UpdateID 7, three FTP files (one into Sub, one to
// an absolute path with a trailing '*'), the Sub folder, and two Run entries. The expectations in
// ftpUpdateWithDetails are that "Faster=yes" logs as "Faster", "--go now" follows the '|', and '*'
// is dropped from targets.
static const QByteArray kThreeFiles =
    "[2.0\\Info]\r\nVersion 2.1\r\nFaster=yes\r\n"
    "[ShowDetails]\r\nShow=1\r\n"
    "[2.0\\UpdateID]\r\nUpdateID=7\r\n"
    "[2.0\\Files\\FTP]\r\n/f1.bin=f1.bin\r\n/f2.bin=Sub\\f2.bin\r\n/f3.bin=%If3copy.bin*\r\n"
    "[2.0\\Directory]\r\nSub=1\r\n"
    "[2.0\\Run]\r\n1=f1.bin|--go now\r\n2=/opt/none/tool*\r\n";

void tst_Unit1::ftpUpdateWithDetails()
{
    const qint64 descriptorBytes = publish(kThreeFiles);
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    form.show();

    // In the middle of the second file the total bar counts the descriptor, the
    // first file and half of the second against the three files' 3000 bytes.
    int transfers = 0;
    int midSecondFile = -1;
    int timerRunning = 0;
    // OnWorkBegin fires once for the descriptor and once for each file, so the third call is the
    // second file; emitting OnWork(wmRead, 500) by hand reports 500 bytes of it as read.
    connect(form.ftp, &FTP_CHECK::OnWorkBegin, this, [&] {
        timerRunning += form.Timer->isActive();
        if (++transfers == 3) {
            emit form.ftp->OnWork(wmRead, 500);
            midSecondFile = form.ProgressBar2->value();
        }
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(boxes, QStringList());
    QCOMPARE(transfers, 4);
    const double expected = double(1000 + 500 + descriptorBytes) / 3000 * 100;
    QCOMPARE(midSecondFile, qRound(expected));
    QCOMPARE(form.ProgressBar2->value(), 100); // the descriptor's bytes push it to the end
    QCOMPARE(form.ProgressBar1->value(), 100);
    // The time-left timer runs during each FTP transfer only.
    QCOMPARE(timerRunning, 4);
    QVERIFY(!form.Timer->isActive());

    // "2.93 KB" is 3000 / 1024 = 2.9297 rounded to two places, and the "Created" line shows the
    // Sub folder below the install path.
    QCOMPARE(form.LogLines(), QStringList({QStringLiteral("Version 2.1"), QStringLiteral("Faster"), QString(), kUnsigned,
                                           QStringLiteral("Created: ") + install + QStringLiteral("Sub"),
                                           QStringLiteral("Update size: 2.93 KB"), QStringLiteral("/f1.bin"),
                                           QStringLiteral("/f2.bin"), QStringLiteral("/f3.bin"), QString(),
                                           QStringLiteral("Done.")}));
    QCOMPARE(ReadAll(install + QStringLiteral("f1.bin")), Bytes(1000, 'b'));
    QCOMPARE(ReadAll(install + QStringLiteral("Sub/f2.bin")), Bytes(1000, 'c'));
    QCOMPARE(ReadAll(install + QStringLiteral("f3copy.bin")), Bytes(1000, 'd'));
    // After a full run the settings file takes the descriptor's UpdateID, 7 instead of 5.
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 7);
    // The second entry has no '|', so it opens with empty parameters and its '*' is gone.
    QCOMPARE(opened, QStringList({install + QStringLiteral("f1.bin|--go now"), QStringLiteral("/opt/none/tool|")}));
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
    QVERIFY(form.ComboBox1->isEnabled());

    // "Close" ends the program at once and leaves the descriptor copy; the
    // close box deletes it.
    const QString copy = work + QStringLiteral("/update.ini");
    QCOMPARE(ReadAll(copy).size(), descriptorBytes);
    // An exit code of 0 and not the guard's 99 shows that the Close click itself ended the loop.
    QCOMPARE(runEventLoop([&] { form.Button1->click(); }), 0);
    QVERIFY(QFile::exists(copy));
    QVERIFY(form.close());
    QVERIFY(!QFile::exists(copy));
}

void tst_Unit1::httpUpdateWithoutDetails()
{
    // The first three URLs name no port yet are expected to reach the test server on httpPort;
    // only the fourth names it, through %P.
    publish("[2.0\\Info]\r\nFour files\r\n[2.0\\UpdateID]\r\nUpdateID=6\r\n"
            "[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/f1.bin=a.bin\r\nhttp://127.0.0.1/f2.bin=b.bin\r\n"
            "http://127.0.0.1/f3.bin=c.bin\r\nhttp://127.0.0.1:%P/f4.bin=d.bin\r\n");
    writeSettings(QStringLiteral("HTTP"), 5);
    TForm1 form(iniPath);
    QList<int> totals;
    // Five ends: the descriptor, then the four files, each 1000 of 4000 bytes.
    connect(form.http, &THttpClient::OnWorkEnd, this, [&] { totals << form.ProgressBar2->value(); });
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(boxes, QStringList());
    // The descriptor's transfer counts nothing; each file adds a quarter.
    QCOMPARE(totals, QList<int>({0, 25, 50, 75, 100}));
    QCOMPARE(form.TimeStat->text(), QString()); // the timer only runs for FTP
    // Without a ShowDetails section, no Created, size or file lines appear.
    QCOMPARE(form.LogLines(), QStringList({QStringLiteral("Four files"), QString(), kUnsigned, QString(), QStringLiteral("Done.")}));
    for (const auto &[name, seed] : {std::pair{"a.bin", 'b'}, {"b.bin", 'c'}, {"c.bin", 'd'}, {"d.bin", 'e'}})
        QCOMPARE(ReadAll(install + QString::fromLatin1(name)), Bytes(1000, seed));
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 6);
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

void tst_Unit1::nothingToUpdate()
{
    publish(kThreeFiles);
    // Updater.ini already holds UpdateID 7, the descriptor's own, so the run must find nothing to
    // do: no folder, no file, no Run entry.
    writeSettings(QStringLiteral("HTTP"), 7);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.LogLines(), QStringList({QStringLiteral("There is nothing to update.")}));
    QCOMPARE(form.Button1->text(), QStringLiteral("Update"));
    QVERIFY(form.ComboBox1->isEnabled());
    QVERIFY(!QFile::exists(install + QStringLiteral("f1.bin")));
    QVERIFY(!QFile::exists(install + QStringLiteral("Sub")));
    QVERIFY(opened.isEmpty());
    QVERIFY(boxes.isEmpty());
}

void tst_Unit1::emptyFtpList()
{
    // No Files section at all: the expected log has no size or file lines even with details on,
    // yet the Run entry still starts with its '*' dropped ("-x").
    publish("[2.0\\Info]\r\nJust a tool\r\n[ShowDetails]\r\nShow=1\r\n[2.0\\UpdateID]\r\nUpdateID=8\r\n"
            "[2.0\\Run]\r\n1=/opt/tool|-x*\r\n");
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.LogLines(), QStringList({QStringLiteral("Just a tool"), QString(), kUnsigned, QString(), QStringLiteral("Done.")}));
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 8);
    QCOMPARE(opened, QStringList({QStringLiteral("/opt/tool|-x")}));
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

// An empty file raises no progress notification, so it must not count the
// previous transfer's bytes a second time in the total bar.
void tst_Unit1::emptyFileAddsNoBytes()
{
    // Four transfers: descriptor, f1, empty.bin, f2, so the fourth begin in the handler below is
    // f2.
    const qint64 descriptorBytes = publish("[2.0\\Info]\r\nWith an empty file\r\n[2.0\\UpdateID]\r\nUpdateID=6\r\n"
                                           "[2.0\\Files\\FTP]\r\n/f1.bin=f1.bin\r\n/empty.bin=empty.bin\r\n/f2.bin=f2.bin\r\n");
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    int transfers = 0;
    int midLastFile = -1;
    connect(form.ftp, &FTP_CHECK::OnWorkBegin, this, [&] {
        if (++transfers == 4) {
            emit form.ftp->OnWork(wmRead, 500);
            midLastFile = form.ProgressBar2->value();
        }
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(boxes, QStringList());
    QCOMPARE(transfers, 4);
    // With a 200-byte descriptor this would be (200 + 1000 + 0 + 500) / 2000 * 100 = 85.
    QCOMPARE(midLastFile, qRound(double(descriptorBytes + 1000 + 0 + 500) / 2000 * 100));
    // Empty, not "<missing>": the zero-byte target was created.
    QCOMPARE(ReadAll(install + QStringLiteral("empty.bin")), QByteArray());
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

void tst_Unit1::serverErrorEndsTheRun()
{
    // missing.bin is not on the server, so the second file fails; the test expects the FTP reply,
    // beginning with 550, as the box text under the caption "Update".
    publish("[2.0\\Info]\r\nBroken\r\n[2.0\\UpdateID]\r\nUpdateID=9\r\n"
            "[2.0\\Files\\FTP]\r\n/f1.bin=f1.bin\r\n/missing.bin=m.bin\r\n/f2.bin=f2.bin\r\n"
            "[2.0\\Run]\r\n1=/opt/tool*\r\n");
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Update|550")), qPrintable(boxes.first()));
    QVERIFY(boxes.first().endsWith(u'.'));
    // After the error the button still reads "Cancel"; one click, at the end of this case, turns
    // it back into "Update".
    QCOMPARE(form.Button1->text(), QStringLiteral("Cancel"));
    QCOMPARE(ReadAll(install + QStringLiteral("f1.bin")), Bytes(1000, 'b')); // what was done stays
    QVERIFY(!QFile::exists(install + QStringLiteral("f2.bin")));
    // A failed run leaves UpdateID at 5, so the same update is offered again.
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 5);
    QVERIFY(opened.isEmpty());
    QVERIFY(!form.LogLines().contains(QStringLiteral("Done.")));
    // No run is in progress: the protocol can be switched right away.
    QVERIFY(form.ComboBox1->isEnabled());

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), QStringLiteral("Update"));
}

void tst_Unit1::cancelDuringTransfer()
{
    publish("[2.0\\Info]\r\nLarge\r\n[2.0\\UpdateID]\r\nUpdateID=9\r\n"
            "[2.0\\Files\\FTP]\r\n/f1.bin=f1.bin\r\n/big.bin=big.bin\r\n/f2.bin=f2.bin\r\n"
            "[2.0\\Run]\r\n1=/opt/tool*\r\n");
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    form.show();

    // The user clicks twice while the large file arrives: the first click
    // cancels, the second (now on "Update") must not start a run inside it.
    int transfers = 0;
    QStringList captionsInTransfer;
    connect(form.ftp, &FTP_CHECK::OnWorkBegin, this, [&] {
        if (++transfers == 3) {
            // Two posted clicks run only when events are processed during the big.bin transfer;
            // the captions seen at OnWorkEnd show where they were handled.
            QTimer::singleShot(0, form.Button1, &QPushButton::click);
            QTimer::singleShot(0, form.Button1, &QPushButton::click);
        }
    });
    connect(form.ftp, &FTP_CHECK::OnWorkEnd, this, [&] { captionsInTransfer << form.Button1->text(); });
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QVERIFY(boxes.isEmpty());
    QCOMPARE(transfers, 3);
    // The clicks were handled inside the transfer, which then went on to its end.
    QCOMPARE(captionsInTransfer, QStringList({QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("Update")}));
    QCOMPARE(form.Button1->text(), QStringLiteral("Update"));
    QVERIFY(form.ComboBox1->isEnabled());
    QCOMPARE(ReadAll(install + QStringLiteral("f1.bin")), Bytes(1000, 'b'));
    QVERIFY(!QFile::exists(install + QStringLiteral("big.bin"))); // no partial target
    QVERIFY(!QFile::exists(install + QStringLiteral("f2.bin")));
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 5);
    QVERIFY(opened.isEmpty());
    // The log stops after the unsigned notice: details are off, and "Done." is never written.
    QCOMPARE(form.LogLines(), QStringList({QStringLiteral("Large"), QString(), kUnsigned}));
    QVERIFY(!form.ftp->Connected());

    // The next run starts afresh and completes.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
    // 16777216 bytes: the full file this time.
    QCOMPARE(ReadAll(install + QStringLiteral("big.bin")).size(), 16 * 1024 * 1024);
}

void tst_Unit1::closeDuringRun()
{
    publish(kThreeFiles);
    writeSettings(QStringLiteral("FTP"), 5);
    TForm1 form(iniPath);
    form.show();
    const QString copy = work + QStringLiteral("/update.ini");

    int transfers = 0;
    bool copyGoneWhileRunning = false;
    bool shownWhileRunning = false;
    connect(form.ftp, &FTP_CHECK::OnWorkBegin, this, [&] {
        if (++transfers == 2)
            QTimer::singleShot(0, &form, &QWidget::close);
        if (transfers == 4) {
            // Checked at the fourth begin (f3): the copy is already gone and the window still
            // shows, after the close was handled.
            copyGoneWhileRunning = !QFile::exists(copy);
            shownWhileRunning = form.isVisible();
        }
    });
    QCOMPARE(runEventLoop([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); }), 0);

    QVERIFY(copyGoneWhileRunning);
    QVERIFY(shownWhileRunning);
    // The run went on to its end before the program ended.
    QCOMPARE(form.LogLines().constLast(), QStringLiteral("Done."));
    QCOMPARE(TProfileFile(iniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), 0), 7);
}

// One connection for the descriptor, one for all the files (nginx keeps it
// alive), and none per file.
void tst_Unit1::httpRunUsesTwoConnections()
{
    publish("[2.0\\UpdateID]\r\nUpdateID=6\r\n"
            "[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/f1.bin=a.bin\r\nhttp://127.0.0.1/f2.bin=b.bin\r\n"
            "http://127.0.0.1/f3.bin=c.bin\r\n");
    // The relay sits between the window and the HTTP server and counts connections and the request
    // bytes it passes on.
    RecordingRelay relay;
    const quint16 nginx = httpPort;
    // httpPort points at the relay only while the settings are written, so the window talks
    // through it; the port is restored because later cases use the member.
    httpPort = relay.start(nginx);
    writeSettings(QStringLiteral("HTTP"), 5);
    httpPort = nginx;
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(boxes, QStringList());
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
    QCOMPARE(ReadAll(install + QStringLiteral("c.bin")), Bytes(1000, 'd'));
    QCOMPARE(relay.connections(), 2);
    // Four GETs, the descriptor and three files; QTRY waits while the relay may still be
    // forwarding.
    QTRY_COMPARE(relay.received().count("GET "), 4);
}

void tst_Unit1::emptyLinesWithoutInfo_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("details");
    QTest::addColumn<QStringList>("log"); // %I: the install folder
    // Without details: an empty line, the unsigned notice, an empty line and "Done.".
    const QStringList plain{QString(), kUnsigned, QString(), QStringLiteral("Done.")};
    QTest::newRow("FTP") << QStringLiteral("FTP") << false << plain;
    QTest::newRow("HTTP") << QStringLiteral("HTTP") << false << plain;
    // With details, size 1000 shows as "1000 B", and Sub is created although no file goes into it.
    QTest::newRow("FTP, details") << QStringLiteral("FTP") << true
                                  << QStringList{QString(), kUnsigned, QStringLiteral("Created: %ISub"), QStringLiteral("Update size: 1000 B"),
                                                 QStringLiteral("/f1.bin"), QString(), QStringLiteral("Done.")};
}

// The empty lines around the description stand also when the descriptor has
// no description at all.
void tst_Unit1::emptyLinesWithoutInfo()
{
    QFETCH(QString, protocol);
    QFETCH(bool, details);
    QFETCH(QStringList, log);
    // The descriptor has both file lists, so the protocol column alone decides which one the run
    // uses.
    publish(QByteArray("[ShowDetails]\r\nShow=") + (details ? "1" : "0")
            + "\r\n[2.0\\UpdateID]\r\nUpdateID=6\r\n[2.0\\Directory]\r\nSub=1\r\n"
              "[2.0\\Files\\FTP]\r\n/f1.bin=f1.bin\r\n[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/f1.bin=f1.bin\r\n");
    writeSettings(protocol, 5);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes, QStringList());
    log.replaceInStrings(QStringLiteral("%I"), install);
    QCOMPARE(form.LogLines(), log);
    // The widget's text must equal LogLines joined with '\n', so LogLines is what the window
    // really shows.
    QCOMPARE(form.memo1->toPlainText(), log.join(u'\n'));
}

void tst_Unit1::deliveredProgramStarts_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::newRow("FTP") << QStringLiteral("FTP");
    QTest::newRow("HTTP") << QStringLiteral("HTTP");
}

// A script the update brings as a new file and names in its Run section
// really starts, through the real shell open, with its parameters.
void tst_Unit1::deliveredProgramStarts()
{
    QFETCH(QString, protocol);
    // An empty handler, so the real shell open starts the delivered script.
    SetShellOpenHandler({});
    publish("[2.0\\UpdateID]\r\nUpdateID=6\r\n"
            "[2.0\\Files\\FTP]\r\n/tool.sh=tool.sh\r\n[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/tool.sh=tool.sh\r\n"
            "[2.0\\Run]\r\n1=tool.sh|one \"two words\"\r\n");
    writeSettings(protocol, 5);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes, QStringList());
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
    const QString marker = install + QStringLiteral("marker");
    // The script runs as its own process and may finish after the click returns; it writes the
    // marker through a temporary file and a rename, so the marker never appears half written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QCOMPARE(ReadAll(marker), QByteArray("one\ntwo words\n"));
}

// A run that stopped half-way leaves its bars where they were; the next run
// starts again from zero.
void tst_Unit1::progressStartsFromZeroAtEveryRun()
{
    // For the first run only; f2.bin is written again further down, restoring the served folder
    // the other cases share.
    QVERIFY(QFile::remove(serverRoot.filePath(QStringLiteral("f2.bin"))));
    publish("[2.0\\UpdateID]\r\nUpdateID=6\r\n"
            "[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/f1.bin=a.bin\r\nhttp://127.0.0.1/f2.bin=b.bin\r\n");
    writeSettings(QStringLiteral("HTTP"), 5);
    TForm1 form(iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.size(), 1); // f2.bin is missing
    // Descriptor 0, f1 50, and the failed f2 still ends at 100.
    QCOMPARE(form.ProgressBar2->value(), 100); // the failed transfer's end counts too
    QCOMPARE(form.Button1->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), QStringLiteral("Update"));

    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("f2.bin")), Bytes(1000, 'c')));
    QList<int> atBegin, atEnd;
    connect(form.http, &THttpClient::OnWorkBegin, this,
            [&] { atBegin << form.ProgressBar1->value() << form.ProgressBar2->value(); });
    connect(form.http, &THttpClient::OnWorkEnd, this, [&] { atEnd << form.ProgressBar2->value(); });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.size(), 1);
    // At the descriptor's begin both bars are back at 0, though the last run left the total at
    // 100.
    QCOMPARE(atBegin.mid(0, 2), QList<int>({0, 0}));
    QCOMPARE(atEnd, QList<int>({0, 50, 100}));
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

// The update window carries the product's icon, drawn from the same SVG the
// main program and the desktop use.
void tst_Unit1::windowShowsTheProductIcon()
{
    // Only settings are needed; the window icon does not depend on a descriptor.
    writeSettings(QStringLiteral("HTTP"), 5);
    TForm1 form(iniPath);
    // Both images are converted to ARGB32, so the comparison is of pixels in one format; the SVG
    // is drawn antialiased at 32 x 32 on transparent pixels.
    const QImage shown = form.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QSvgRenderer renderer(QStringLiteral(VANTOR_SOURCE_DIR "/packaging/icons/vantor.svg"));
    QVERIFY(renderer.isValid());
    QPixmap expected(32, 32);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, 32, 32));
    painter.end();
    QCOMPARE(shown, expected.toImage().convertToFormat(QImage::Format_ARGB32));
}

// QTEST_MAIN creates the application object that the window and qApp need.
QTEST_MAIN(tst_Unit1)
#include "tst_Unit1.moc"
