// HTTPS: the descriptor and the files over TLS from a real nginx, certificates
// from a test authority trusted only through SSL_CERT_FILE, one the program
// must not trust, and the tunnel through a real HTTP proxy.
#include "HttpClient.h"
#include "TestServers.h"
#include "TlsTrust.h"
#include "Unit1.h"
#include "UpdateFixture.h"

#include <QApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

const QByteArray kLibrary = "LIBRARY-CONTENT over TLS\n";

UpdateFixture::Settings Setup(quint16 httpPort, const QString &publicKey)
{
    UpdateFixture::Settings s;
    s.protocol = QStringLiteral("HTTP");
    s.updateId = 5;
    s.publicKey = publicKey;
    s.httpPort = httpPort;
    s.https = true;
    return s;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_Https : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void trustComesFromTheEnvironment();
    void signedUpdateOverHttps();
    void untrustedCertificateStops_data();
    void untrustedCertificateStops();
    void httpsThroughTheProxy();

private:
    // Publishes the descriptor; its file URLs go to filePort over https.
    void publish(quint16 filePort);

    TestServers servers;
    QTemporaryDir serverRoot;
    QTemporaryDir certDir;
    TestCertificates trusted;
    TestCertificates stranger;
    quint16 httpsPort = 0;
    quint16 strangerPort = 0;
    quint16 proxyPort = 0;
    Publisher publisher;
};

void tst_Https::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Update"));
    // The machine's own settings of the two variables play no part here.
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
    QString error;
    QVERIFY2(MakeTestCertificates(certDir.path(), QStringLiteral("trusted"), trusted, &error), qPrintable(error));
    QVERIFY2(MakeTestCertificates(certDir.path(), QStringLiteral("stranger"), stranger, &error), qPrintable(error));
    httpsPort = servers.startHttps(serverRoot.path(), trusted.serverCert, trusted.serverKey);
    QVERIFY2(httpsPort, qPrintable(servers.lastError()));
    strangerPort = servers.startHttps(serverRoot.path(), stranger.serverCert, stranger.serverKey);
    QVERIFY2(strangerPort, qPrintable(servers.lastError()));
    proxyPort = servers.startHttpProxy();
    QVERIFY2(proxyPort, qPrintable(servers.lastError()));
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("rel/lib.bin")), kLibrary));
}

// Until the program adds what SSL_CERT_FILE names, the test authority is not
// trusted; afterwards it is, beside the system's store.
void tst_Https::trustComesFromTheEnvironment()
{
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("hello.txt")), "hello"));
    const QString url = QStringLiteral("https://127.0.0.1:%1/hello.txt").arg(httpsPort);
    {
        THttpClient client;
        QVERIFY_THROWS_EXCEPTION(ETransferError, client.Get(url));
    }
    qputenv("SSL_CERT_FILE", QFile::encodeName(trusted.caCert));
    QVERIFY(AddEnvironmentCertificates() >= 1);
    const QList<QSslCertificate> authorities = QSslConfiguration::defaultConfiguration().caCertificates();
    QVERIFY(authorities.contains(QSslCertificate::fromPath(trusted.caCert).value(0)));
    QVERIFY(!authorities.contains(QSslCertificate::fromPath(stranger.caCert).value(0)));
    QVERIFY(authorities.size() > 1); // the system's store stays

    // SSL_CERT_DIR: every PEM file in each of its folders.
    QTemporaryDir dir1, dir2;
    QVERIFY(QFile::copy(stranger.caCert, dir2.filePath(QStringLiteral("a.pem"))));
    QVERIFY(QFile::copy(trusted.caCert, dir2.filePath(QStringLiteral("b.pem"))));
    qunsetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_DIR", QFile::encodeName(dir1.path() + u':' + dir2.path()));
    QCOMPARE(EnvironmentCertificates().size(), 2);
    qunsetenv("SSL_CERT_DIR");
    QVERIFY(EnvironmentCertificates().isEmpty());
    THttpClient client;
    QCOMPARE(client.Get(url), QByteArray("hello"));
}

void tst_Https::publish(quint16 filePort)
{
    const QByteArray text = "[2.0\\Info]\r\nOver TLS\r\n[2.0\\UpdateID]\r\nUpdateID=9\r\n"
                            "[2.0\\Files\\HTTP]\r\nhttps://127.0.0.1:" + QByteArray::number(filePort)
                            + "/rel/lib.bin=lib.bin\r\n";
    QVERIFY2(publisher.publish(serverRoot.path(), QStringLiteral("update.ini"), text), qPrintable(publisher.lastError));
}

void tst_Https::signedUpdateOverHttps()
{
    publish(httpsPort);
    UpdateFixture f;
    QVERIFY(f.writeSettings(Setup(httpsPort, QString::fromLatin1(publisher.publicKey))));
    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(ReadAll(f.install + QStringLiteral("lib.bin")), kLibrary);
    QCOMPARE(f.updateId(), 9);
    QCOMPARE(form.Button1->text(), QStringLiteral("Close"));
}

void tst_Https::untrustedCertificateStops_data()
{
    QTest::addColumn<bool>("descriptorFromStranger");
    QTest::newRow("descriptor") << true;
    QTest::newRow("file") << false;
}

// No way around the check: the run stops, says why, and writes nothing.
void tst_Https::untrustedCertificateStops()
{
    QFETCH(bool, descriptorFromStranger);
    publish(descriptorFromStranger ? httpsPort : strangerPort);
    UpdateFixture f;
    QVERIFY(f.writeSettings(Setup(descriptorFromStranger ? strangerPort : httpsPort, QString())));
    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(f.boxes.size(), 1);
    QVERIFY2(f.boxes.constFirst().startsWith(QStringLiteral("Update|The certificate of 127.0.0.1 could not be verified (")),
             qPrintable(f.boxes.constFirst()));
    QVERIFY(!QFile::exists(f.install + QStringLiteral("lib.bin")));
    QCOMPARE(f.updateId(), 5);
    QCOMPARE(QFile::exists(f.work + QStringLiteral("/update.ini")), !descriptorFromStranger);
}

// Through the proxy the connection is a CONNECT tunnel: the proxy sees where
// it goes, never the request.
void tst_Https::httpsThroughTheProxy()
{
    RecordingRelay relay;
    const quint16 relayPort = relay.start(proxyPort);
    QVERIFY(relayPort);
    publish(httpsPort);
    UpdateFixture f;
    UpdateFixture::Settings s = Setup(httpsPort, QString::fromLatin1(publisher.publicKey));
    s.useProxy = true;
    s.proxyPort = relayPort;
    QVERIFY(f.writeSettings(s));
    TForm1 form(f.iniPath);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(ReadAll(f.install + QStringLiteral("lib.bin")), kLibrary);
    const QByteArray seen = relay.received();
    // One tunnel for the descriptor and its signature, one for the files.
    QCOMPARE(seen.count("CONNECT 127.0.0.1:" + QByteArray::number(httpsPort) + " HTTP/1.1\r\n"), 2);
    QVERIFY(!seen.contains("GET "));
}

QTEST_MAIN(tst_Https)
#include "tst_Https.moc"
