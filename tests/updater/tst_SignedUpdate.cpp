// Signed updates end to end: the real window against real nginx and FTP
// servers on loopback, a relay that changes bytes in transit, and the
// publisher's tool.
#include "TestServers.h"
#include "Unit1.h"
#include "UpdateFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// The old and new scripts differ, so reading app.sh shows whether it was replaced.
const QByteArray kOldApp = "#!/bin/sh\necho old\n";
const QByteArray kNewApp = "#!/bin/sh\necho new\n";
// Contains "LIBRARY-CONTENT", which manInTheMiddleIsRefused has the relay swap for a text of the
// same length.
const QByteArray kLibrary = "LIBRARY-CONTENT of the new release\n";

// %P: the HTTP port the file URLs name.
const QByteArray kDescriptor =
    "[2.0\\Info]\r\nSigned release\r\n[ShowDetails]\r\nShow=1\r\n[2.0\\UpdateID]\r\nUpdateID=8\r\n"
    "[2.0\\Files\\FTP]\r\n/rel/app.sh=app.sh\r\n/rel/lib.bin=Sub\\lib.bin\r\n"
    "[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1:%P/rel/app.sh=app.sh\r\nhttp://127.0.0.1:%P/rel/lib.bin=Sub\\lib.bin\r\n"
    "[2.0\\Directory]\r\nSub=1\r\n"
    "[2.0\\Run]\r\n1=app.sh|--go\r\n";

// Fills in only what the tests vary. HTTPS and the proxy stay off, and an empty installDir means
// the fixture's own install folder.
UpdateFixture::Settings Setup(const QString &protocol, int updateId, const QString &publicKey, quint16 ftpPort,
                              quint16 httpPort)
{
    UpdateFixture::Settings s;
    s.protocol = protocol;
    s.updateId = updateId;
    s.publicKey = publicKey;
    s.ftpPort = ftpPort;
    s.httpPort = httpPort;
    return s;
}

// Returns "<missing>" rather than an empty array, so a comparison fails with a readable value.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The servers start once and are shared by every test. The release files under serverRoot are
// rewritten before each test. The single Publisher keeps one key pair for the whole run.
class tst_SignedUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signedUpdateApplies_data();
    void signedUpdateApplies();
    void refusedUpdateChangesNothing_data();
    void refusedUpdateChangesNothing();
    void replayedOlderDescriptorDoesNothing();
    void manInTheMiddleIsRefused();
    void publisherToolSignsARelease();

private:
    QByteArray descriptor(quint16 port) const;
    void expectRefused(UpdateFixture &f, const QMap<QString, QByteArray> &before, const QString &why);

    TestServers servers;
    QTemporaryDir serverRoot;
    quint16 ftpPort = 0;
    quint16 httpPort = 0;
    Publisher publisher;
};

// expectRefused checks that each box begins with "Update|", and the display name is set here once
// for all tests.
void tst_SignedUpdate::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Update"));
    QVERIFY(serverRoot.isValid());
    // FTP and HTTP serve the same root, so a single publish serves both protocols.
    ftpPort = servers.startFtp(serverRoot.path());
    QVERIFY2(ftpPort, qPrintable(servers.lastError()));
    httpPort = servers.startHttp(serverRoot.path());
    QVERIFY2(httpPort, qPrintable(servers.lastError()));
}

// Rewritten before every test because the "file changed" row overwrites lib.bin. Without this,
// later tests would download the changed library.
void tst_SignedUpdate::init()
{
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("rel/app.sh")), kNewApp));
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("rel/lib.bin")), kLibrary));
}

QByteArray tst_SignedUpdate::descriptor(quint16 port) const
{
    return QByteArray(kDescriptor).replace("%P", QByteArray::number(port));
}

void tst_SignedUpdate::signedUpdateApplies_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::newRow("HTTP") << QStringLiteral("HTTP");
    QTest::newRow("FTP") << QStringLiteral("FTP");
}

