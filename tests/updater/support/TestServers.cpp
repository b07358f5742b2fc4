// Real servers on loopback for the updater tests, and the recording relay.
#include "TestServers.h"

#include "FTP_VERSION_CHECK_Old.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A pyftpdlib server script, written to disk and run by startFtp. It takes user, password, root,
// two "1"/"0" switches, address and port from its command line and gives the user read-only rights
// ("elr"). The first switch makes SIZE answer 500; the second rewrites each 227 passive reply so
// the address and port follow without parentheses. Before serving, it prints the port it actually
// bound as its first stdout line, which is how the caller learns the port when 0 was asked for.
const char kFtpScript[] = R"PY(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

user, password, root = sys.argv[1], sys.argv[2], sys.argv[3]
size_unsupported = sys.argv[4] == "1"
no_brackets = sys.argv[5] == "1"
address, port = sys.argv[6], int(sys.argv[7])

class Handler(FTPHandler):
    def ftp_SIZE(self, path):
        if size_unsupported:
            self.respond('500 Command "SIZE" not understood.')
            return
        return FTPHandler.ftp_SIZE(self, path)

    def respond(self, resp, *args, **kwargs):
        if no_brackets and resp.startswith("227"):
            resp = "227 Entering passive mode " + resp[resp.index("(") + 1:resp.index(")")]
        return FTPHandler.respond(self, resp, *args, **kwargs)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
Handler.authorizer = authorizer
Handler.banner = "Test FTP server ready."
server = FTPServer((address, port), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)PY";

} // namespace

// Returns a loopback port that was free a moment ago, or 0 if even an ephemeral listen fails; the
// probe closes when the function returns, so the port is released for the caller.
quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Returns the first address of the form 127.a.b.c on which the given port can be bound, or an
// empty string if none of the 64 tried works.
QString FreeLoopbackAddressFor(quint16 port)
{
    // Derived from the process id so that parallel test programs try
    // different addresses first.
    const quint32 seed = static_cast<quint32>(QCoreApplication::applicationPid());
    for (quint32 i = 0; i < 64; ++i) {
        const quint32 n = (seed * 64 + i) % (250 * 250);
        const QHostAddress address(QStringLiteral("127.%1.%2.%3").arg(10 + n / 250 % 200).arg(n % 250 + 1).arg(i % 250 + 1));
        QTcpServer probe;
        if (probe.listen(address, port))
            return address.toString();
        // An access error will repeat for every address, so the search stops instead of probing
        // the rest.
        if (probe.serverError() == QAbstractSocket::SocketAccessError)
            return {};
    }
    return {};
}

// Creates the parent folders and replaces any existing file; returns false if the file cannot be
// opened or the write is short.
bool WriteTestFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Builds a throwaway authority and a server certificate signed by it, both valid for two days,
// under dir with name as the file prefix. The output paths are filled in before any step runs, so
// they are set even when false is returned. error must point somewhere whenever a step can fail.
bool MakeTestCertificates(const QString &dir, const QString &name, TestCertificates &out, QString *error)
{
    const QString base = QDir(dir).filePath(name);
    out.caCert = base + QStringLiteral("-ca.pem");
    out.serverCert = base + QStringLiteral("-server.pem");
    out.serverKey = base + QStringLiteral("-server.key");
    const QString caKey = base + QStringLiteral("-ca.key");
    const QString request = base + QStringLiteral("-server.csr");
    const QString extensions = base + QStringLiteral("-server.ext");
    if (!WriteTestFile(extensions, "basicConstraints=CA:FALSE\n"
                                   "keyUsage=digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\n"
                                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n")) {
        *error = QStringLiteral("cannot write ") + extensions;
        return false;
    }
    // Three openssl runs in order. First, a self-signed P-256 authority marked CA:TRUE. Second, a
    // server key and a request for CN=127.0.0.1. Third, the request is signed with the authority's
    // key and the extension file, and the serial file is created beside the authority.
    const QList<QStringList> steps{
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), out.caCert, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Vantor test CA ") + name,
         QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
         out.serverKey, QStringLiteral("-out"), request, QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
         out.caCert, QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
         out.serverCert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions},
    };
    for (const QStringList &args : steps) {
        QProcess openssl;
        // Merged channels let readAll below include openssl's error text in the message.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), args);
        // Each step has 30 seconds; a timeout, crash or nonzero exit stops the chain.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl %1: %2").arg(args.first(), QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
    }
    return true;
}

TestServers::TestServers() = default;

TestServers::~TestServers()
{
    // Servers still running when the object goes away are stopped here.
    stopAll();
}

