// The local side of an update test and the publisher's side.
#include "UpdateFixture.h"

#include "ErrorBox.h"
#include "ProfileFile.h"
#include "ReleaseHashes.h"
#include "ShellOpen.h"
#include "TestServers.h"
#include "UpdateSignature.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Sets up a fresh local side inside the temporary folder `local`. The install folder gets a
// trailing '/' so tests can append a file name directly. The work folder becomes the current
// directory, so relative names used by the code under test resolve inside the temporary folder.
// Error boxes and shell opens are caught into `boxes` and `opened` instead of reaching the real
// interface.
UpdateFixture::UpdateFixture()
{
    install = local.filePath(QStringLiteral("install")) + u'/';
    work = local.filePath(QStringLiteral("work"));
    iniPath = local.filePath(QStringLiteral("Updater.ini"));
    QDir().mkpath(install);
    QDir().mkpath(work);
    QDir::setCurrent(work);
    // The handlers capture `this`. That is why the destructor clears them and why the fixture
    // cannot be copied.
    SetErrorBoxHandler([this](QWidget *, const QString &caption, const QString &text) {
        boxes << caption + u'|' + text;
    });
    SetShellOpenHandler([this](const QString &t, const QString &p) { opened << t + u'|' + p; });
}

// Clears the handlers first so nothing writes into a destroyed fixture. It then leaves `work`,
// because `local` is removed after this body runs and the process must not sit inside it.
UpdateFixture::~UpdateFixture()
{
    SetShellOpenHandler({});
    SetErrorBoxHandler({});
    QDir::setCurrent(QDir::tempPath());
}

bool UpdateFixture::writeSettings(const Settings &s, const QString &path) const
{
    // Every line ends in CRLF. For example, installDir empty, protocol "HTTP" and updateId 5 give
    // "InstallDir=<install>/", "Protocol=HTTP" and "UpdateID=5". A PublicKey line follows only
    // when a key is given.
    QByteArray ini = "[Settings]\r\nCurrentVersion=2.0\r\nInstallDir="
                     + (s.installDir.isEmpty() ? install : s.installDir).toUtf8() + "\r\nProtocol="
                     + s.protocol.toUtf8() + "\r\nUpdateID=" + QByteArray::number(s.updateId) + "\r\n";
    if (!s.publicKey.isEmpty())
        ini += "PublicKey=" + s.publicKey.toUtf8() + "\r\n";
    // The same proxy lines go into both the FTP and the HTTP section. So useProxy and proxyPort
    // hold for either protocol, and the proxy host is always 127.0.0.1.
    const QByteArray proxy = "UseProxy=" + QByteArray(s.useProxy ? "1" : "0")
                             + "\r\nProxyHost=127.0.0.1\r\nProxyPort=" + QByteArray::number(s.proxyPort) + "\r\n";
    ini += "[FTP]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(s.ftpPort)
           + "\r\nLocalFile=update.ini\r\nRemoteFile=/update.ini\r\n" + proxy;
    ini += "[HTTP]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(s.httpPort)
           + "\r\nLocalFile=update.ini\r\nRemoteFile=/update.ini\r\nHttps=" + QByteArray(s.https ? "1" : "0")
           + "\r\n" + proxy;
    return WriteTestFile(path.isEmpty() ? iniPath : path, ini);
}

int UpdateFixture::updateId(const QString &path) const
{
    // Returns -99 when the key is absent. Tests read -99 as "no update number was written".
    return TProfileFile(path.isEmpty() ? iniPath : path).ReadInteger(QStringLiteral("Settings"), QStringLiteral("UpdateID"), -99);
}

// Walks the tree recursively, hidden and system entries included, keyed by path relative to `dir`.
// A QMap keeps keys sorted, so two snapshots are equal only when they have the same names and the
// same contents.
QMap<QString, QByteArray> Snapshot(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries.insert(base.relativeFilePath(path),
                       it.fileInfo().isDir() ? QByteArray("<dir>")
                                             : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>")));
    }
    return entries;
}

// Matches ".update-" or ".sig" anywhere in the relative path, so folder names count too.
QStringList LeftoverTemporaries(const QString &dir)
{
    QStringList found;
    for (const QString &name : Snapshot(dir).keys())
        if (name.contains(QStringLiteral(".update-")) || name.contains(QStringLiteral(".sig")))
            found << name;
    return found;
}

// Any failure aborts the whole test run, because every publish needs this key.
Publisher::Publisher()
{
    QString error;
    if (!MakeKeyPair(privateKey, publicKey, &error))
        qFatal("no key pair: %s", qPrintable(error));
}

// The order matters here. The text is written first. FillSha256Sections then reads that file back,
// together with the files below root, and the filled version replaces it. Any old .sig is removed,
// and the file is signed last. With signIt false the short-circuit returns true, and no signature
// is left.
bool Publisher::publish(const QString &root, const QString &name, const QByteArray &text, bool hashes, bool signIt)
{
    const QString path = QDir(root).filePath(name);
    if (!WriteTestFile(path, text)) {
        lastError = QStringLiteral("cannot write ") + path;
        return false;
    }
    if (hashes) {
        const auto filled = FillSha256Sections(path, root, &lastError);
        if (!filled || !WriteTestFile(path, *filled))
            return false;
    }
    // Deleting the old .sig first means an unsigned publish never keeps a signature from an
    // earlier publish.
    QFile::remove(path + QStringLiteral(".sig"));
    return !signIt || sign(root, name);
}

// Signs the bytes on disk now, so edits made after publish() are covered by a new call. An empty
// signature counts as failure, with the reason left in lastError by Sign.
bool Publisher::sign(const QString &root, const QString &name)
{
    const QString path = QDir(root).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QByteArray signature = Sign(file.readAll(), privateKey, &lastError);
    return !signature.isEmpty() && WriteTestFile(path + QStringLiteral(".sig"), signature + "\r\n");
}