// Every file checked, the folder made afterwards, the files in place, the
// update number written and the program started; nothing left behind.
void tst_SignedUpdate::signedUpdateApplies()
{
    QFETCH(QString, protocol);
    QVERIFY2(publisher.publish(serverRoot.path(), QStringLiteral("update.ini"), descriptor(httpPort)),
             qPrintable(publisher.lastError));
    UpdateFixture f;
    QVERIFY(WriteTestFile(f.install + QStringLiteral("app.sh"), kOldApp));
    // Gives app.sh a distinct mode so the test can check that the replacement keeps it.
    QVERIFY(QFile::setPermissions(f.install + QStringLiteral("app.sh"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    // The stored number 5 is below the descriptor's 8, so the release counts as newer.
    QVERIFY(f.writeSettings(Setup(protocol, 5, QString::fromLatin1(publisher.publicKey), ftpPort, httpPort)));

    TForm1 form(f.iniPath);
    // The checks that follow assume the whole run has finished by the time the click returns.
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(ReadAll(f.install + QStringLiteral("app.sh")), kNewApp);
    QCOMPARE(ReadAll(f.install + QStringLiteral("Sub/lib.bin")), kLibrary);
    // A replaced program keeps the mode it had.
    QCOMPARE(QFile::permissions(f.install + QStringLiteral("app.sh")),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                 | QFile::ExeUser | QFile::ReadGroup);
    // 8 comes from the descriptor's UpdateID section.
    QCOMPARE(f.updateId(), 8);
    // The Run entry "1=app.sh|--go" yields the target install+"app.sh" with parameters "--go". The
    // fixture joins the two with '|'.
    QCOMPARE(f.opened, QStringList{f.install + QStringLiteral("app.sh|--go")});
    // A public key is set, so the warning about an unsigned update must not appear.
    QVERIFY(!form.LogLines().contains(QStringLiteral("This update is not signed: no publisher key is set, so its files are not checked.")));
    QCOMPARE(form.LogLines().constLast(), QStringLiteral("Done."));
    // The Sub folder comes from the descriptor's Directory section.
    QVERIFY(form.LogLines().contains(QStringLiteral("Created: ") + f.install + QStringLiteral("Sub")));
    // Checks the whole local tree, covering install, work and the settings file.
    QCOMPARE(LeftoverTemporaries(f.local.path()), QStringList());
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

void tst_SignedUpdate::refusedUpdateChangesNothing_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why"); // the log's last line begins with it
    const QString badSignature =
        QStringLiteral("Update refused: the signature does not match the descriptor and the publisher key");
    for (const QString &protocol : {QStringLiteral("HTTP"), QStringLiteral("FTP")}) {
        const QByteArray p = protocol.toLatin1();
        // A refused file is named by its full URL over HTTP and by its remote path over FTP.
        const QString lib = protocol == u"HTTP" ? QStringLiteral("http://127.0.0.1:%1/rel/lib.bin").arg(httpPort)
                                                : QStringLiteral("/rel/lib.bin");
        // Only the start of the message up to "for " is fixed. The rest is not checked.
        QTest::addRow("%s: file changed on the server", p.constData())
            << protocol << QStringLiteral("file changed")
            << QStringLiteral("Update refused: the file %1 for ").arg(lib);
        QTest::addRow("%s: descriptor changed after signing", p.constData())
            << protocol << QStringLiteral("descriptor changed") << badSignature;
        QTest::addRow("%s: missing signature", p.constData())
            << protocol << QStringLiteral("no sig") << QStringLiteral("Update refused: the signature ");
    }
    QTest::newRow("HTTP: signed with another key") << QStringLiteral("HTTP") << QStringLiteral("other key") << badSignature;
    QTest::newRow("HTTP: empty signature file") << QStringLiteral("HTTP") << QStringLiteral("empty sig")
                                                << QStringLiteral("Update refused: the descriptor's signature is missing or empty");
    QTest::newRow("HTTP: a file without a hash")
        << QStringLiteral("HTTP") << QStringLiteral("no hash")
        << QStringLiteral("Update refused: the signed descriptor lists no SHA-256 for the target Sub\\lib.bin");
    QTest::newRow("FTP: a hash in upper case")
        << QStringLiteral("FTP") << QStringLiteral("upper hash")
        << QStringLiteral("Update refused: the SHA-256 listed for the target app.sh is not 64 lower-case hexadecimal digits");
}

// Whatever fails, nothing is replaced or started, no folder is made, the
// update number stays, no temporary is left and the log says why.
void tst_SignedUpdate::refusedUpdateChangesNothing()
{
    QFETCH(QString, protocol);
    QFETCH(QString, fault);
    QFETCH(QString, why);
    const QString root = serverRoot.path();
    const QString name = QStringLiteral("update.ini");
    const QString path = serverRoot.filePath(name);
    QByteArray text = descriptor(httpPort);
    // Publishes a valid release first, so each fault below breaks exactly one thing.
    QVERIFY2(publisher.publish(root, name, text), qPrintable(publisher.lastError));
    if (fault == u"file changed") {
        // The listed hash was computed from the original library, so it no longer matches this
        // one.
        QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("rel/lib.bin")), "LIBRARY-CONTENT of another one\n"));
    } else if (fault == u"descriptor changed") {
        QByteArray signedText = ReadAll(path);
        // Changed after signing, so the stored signature no longer fits the text.
        QVERIFY(WriteTestFile(path, signedText.replace("--go", "--gone")));
    } else if (fault == u"no sig") {
        QVERIFY(QFile::remove(path + QStringLiteral(".sig")));
    } else if (fault == u"other key") {
        Publisher other;
        // A new key pair signs and overwrites .sig. The settings still hold the first publisher's
        // key.
        QVERIFY(other.sign(root, name));
    } else if (fault == u"empty sig") {
        QVERIFY(WriteTestFile(path + QStringLiteral(".sig"), "\r\n"));
    } else if (fault == u"no hash" || fault == u"upper hash") {
        QByteArray filled = ReadAll(path);
        // The search starts at the first "SHA256" because the Files section also contains
        // "app.sh=", in "/rel/app.sh=app.sh". That match must be skipped so only a hash entry is
        // found.
        const qsizetype at = filled.indexOf(fault == u"no hash" ? "Sub\\lib.bin=" : "app.sh=", filled.indexOf("SHA256"));
        QVERIFY(at > 0);
        // The end falls just past the entry's CRLF, so removing from at to end drops the whole
        // line.
        const qsizetype end = filled.indexOf("\r\n", at) + 2;
        if (fault == u"no hash")
            filled.remove(at, end - at);
        else
            filled.replace(at, end - at, filled.mid(at, end - at).toUpper().replace("APP.SH", "app.sh"));
        QVERIFY(WriteTestFile(path, filled));
        // The list is signed again, so the signature is valid and only the hash entry is wrong.
        QVERIFY(publisher.sign(root, name)); // a correct signature over a faulty list
    }

    UpdateFixture f;
    QVERIFY(WriteTestFile(f.install + QStringLiteral("app.sh"), kOldApp));
    QVERIFY(f.writeSettings(Setup(protocol, 5, QString::fromLatin1(publisher.publicKey), ftpPort, httpPort)));
    // Taken after app.sh is written, so any change made by the run shows up in the comparison.
    const auto before = Snapshot(f.install);

    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    expectRefused(f, before, why);
    QVERIFY2(form.LogLines().constLast().startsWith(why), qPrintable(form.LogLines().constLast()));
    // The button stays at Cancel after a refusal, whereas it shows Close after success.
    QCOMPARE(form.Button1->text(), QStringLiteral("Cancel"));
}