void TestServers::stopAll()
{
    // Each process gets terminate, then kill if it has not exited within 3 seconds. Every process
    // is deleted, including those that already exited or never started.
    for (QProcess *process : std::as_const(m_processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        delete process;
    }
    m_processes.clear();
}

// Starts a server process owned by this object, with stderr going to proc<N>.err in the temporary
// folder. N comes from the counter that also numbers the nginx configurations, so names never
// collide.
QProcess *TestServers::launch(const QString &program, const QStringList &args)
{
    auto *process = new QProcess;
    const QString base = m_dir.filePath(QStringLiteral("proc%1").arg(++m_serial));
    process->setStandardErrorFile(base + QStringLiteral(".err"));
    process->setWorkingDirectory(m_dir.path());
    // A test that crashes never reaches the destructor: let the kernel stop
    // the server together with the test program.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, args);
    // The process is recorded before the start check, so stopAll deletes it even when starting
    // fails.
    m_processes << process;
    if (!process->waitForStarted(5000)) {
        m_lastError = program + QStringLiteral(": ") + process->errorString();
        return nullptr;
    }
    return process;
}

// Polls the loopback port until a connection succeeds. It gives up after 10 seconds or as soon as
// the process has exited, and then sets m_lastError to point at the folder holding the logs.
bool TestServers::waitListening(QProcess *process, quint16 port)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (process->state() == QProcess::NotRunning)
            break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        // Doubles as the pause between probes and as the check that lets the loop notice an exited
        // server.
        process->waitForFinished(50); // returns at once if the server died
    }
    m_lastError = QStringLiteral("%1 did not listen on port %2 (see %3)")
                      .arg(process->program()).arg(port).arg(m_dir.path());
    return false;
}

// Uses default options.
quint16 TestServers::startFtp(const QString &root)
{
    return startFtp(root, FtpOptions());
}

quint16 TestServers::startFtp(const QString &root, const FtpOptions &options)
{
    if (!m_dir.isValid()) {
        m_lastError = QStringLiteral("no temporary folder");
        return 0;
    }
    // The script is rewritten on every call, and each server runs from the same file.
    const QString script = m_dir.filePath(QStringLiteral("ftpserver.py"));
    if (!WriteTestFile(script, kFtpScript)) {
        m_lastError = QStringLiteral("cannot write ") + script;
        return 0;
    }
    // pyftpdlib is installed for Debian's own interpreter, which need not be
    // the first python3 on PATH.
    QProcess *process = launch(QStringLiteral("/usr/bin/python3"),
                               {script, FTP_CHECK::BuiltInUser(), FTP_CHECK::BuiltInPassword(),
                                QDir(root).absolutePath(),
                                options.sizeUnsupported ? QStringLiteral("1") : QStringLiteral("0"),
                                options.pasvWithoutBrackets ? QStringLiteral("1") : QStringLiteral("0"),
                                options.address, QString::number(options.port)});
    if (!process)
        return 0;
    QDeadlineTimer deadline(15000);
    // Waits up to 15 seconds for the script's first line, which holds its port; the wait ends
    // early if the process exits.
    while (!process->canReadLine() && process->state() == QProcess::Running && !deadline.hasExpired())
        process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    // No line or a line that is not a number gives 0, which callers treat as failure.
    const quint16 port = static_cast<quint16>(process->readLine().trimmed().toUInt());
    if (port == 0)
        m_lastError = QStringLiteral("FTP server did not start (see %1)").arg(m_dir.path());
    return port;
}

