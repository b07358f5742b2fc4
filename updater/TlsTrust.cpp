// TlsTrust: SSL_CERT_FILE and SSL_CERT_DIR for Qt's default TLS configuration.
#include "TlsTrust.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>

QList<QSslCertificate> EnvironmentCertificates()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QString dirs = qEnvironmentVariable("SSL_CERT_DIR");
    if (file.isEmpty() && dirs.isEmpty())
        return {};
    QList<QSslCertificate> added;
    if (!file.isEmpty())
        added += QSslCertificate::fromPath(file, QSsl::Pem);
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &entry : entries)
            added += QSslCertificate::fromPath(entry.filePath(), QSsl::Pem);
    }
    return added;
}

namespace {

int AddOnce()
{
    const QList<QSslCertificate> added = EnvironmentCertificates();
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