// Requires exactly one box whose caption is "Update" and whose text begins with `why`. The install
// must be untouched, the number must still be 5, nothing may be opened and no staged download may
// remain.
void tst_SignedUpdate::expectRefused(UpdateFixture &f, const QMap<QString, QByteArray> &before, const QString &why)
{
    QCOMPARE(f.boxes.size(), 1);
    QVERIFY2(f.boxes.constFirst().startsWith(QStringLiteral("Update|") + why), qPrintable(f.boxes.constFirst()));
    QCOMPARE(Snapshot(f.install), before);
    QCOMPARE(f.updateId(), 5);
    QCOMPARE(f.opened, QStringList());
    QCOMPARE(LeftoverTemporaries(f.local.path()), QStringList());
}

// An attacker who kept the publisher's older signed descriptor gains nothing
// by serving it again.
void tst_SignedUpdate::replayedOlderDescriptorDoesNothing()
{
    // Validly signed, but its UpdateID of 4 is below the stored 5.
    QVERIFY2(publisher.publish(serverRoot.path(), QStringLiteral("update.ini"),
                               descriptor(httpPort).replace("UpdateID=8", "UpdateID=4")),
             qPrintable(publisher.lastError));
    UpdateFixture f;
    QVERIFY(WriteTestFile(f.install + QStringLiteral("app.sh"), kOldApp));
    QVERIFY(f.writeSettings(Setup(QStringLiteral("HTTP"), 5, QString::fromLatin1(publisher.publicKey), ftpPort, httpPort)));
    const auto before = Snapshot(f.install);
    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Only this line is logged, and no box appears, so the old release is not treated as an error.
    QCOMPARE(form.LogLines(), QStringList{QStringLiteral("There is nothing to update.")});
    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(Snapshot(f.install), before);
    QCOMPARE(f.updateId(), 5);
    QCOMPARE(f.opened, QStringList());
}