// Starts the helper script from the source tree with the given mode arguments. It uses the same
// first-line port handshake as startFtp.
quint16 TestServers::startFakePeer(const QStringList &args)
{
    const QString script = QStringLiteral(VANTOR_SOURCE_DIR "/tests/updater/support/fake_peer.py");
    QProcess *process = launch(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
    if (!process)
        return 0;
    QDeadlineTimer deadline(15000);
    while (!process->canReadLine() && process->state() == QProcess::Running && !deadline.hasExpired())
        process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const quint16 port = static_cast<quint16>(process->readLine().trimmed().toUInt());
    if (port == 0)
        m_lastError = QStringLiteral("fake peer did not start (see %1)").arg(m_dir.path());
    return port;
}

quint16 TestServers::startHttpReplyThenClose(const QByteArray &reply)
{
    // The reply travels hex-encoded so that arbitrary bytes, including CR, LF and NUL, survive
    // being passed as one command-line argument.
    return startFakePeer({QStringLiteral("http-reply"), QString::fromLatin1(reply.toHex())});
}

quint16 TestServers::startFtpTrickle(int intervalMs, int limitSeconds)
{
    return startFakePeer({QStringLiteral("ftp-trickle"), QString::number(intervalMs), QString::number(limitSeconds)});
}

quint16 TestServers::startFtpProxy()
{
    // The port is chosen here and written into the configuration, because the proxy does not
    // report the port it binds.
    const quint16 port = FreeLoopbackPort();
    const QString conf = m_dir.filePath(QStringLiteral("ftp-proxy.conf"));
    const QString text = QStringLiteral(
                             "[-Global-]\n"
                             "ServerType standalone\n"
                             "Listen 127.0.0.1\n"
                             "Port %1\n"
                             "DestinationAddress 127.0.0.1\n"
                             "AllowMagicUser yes\n"
                             "PidFile %2/ftp-proxy.pid\n"
                             "LogDestination %2/ftp-proxy.log\n"
                             "LogLevel INF\n")
                             .arg(port)
                             .arg(m_dir.path());
    if (!WriteTestFile(conf, text.toUtf8())) {
        m_lastError = QStringLiteral("cannot write ") + conf;
        return 0;
    }
    QProcess *process = launch(QStringLiteral("/usr/sbin/ftp-proxy"), {QStringLiteral("-d"), QStringLiteral("-n"),
                                                                        QStringLiteral("-f"), conf});
    // A launched proxy that never accepts connections leaves 0 and the waitListening error.
    if (!process || !waitListening(process, port))
        return 0;
    return port;
}

quint16 TestServers::startHttp(const QString &root)
{
    // An empty certificate file selects plain HTTP in startNginx.
    return startNginx(root, QString(), QString());
}

quint16 TestServers::startHttps(const QString &root, const QString &certFile, const QString &keyFile)
{
    return startNginx(root, certFile, keyFile);
}

// Writes a configuration for a single nginx process serving root on a fresh loopback port, with
// TLS when certFile is given, and waits until it accepts connections. Its pid, logs and
// configuration are named by a per-server tag, while the temporary-body folders are shared.
quint16 TestServers::startNginx(const QString &root, const QString &certFile, const QString &keyFile)
{
    const quint16 port = FreeLoopbackPort();
    const bool tls = !certFile.isEmpty();
    const QString dir = m_dir.path();
    // One configuration, pid and log set per server: several may run at once.
    const QString tag = QStringLiteral("nginx%1").arg(++m_serial);
    const QString conf = m_dir.filePath(tag + QStringLiteral(".conf"));
    // master_process off: one process that keeps the current user, so no
    // worker switches to an account that cannot read the test's folders.
    const QString text =
        QStringLiteral(
            "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "pid %1/%4.pid;\n"
            "error_log %1/%4-error.log info;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log %1/%4-access.log;\n"
            "  client_body_temp_path %1/nginx-body;\n"
            "  proxy_temp_path %1/nginx-proxy;\n"
            "  fastcgi_temp_path %1/nginx-fastcgi;\n"
            "  uwsgi_temp_path %1/nginx-uwsgi;\n"
            "  scgi_temp_path %1/nginx-scgi;\n"
            "  default_type application/octet-stream;\n"
            "  server {\n"
            "    listen 127.0.0.1:%2%5;\n"
            "%6"
            "    root %3;\n"
            // The SSI filter drops the length, so the body goes out in chunks.
            "    location /chunked/ { ssi on; ssi_types *; alias %3/; }\n"
            "    location = /cookie/set { add_header Set-Cookie \"session=abc123; Path=/\"; return 200 \"cookie set\\n\"; }\n"
            "    location = /cookie/check { if ($cookie_session != \"abc123\") { return 403; } return 200 \"cookie ok\\n\"; }\n"
            "    location = /redirect { return 302 /plain.txt; }\n"
            "    location = /nocontent { return 204; }\n"
            "  }\n"
            "}\n")
            .arg(dir)
            .arg(port)
            .arg(QDir(root).absolutePath(), tag, tls ? QStringLiteral(" ssl") : QString(),
                 tls ? QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n").arg(certFile, keyFile)
                     : QString());
    // The order of the arg calls matters. The first fills %1 with the folder and the second fills
    // %2 with the port. The four-string call then fills %3 to %6: root, tag, the " ssl" listen
    // flag, and the certificate lines.
    if (!WriteTestFile(conf, text.toUtf8())) {
        m_lastError = QStringLiteral("cannot write ") + conf;
        return 0;
    }
    // -p sets the prefix to the temporary folder, and -e sends startup errors to the same
    // per-server error log the configuration names.
    QProcess *process = launch(QStringLiteral("/usr/sbin/nginx"),
                               {QStringLiteral("-p"), dir, QStringLiteral("-c"), conf, QStringLiteral("-e"),
                                dir + u'/' + tag + QStringLiteral("-error.log")});
    if (!process || !waitListening(process, port))
        return 0;
    return port;
}

quint16 TestServers::startHttpProxy()
{
    const quint16 port = FreeLoopbackPort();
    const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    const QString text = QStringLiteral(
                             "Port %1\n"
                             "Listen 127.0.0.1\n"
                             "Timeout 60\n"
                             "MaxClients 16\n"
                             "Allow 127.0.0.1\n"
                             "DisableViaHeader Yes\n"
                             "LogLevel Info\n"
                             "LogFile \"%2/tinyproxy.log\"\n"
                             "PidFile \"%2/tinyproxy.pid\"\n")
                             .arg(port)
                             .arg(m_dir.path());
    if (!WriteTestFile(conf, text.toUtf8())) {
        m_lastError = QStringLiteral("cannot write ") + conf;
        return 0;
    }
    QProcess *process = launch(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
    if (!process || !waitListening(process, port))
        return 0;
    return port;
}

// ---------------------------------------------------------------------------

class RelayWorker : public QObject
{
public:
    // Does the relay's socket work on the relay thread. Its public fields are set by startWorker's
    // setup before the worker moves there, so they need no lock.
    RelayWorker(RecordingRelay *owner) : m_owner(owner) {}

    quint16 listen(quint16 listenPort)
    {
        // Created inside listen, which startWorker runs on the relay thread, so the listener and
        // the sockets it accepts belong to that thread. Returns 0 if the address and port cannot
        // be bound.
        m_server = new QTcpServer(this);
        if (!m_server->listen(m_address, listenPort))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, &RelayWorker::accept);
        return m_server->serverPort();
    }

    // Closes the listener and every connection (they are its children).
    void shutdown()
    {
        delete m_server;
        m_server = nullptr;
    }

    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_targetPort = 0;
    bool m_scripted = false;
    bool m_lineMode = false;
    QByteArray m_greeting;
    QList<RecordingRelay::Step> m_steps;
    QByteArray m_tamperFrom;
    QByteArray m_tamperTo;

private:
    // Appends to m_received or m_sent of the owner, chosen by the member pointer. It takes the
    // owner's mutex because the test thread reads these while the relay runs.
    void record(QByteArray RecordingRelay::*field, const QByteArray &data)
    {
        QMutexLocker lock(&m_owner->m_mutex);
        m_owner->*field += data;
    }

    void accept()
    {
        // Handles every pending connection, not just one, since several may arrive before one
        // signal is handled; each one adds to the owner's connection count.
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            {
                QMutexLocker lock(&m_owner->m_mutex);
                ++m_owner->m_connections;
            }
            if (m_scripted)
                serveScripted(client);
            else
                forward(client);
        }
    }

    // Pipes one client to the target port on loopback. The upstream socket is the client's child,
    // so it is deleted together with the client.
    void forward(QTcpSocket *client)
    {
        auto *upstream = new QTcpSocket(client);
        // Holds client bytes that arrive before the upstream connection is up; the connected
        // handler flushes them in order and empties the buffer.
        auto pending = std::make_shared<QByteArray>();
        connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
            upstream->write(*pending);
            pending->clear();
        });
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, pending] {
            const QByteArray data = client->readAll();
            // Client bytes are recorded and forwarded as they are; only the direction from the
            // target is ever rewritten.
            record(&RecordingRelay::m_received, data);
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(data);
            else
                *pending += data;
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            QByteArray data = upstream->readAll();
            // With tampering on, each read from the target has every occurrence of m_tamperFrom
            // replaced before it is recorded and sent on.
            if (!m_tamperFrom.isEmpty())
                data.replace(m_tamperFrom, m_tamperTo);
            record(&RecordingRelay::m_sent, data);
            client->write(data);
        });
        // Closing and errors on the target side close the client, and the client's close below
        // tears down the upstream, so neither side is left half-open.
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) {
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            // deleteLater, since this runs inside the client's own signal; deleting the client
            // also deletes its upstream child.
            client->deleteLater();
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }

    // Answers from the scripted step list instead of forwarding, after sending the greeting first
    // if one is set.
    void serveScripted(QTcpSocket *client)
    {
        auto buffer = std::make_shared<QByteArray>();
        if (!m_greeting.isEmpty()) {
            record(&RecordingRelay::m_sent, m_greeting);
            client->write(m_greeting);
        }
        connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
            const QByteArray data = client->readAll();
            record(&RecordingRelay::m_received, data);
            *buffer += data;
            // In line mode each CRLF ends a message; otherwise a blank line does, as at the end of
            // HTTP headers.
            const QByteArray end = m_lineMode ? QByteArray("\r\n") : QByteArray("\r\n\r\n");
            qsizetype at;
            // Worked example in line mode: "USER a\r\nPASS b\r\n" in one read consumes two steps
            // in this loop, and a partial tail stays in the buffer for the next read.
            while ((at = buffer->indexOf(end)) >= 0) {
                buffer->remove(0, at + end.size());
                // Messages beyond the script are consumed without a reply. m_steps belongs to the
                // worker, so a second connection continues with the steps the first one left.
                if (m_steps.isEmpty())
                    continue;
                const RecordingRelay::Step step = m_steps.takeFirst();
                record(&RecordingRelay::m_sent, step.reply);
                client->write(step.reply);
                // After a closing step, any further buffered messages go unanswered.
                if (step.closeAfter) {
                    client->disconnectFromHost();
                    return;
                }
            }
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    RecordingRelay *m_owner;
    QTcpServer *m_server = nullptr;
};

