// The update run's download operations.
#include "Downloads.h"

#include "ProgramMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Milliseconds, 30000 by default. Every Connect in this file uses it, and
// SetDownloadConnectTimeout changes it for later connects.
int g_connectTimeout = 30000;

// Writes a whole body atomically: the old file stays until the new one is
// complete on disk.
void WriteWholeFile(const QString &path, const QByteArray &data)
{
    // Unbuffered: through Qt's buffer a short write (disk full, size limit) can
    // go unnoticed and commit() would rename a truncated file into place.
    const bool existed = QFileInfo::exists(path);
    // QSaveFile writes to a temporary file and renames it over the path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ETransferError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // A short write, a failed GrantProgramMode or a failed commit all throw. Without a commit,
    // QSaveFile discards the temporary file, and the existing file is untouched.
    if (file.write(data) != data.size() || !GrantProgramMode(file, existed, data) || !file.commit())
        throw ETransferError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

// `name` below `folder`, unless it is absolute or there is no folder.
QString InFolder(const QString &folder, const QString &name)
{
    // Example: folder "/tmp/u" and name "desc.ini" give "/tmp/u/desc.ini". QDir::filePath returns
    // an absolute name unchanged.
    return folder.isEmpty() || name.isEmpty() ? name : QDir(folder).filePath(name);
}

QString SignatureFailure(const QString &name, const QString &why)
{
    return QStringLiteral("Update refused: the signature %1 could not be fetched (%2)").arg(name, why);
}

} // namespace

int DownloadConnectTimeout()
{
    return g_connectTimeout;
}

void SetDownloadConnectTimeout(int ms)
{
    g_connectTimeout = ms;
}

QString DownloadTarget(const QString &value, const QString &installDir)
{
    if (value.endsWith(QLatin1Char('*')))
        return value.chopped(1);
    // An empty value would name the install folder itself, not a file.
    return value.isEmpty() ? QString() : installDir + value;
}

QString FetchDescriptor(const QString &protocol, FTP_CHECK &ftp, THttpClient &http,
                        const THttpDescriptorSource &source, const TAddLog &addLog,
                        const QString &folder, QByteArray *signature)
{
    // Connects only if not connected already, and writes the descriptor into `folder`.
    if (protocol == QLatin1String("FTP")) {
        if (!ftp.Connected())
            ftp.Connect(g_connectTimeout);
        if (ftp.Connected()) {
            ftp.GetRemoteFile(InFolder(folder, ftp.LocalFile));
            // The signature is fetched only when asked for and when a remote name is set. It is
            // read into memory, and its local copy is deleted.
            if (signature && !ftp.RemoteFile.isEmpty()) {
                const QString remote = ftp.RemoteFile + QStringLiteral(".sig");
                const QString local = InFolder(folder, ftp.LocalFile + QStringLiteral(".sig"));
                // Removed first, so a failed fetch can never leave an older signature to be read.
                QFile::remove(local); // never read an older one
                try {
                    ftp.Get(remote, local);
                } catch (const ETransferError &e) {
                    // A missing signature becomes EUpdateRefused, not a transfer error, so the
                    // update stops instead of going on unsigned. The connection and any partial
                    // file are cleaned up first.
                    ftp.Disconnect();
                    QFile::remove(local);
                    throw EUpdateRefused(SignatureFailure(remote, e.Message()));
                }
                QFile file(local);
                // If the file cannot be opened, *signature keeps whatever the caller passed in.
                if (file.open(QIODevice::ReadOnly))
                    *signature = file.readAll();
                file.close();
                file.remove();
            }
            ftp.Disconnect();
        }
        // The bare local name is returned without `folder`, and it is returned even when the
        // connection failed.
        return ftp.LocalFile;
    }
    if (protocol == QLatin1String("HTTP")) {
        http.Https = source.Https;
        if (!http.Connected())
            http.Connect(g_connectTimeout);
        if (http.Connected()) {
            const QString url = (source.Https ? QStringLiteral("https://") : QStringLiteral("http://")) + source.Host
                                + source.RemoteFile;
            if (addLog)
                addLog(url);
            const QByteArray body = http.Get(url);
            // A descriptor cut short would be misread; the previous copy, if
            // any, is read instead.
            if (http.LastResponseComplete())
                WriteWholeFile(InFolder(folder, source.LocalFile), body);
            if (signature) {
                const QString sigUrl = url + QStringLiteral(".sig");
                try {
                    *signature = http.Get(sigUrl);
                } catch (const ETransferError &e) {
                    http.Disconnect();
                    throw EUpdateRefused(SignatureFailure(sigUrl, e.Message()));
                }
                // A signature cut short is cleared, so the caller sees an empty signature instead
                // of part of one.
                if (!http.LastResponseComplete())
                    signature->clear();
            }
            http.Disconnect();
        }
        return source.LocalFile;
    }
    // Any protocol other than "FTP" or "HTTP" returns a null text and fetches nothing.
    return {};
}

