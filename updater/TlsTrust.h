// TlsTrust: the certificate authorities HTTPS connections trust.
#pragma once

#include <QList>
#include <QSslCertificate>

// Adds the certificates named by the OpenSSL variables SSL_CERT_FILE (a PEM
// file) and SSL_CERT_DIR (folders of PEM files, separated by ":") to Qt's
// default TLS configuration, beside the system's store, which Qt does not do
// by itself. This is how administrators (and tests) point the program at
// another authority. Without either variable nothing changes. Returns the
// number of certificates added. Runs its work once per process.
int AddEnvironmentCertificates();

// The certificates the two variables name at this moment (what the above
// adds), read anew at every call.
QList<QSslCertificate> EnvironmentCertificates();