// A relay between the program and the server changes the bytes of one file
// on their way (same length, so HTTP sees nothing wrong).
void tst_SignedUpdate::manInTheMiddleIsRefused()
{
    RecordingRelay relay;
    // The tampering relay replaces text within each piece read from the server, and the
    // replacement has the same length, so HTTP framing still holds.
    const quint16 relayPort = relay.startTampering(httpPort, "LIBRARY-CONTENT", "EVIL!!!-CONTENT");
    QVERIFY(relayPort);
    // The file URLs and the settings both name the relay port, so the descriptor and the files all
    // pass through the relay. The descriptor contains no "LIBRARY-CONTENT", so it arrives intact
    // and only lib.bin is altered.
    QVERIFY2(publisher.publish(serverRoot.path(), QStringLiteral("update.ini"), descriptor(relayPort)),
             qPrintable(publisher.lastError));
    UpdateFixture f;
    QVERIFY(WriteTestFile(f.install + QStringLiteral("app.sh"), kOldApp));
    QVERIFY(f.writeSettings(Setup(QStringLiteral("HTTP"), 5, QString::fromLatin1(publisher.publicKey), ftpPort, relayPort)));
    const auto before = Snapshot(f.install);

    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Confirms the bytes really changed, so the refusal is due to the altered file.
    QVERIFY(relay.sent().contains("EVIL!!!-CONTENT")); // the relay did change the file
    expectRefused(f, before,
                  QStringLiteral("Update refused: the file http://127.0.0.1:%1/rel/lib.bin for ").arg(relayPort));
}

// The three commands README gives a publisher, run as a publisher would.
void tst_SignedUpdate::publisherToolSignsARelease()
{
    QTemporaryDir keys;
    const QString keyFile = keys.filePath(QStringLiteral("publisher.key"));
    const QString descriptorPath = serverRoot.filePath(QStringLiteral("update.ini"));
    QVERIFY(WriteTestFile(descriptorPath, descriptor(httpPort)));
    // Removes the .sig left by earlier tests, so the exists check below proves the tool wrote one.
    QFile::remove(descriptorPath + QStringLiteral(".sig"));
    // Runs the signing tool. It returns -1 if the tool does not finish within 30 seconds and its
    // exit code otherwise, and it captures stdout when `out` is given.
    auto tool = [](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VANTOR_UPDATE_SIGN), args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray keyLine;
    QCOMPARE(tool({QStringLiteral("keygen"), keyFile}, &keyLine), 0);
    QVERIFY(keyLine.startsWith("PublicKey="));
    // The new private key must not be readable by the group or others.
    QCOMPARE(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(tool({QStringLiteral("keygen"), keyFile}), 1); // a key is never overwritten
    // Fills the descriptor's SHA256 sections from the files below serverRoot.
    QCOMPARE(tool({QStringLiteral("hash"), descriptorPath, serverRoot.path()}), 0);
    QCOMPARE(tool({QStringLiteral("sign"), keyFile, descriptorPath}), 0);
    QVERIFY(QFile::exists(descriptorPath + QStringLiteral(".sig")));
    // An unknown command must end with exit code 2, which is distinct from the refusal code 1.
    QCOMPARE(tool({QStringLiteral("frobnicate")}), 2);

    UpdateFixture f;
    // Removes the "PublicKey=" prefix and the trailing newline, leaving only the key for the
    // settings.
    const QString publicKey = QString::fromLatin1(keyLine.trimmed().mid(int(qstrlen("PublicKey="))));
    QVERIFY(f.writeSettings(Setup(QStringLiteral("HTTP"), 5, publicKey, ftpPort, httpPort)));
    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(ReadAll(f.install + QStringLiteral("Sub/lib.bin")), kLibrary);
    // 8 means the release signed by the tool was accepted and applied.
    QCOMPARE(f.updateId(), 8);
}

QTEST_MAIN(tst_SignedUpdate)
#include "tst_SignedUpdate.moc"