RecordingRelay::RecordingRelay() = default;

RecordingRelay::~RecordingRelay()
{
    stop();
}

// Does nothing if no relay is running. It must not be called from the relay thread, because the
// blocking call would wait on itself.
void RecordingRelay::stop()
{
    if (!m_thread)
        return;
    RelayWorker *w = m_worker;
    // Sockets are deleted on the thread that owns them, so shutdown runs there and the caller
    // waits for it. Only then is the thread stopped and the worker deleted here.
    QMetaObject::invokeMethod(w, [w] { w->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker; // its thread has ended
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
}

// Creates the worker, applies setup on the calling thread before the worker moves, then starts the
// thread and runs listen on it. The blocking call makes it safe to write port through a reference;
// the result is 0 if binding failed, and the thread is left for stop to end.
static quint16 startWorker(QThread *&thread, RelayWorker *&worker, RecordingRelay *owner,
                           const std::function<void(RelayWorker *)> &setup, quint16 listenPort)
{
    worker = new RelayWorker(owner);
    setup(worker);
    thread = new QThread;
    thread->setObjectName(QStringLiteral("RecordingRelay"));
    worker->moveToThread(thread);
    thread->start();
    quint16 port = 0;
    RelayWorker *w = worker;
    QMetaObject::invokeMethod(w, [w, &port, listenPort] { port = w->listen(listenPort); },
                              Qt::BlockingQueuedConnection);
    return port;
}

quint16 RecordingRelay::start(quint16 targetPort, quint16 listenPort)
{
    // Each start replaces a running relay. stop does not clear the recorded bytes or the
    // connection count, so a restarted relay keeps adding to them.
    stop();
    return startWorker(m_thread, m_worker, this, [targetPort](RelayWorker *w) { w->m_targetPort = targetPort; },
                       listenPort);
}

// Like start, but listens on the given address instead of loopback's default.
quint16 RecordingRelay::startOn(const QString &address, quint16 listenPort, quint16 targetPort)
{
    stop();
    // The setup lambda may capture by reference, since startWorker calls it before returning.
    return startWorker(
        m_thread, m_worker, this,
        [&](RelayWorker *w) {
            w->m_address = QHostAddress(address);
            w->m_targetPort = targetPort;
        },
        listenPort);
}

// Listens on any free port and rewrites from into to in every read coming back from the target.
quint16 RecordingRelay::startTampering(quint16 targetPort, const QByteArray &from, const QByteArray &to)
{
    stop();
    return startWorker(
        m_thread, m_worker, this,
        [&](RelayWorker *w) {
            w->m_targetPort = targetPort;
            w->m_tamperFrom = from;
            w->m_tamperTo = to;
        },
        0);
}

// Serves the given steps in order, with no target; see serveScripted for how messages are split.
quint16 RecordingRelay::startScripted(const QList<Step> &steps, const QByteArray &greeting, bool lineMode,
                                      quint16 listenPort)
{
    stop();
    return startWorker(
        m_thread, m_worker, this,
        [&](RelayWorker *w) {
            w->m_scripted = true;
            w->m_steps = steps;
            w->m_greeting = greeting;
            w->m_lineMode = lineMode;
        },
        listenPort);
}

// Returns a copy taken under the lock, so it may be called while the relay is still running; sent
// and connections work the same way.
QByteArray RecordingRelay::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QByteArray RecordingRelay::sent() const
{
    QMutexLocker lock(&m_mutex);
    return m_sent;
}

int RecordingRelay::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}
