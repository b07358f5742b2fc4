// TlsTrust: SSL_CERT_FILE and SSL_CERT_DIR for Qt's default TLS configuration.
#include "TlsTrust.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

int AddOnce()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QString dirs = qEnvironmentVariable("SSL_CERT_DIR");
    if (file.isEmpty() && dirs.isEmpty())
        return 0;
    QList<QSslCertificate> added;
    if (!file.isEmpty())
        added += QSslCertificate::fromPath(file, QSsl::Pem);
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &entry : entries)
            added += QSslCertificate::fromPath(entry.filePath(), QSsl::Pem);
    }
    if (added.isEmpty())
        return 0;
    // Setting any authority ends the store's loading on demand: the system's
    // certificates are named explicitly so they stay trusted.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(config);
    return int(added.size());
}

} // namespace

int AddEnvironmentCertificates()
{
    static const int added = AddOnce();
    return added;
}