qint64 FtpTotalSize(FTP_CHECK &ftp, const QStringList &ftpList)
{
    qint64 total = 0;
    for (const QString &entry : ftpList) {
        if (!ftp.Connected())
            ftp.Connect(g_connectTimeout);
        // The part before the first "=", or the whole entry when it has none. Entries with an
        // empty path add nothing.
        const QString path = entry.section(QLatin1Char('='), 0, 0);
        if (path.isEmpty())
            continue;
        total += ftp.Size(path);
    }
    return total;
}

void DownloadFtpFiles(FTP_CHECK &ftp, const QStringList &ftpList, const QString &installDir,
                      bool showDetails, const TAddLog &addLog,
                      const std::function<void(qint32 size)> &setCurrentFileSize, const TFileSink &sink)
{
    // The list index goes to the sink so callers can match each file to its descriptor entry,
    // including skipped ones.
    for (qsizetype index = 0; index < ftpList.size(); ++index) {
        const QString &entry = ftpList.at(index);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString path = entry.left(eq);
        // DownloadTarget returns an empty target for an empty value, so no entry can name the
        // install folder itself.
        const QString target = DownloadTarget(entry.mid(eq + 1), installDir);
        if (target.isEmpty())
            continue;
        // The connection is checked per file and rebuilt if it dropped during an earlier transfer.
        if (!ftp.Connected())
            ftp.Connect(g_connectTimeout);
        const qint32 size = ftp.Size(path);
        if (setCurrentFileSize)
            setCurrentFileSize(size);
        // WriteTo may redirect the file elsewhere, for example a staging path. Without a sink, the
        // file goes straight to the target.
        ftp.Get(path, sink.WriteTo ? sink.WriteTo(index, target) : target);
        if (sink.Written)
            sink.Written(index);
        // Logged only while still connected after the transfer.
        if (showDetails && ftp.Connected() && addLog)
            addLog(path);
    }
    if (ftp.Connected())
        ftp.Disconnect();
}

void DownloadHttpFiles(THttpClient &http, const QStringList &httpList, const QString &installDir,
                       bool showDetails, const TAddLog &addLog, const std::function<void()> &beforeFile,
                       const TFileSink &sink)
{
    for (qsizetype index = 0; index < httpList.size(); ++index) {
        const QString &entry = httpList.at(index);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString url = entry.left(eq);
        const QString target = DownloadTarget(entry.mid(eq + 1), installDir);
        if (target.isEmpty())
            continue;
        // Called for every file that will be fetched, before any connecting.
        if (beforeFile)
            beforeFile();
        if (!http.Connected())
            http.Connect(g_connectTimeout);
        const QByteArray body = http.Get(url);
        const bool complete = http.LastResponseComplete();
        // An incomplete body never replaces the installed file.
        if (complete) {
            // Written is reported only for complete bodies, so the sink never counts a file that
            // was not stored.
            WriteWholeFile(sink.WriteTo ? sink.WriteTo(index, target) : target, body);
            if (sink.Written)
                sink.Written(index);
        }
        if (showDetails && addLog)
            addLog(complete ? url : QStringLiteral("Incomplete: ") + url);
    }
    if (http.Connected())
        http.Disconnect();
}
