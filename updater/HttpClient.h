// THttpClient: the update program's HTTP/1.1 client (GET only), over plain
// TCP or TLS ("https://" addresses), optionally through an HTTP proxy (a TLS
// connection goes through it as a CONNECT tunnel), with in-memory cookies. Used blocking on the update
// window's thread; the progress signals are emitted directly, so the window
// may process pending events (and call Disconnect) from inside them.
#pragma once

#include "FTP_VERSION_CHECK_Old.h" // TWorkMode, ETransferError

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QSslSocket>

class QNetworkCookieJar;

struct THttpProxyParams
{
    QString ProxyServer; // empty: no proxy
    int ProxyPort = 0;
};

class THttpClient : public QObject
{
    Q_OBJECT
public:
    explicit THttpClient(QObject *parent = nullptr);
    ~THttpClient() override;

    // Configuration (filled from the settings file by the window).
    QString Host;
    int Port = 0;
    THttpProxyParams ProxyParams;
    // Connect() opens a TLS connection to Host (for an "https://" descriptor).
    bool Https = false;

    static constexpr int DefaultReadTimeout = 120000;
    // Milliseconds the client waits for the server: for a response's status
    // line and headers as a whole, for each chunk-size line, and for each
    // arrival of body data. Tests shorten it.
    int ReadTimeout = DefaultReadTimeout;

    // The fixed request headers.
    static QString ContentType() { return QStringLiteral("text/html"); }
    static QString Accept() { return QStringLiteral("text/html, */*"); }
    static QString UserAgent() { return QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"); }

    // True while a connection is open.
    bool Connected() const;

    // Opens a connection to ProxyServer:ProxyPort when a proxy server is set,
    // otherwise to Host:Port. With Https the connection is made secure at once:
    // directly, or through a CONNECT tunnel of the proxy to Host and the port
    // an "https://" address of Host goes to. Throws ETransferError with the
    // system's message, the proxy's status line, or (TLS) the reasons the
    // server's certificate was not accepted; no certificate error is ever
    // ignored.
    void Connect(int connectTimeoutMs);

    // GET url over HTTP/1.1 and return the body. Reuses the open connection
    // when it goes to the right endpoint, else (re)connects. A status outside
    // 2xx throws ETransferError carrying the status line. A body cut short
    // (server closed early, or Disconnect from a progress signal) returns
    // what arrived, with LastResponseComplete() false. A connection closed
    // before a status, header or chunk-size line is complete, a line longer
    // than 64 KiB, or a server silent beyond ReadTimeout throws ETransferError
    // and closes the connection.
    QByteArray Get(const QString &url);

    // False when the last Get's body ended before its announced end.
    bool LastResponseComplete() const { return FComplete; }
    // Status line of the last response ("HTTP/1.1 200 OK").
    QString LastStatusLine() const { return FStatusLine; }

    // Closes the connection; a request in progress stops reading.
    void Disconnect();

    // The port a URL without an explicit port goes to, given the client's Port:
    // the client's Port unless it is 0, 80 or 443, in which case 80 (443 for
    // an "https://" address).
    static int DefaultUrlPort(int clientPort, bool https = false);

signals:
    void OnWorkBegin(TWorkMode mode, qint64 expectedSize);
    void OnWork(TWorkMode mode, qint64 count);
    void OnWorkEnd(TWorkMode mode);

private:
    // Where a connection goes: the peer dialled, and for TLS the host the
    // certificate must name (through a proxy: the tunnel's end).
    struct TEndpoint
    {
        QString PeerHost;
        int PeerPort = 0;
        bool Tls = false;
        QString TunnelHost; // empty: no CONNECT tunnel
        int TunnelPort = 0;
        bool operator==(const TEndpoint &) const = default;
    };
    void OpenTo(const TEndpoint &endpoint, int connectTimeoutMs);
    void OpenTunnel(const TEndpoint &endpoint);
    void StartTls(const QString &host);
    QByteArray ReadLine(const QDeadlineTimer &deadline);
    qint64 ReadBody(qint64 length, QByteArray &body);
    bool ReadTransfer(qint64 length, QByteArray &body);
    bool ReadToClose(QByteArray &body);
    bool WaitForMoreData(const QDeadlineTimer &deadline);

    QSslSocket FSocket;
    TEndpoint FEndpoint;
    QNetworkCookieJar *FCookies = nullptr;
    bool FComplete = true;
    bool FDisconnected = false; // Disconnect called during the request
    QString FStatusLine;
};
