// Unit1: the update run behind the window's single button, signed or not,
// and its progress display.
#include "Unit1.h"

#include "Descriptor.h"
#include "Downloads.h"
#include "ReleaseHashes.h"
#include "UpdateSignature.h"
#include "UpdateStaging.h"
#include "UpdateFormat.h"
#include "Unit1_Internal.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------------------
// The run

void TForm1::Button1Click()
{
    // The caption is looked at three times within one click. A click during a
    // run arrives here again from inside a progress notification, reads
    // "Cancel" and only aborts.
    bool ranHere = false;
    try {
        if (Button1->text() == kCaptionClose) {
            // Ends the message loop without the close handling, so the
            // descriptor copy stays.
            QCoreApplication::exit(0);
            return;
        }
        // While a cancelled run unwinds, "Update" starts nothing: a second run
        // inside the first would drive the same clients mid-transfer.
        if (Button1->text() == kCaptionUpdate && !FRunning) {
            Button1->setText(kCaptionCancel);
            ComboBox1->setEnabled(false);
            ranHere = true;
            FRunning = true;
            FCancelRequested = false;
            try {
                PerformRun();
            } catch (const TRunCancelled &) {
                FRunning = false;
                ftp->Disconnect();
                http->Disconnect();
            } catch (...) {
                FRunning = false;
                throw;
            }
            FRunning = false;
        }
        if (Button1->text() == kCaptionCancel) {
            if (FRunning)
                FCancelRequested = true;
            if (ftp->Connected())
                ftp->Abort();
            http->Disconnect();
            Button1->setText(kCaptionUpdate);
        }
    } catch (...) {
        ShowError(std::current_exception());
    }
    if (ranHere) {
        // No run is in progress any more, whatever ended it: the protocol can
        // be changed again (after an error too, so FTP can give way to HTTP).
        ComboBox1->setEnabled(true);
        if (FQuitAfterRun)
            QCoreApplication::exit(0);
    }
}

void TForm1::CheckCancelled() const
{
    if (FCancelRequested)
        throw TRunCancelled{};
}

namespace {

// The local files the entries of a list would write.
QStringList ListTargets(const QStringList &entries, const QString &installDir)
{
    QStringList targets;
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString target = DownloadTarget(entry.mid(eq + 1), installDir);
        if (!target.isEmpty())
            targets << target;
    }
    return targets;
}

} // namespace

void TForm1::ResetProgress()
{
    // Every run starts from zero, also after a run that stopped half-way.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
    TimeStat->clear();
    FHttpPercent = 0;
    FHttpFileCount = 0;
    FFinishedBytes = 0;
    FLastWorkCount = 0;
    FCurrentFileSize = 0;
    FTotalSize = 0;
    FElapsed = 0;
}

void TForm1::Refuse(const QString &reason)
{
    AddLog(reason);
    ftp->Disconnect();
    http->Disconnect();
    throw ETransferError(reason);
}

void TForm1::VerifyDescriptorSignature(const QString &path, const QByteArray &signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("Update refused: the descriptor %1 could not be read (%2)").arg(path, file.errorString()));
    const QByteArray descriptor = file.readAll();
    if (signature.trimmed().isEmpty())
        Refuse(QStringLiteral("Update refused: the descriptor's signature is missing or empty"));
    QString why;
    if (!VerifySignature(descriptor, signature, FPublicKey, &why))
        Refuse(QStringLiteral("Update refused: ") + why);
}

void TForm1::PrepareSignedFiles(TSignedFiles &files, const QString &path, const QStringList &list,
                                const QStringList &rawTargets)
{
    // Every hash is looked at before the first file is fetched.
    const QHash<QString, QByteArray> hashes = ReadSha256List(path, FCurrentVersion);
    files.Expected = QList<QByteArray>(list.size());
    files.Staged = QList<qsizetype>(list.size(), -1);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &target = rawTargets.at(i);
        if (target.isNull())
            continue; // not a file entry: nothing is fetched for it
        const auto hash = hashes.constFind(target);
        if (hash == hashes.constEnd())
            Refuse(QStringLiteral("Update refused: the signed descriptor lists no SHA-256 for the target %1").arg(target));
        if (!IsSha256Hex(*hash))
            Refuse(QStringLiteral("Update refused: the SHA-256 listed for the target %1 is not 64 lower-case "
                                  "hexadecimal digits")
                       .arg(target));
        files.Expected[i] = *hash;
    }
    files.Sink.WriteTo = [&files, &list](qsizetype index, const QString &target) {
        files.Staged[index] = files.Staging.Count();
        return files.Staging.Add(target, list.at(index).section(u'=', 0, 0), files.Expected.at(index));
    };
    files.Sink.Written = [this, &files](qsizetype index) {
        CheckCancelled();
        try {
            files.Staging.Verify(files.Staged.at(index));
        } catch (const ETransferError &e) {
            Refuse(e.Message());
        }
    };
}

void TForm1::PerformRun()
{
    const TAddLog addLog = [this](const QString &line) { AddLog(line); };
    const bool signedOnly = !FPublicKey.isEmpty();
    ResetProgress();

    // 1. The descriptor, and with a publisher key its signature. Where the
    // program's own folder is closed to the user, the working folder may be
    // too: the copy then lives in the user's state folder.
    QString folder;
    if (FIni.UserLayer()) {
        folder = DescriptorFolder();
        QDir().mkpath(folder);
    }
    QByteArray signature;
    try {
        FDescriptorFile = FetchDescriptor(FProtocol, *ftp, *http,
                                          THttpDescriptorSource{FHttpSettings.Host, FHttpSettings.RemoteFile,
                                                                FHttpSettings.LocalFile, FHttpSettings.Https},
                                          addLog, folder, signedOnly ? &signature : nullptr);
    } catch (const EUpdateRefused &e) {
        Refuse(e.Message());
    }
    CheckCancelled();
    const QString path = (folder.isEmpty() ? QDir::currentPath() : folder) + u'/' + FDescriptorFile;

    // Nothing of a descriptor is used, not even its text for the log, before
    // its signature has been checked.
    if (signedOnly && (FProtocol == kFtp || FProtocol == kHttp))
        VerifyDescriptorSignature(path, signature);

    // 2. Description, update number and details flag.
    QStringList info;
    FRemoteUpdateID = ReadDescriptorInfo(path, FCurrentVersion, info, FShowDetails);

    // 3. Anything new? An older signed descriptor played back stops here.
    if (FRemoteUpdateID <= FLocalUpdateID) {
        ClearLog();
        AddLog(QStringLiteral("There is nothing to update."));
        ComboBox1->setEnabled(true);
        return;
    }

    // 4. The update's description.
    ClearLog();
    for (const QString &line : std::as_const(info))
        AddLog(line);
    AddLog(QString());
    if (!signedOnly)
        AddLog(QStringLiteral("This update is not signed: no publisher key is set, so its files are not checked."));

    // 5.-6. Every list is read before the first file is fetched.
    QStringList ftpList;
    QStringList httpList;
    QStringList ftpRaw;
    QStringList httpRaw;
    ReadFileLists(path, FCurrentVersion, ftpList, httpList);
    ftpList = TakeFileEntries(ftpList, FShowDetails, addLog, &ftpRaw);
    httpList = TakeFileEntries(httpList, FShowDetails, addLog, &httpRaw);
    FHttpFileCount = int(httpList.size());
    QStringList runList;
    ReadRunList(path, FCurrentVersion, runList);

    const bool isFtp = FProtocol == kFtp;
    const bool isHttp = FProtocol == kHttp;
    const QStringList &list = isFtp ? ftpList : httpList;
    const QStringList &raw = isFtp ? ftpRaw : httpRaw;

    // Files of an install the user may not change: one clear message before
    // anything is fetched, not one failure per file.
    if (isFtp || isHttp) {
        const QString closed = FirstUnwritableFolder(ListTargets(list, FInstallDir));
        if (!closed.isEmpty())
            Refuse(NoWriteAccessMessage(closed));
    }

    // A signed update names the SHA-256 of every file it delivers.
    TSignedFiles signedFiles;
    if (signedOnly && (isFtp || isHttp))
        PrepareSignedFiles(signedFiles, path, list, raw);

    // 7. Folders. A signed update makes them only once its files are checked.
    if (!signedOnly)
        CreateDirectories(path, FCurrentVersion, FInstallDir, FShowDetails, addLog);

    // 8.-9. Size of the FTP download.
    FTotalSize = 0;
    if (isFtp)
        FTotalSize = FtpTotalSize(*ftp, ftpList);
    if (FTotalSize != 0 && FShowDetails)
        AddLog(QStringLiteral("Update size: ") + FormatSize(FTotalSize));

    // 10. The files. Cancel takes effect between two files: either list stops
    // before its next fetch.
    if (isFtp) {
        DownloadFtpFiles(
            *ftp, ftpList, FInstallDir, FShowDetails, addLog,
            [this](qint32 size) {
                CheckCancelled();
                FCurrentFileSize = size;
            },
            signedFiles.Sink);
    } else if (isHttp) {
        DownloadHttpFiles(*http, httpList, FInstallDir, FShowDetails, addLog, [this] { CheckCancelled(); },
                          signedFiles.Sink);
    }
    CheckCancelled();

    // A signed update: every file arrived and matched; now the folders, and
    // the files into place.
    if (signedOnly) {
        try {
            signedFiles.Staging.RequireAllVerified();
        } catch (const ETransferError &e) {
            Refuse(e.Message());
        }
        CreateDirectories(path, FCurrentVersion, FInstallDir, FShowDetails, addLog);
        try {
            signedFiles.Staging.Commit();
        } catch (const ETransferError &e) {
            Refuse(e.Message());
        }
    }

    // 11.-12. The update is in; record it.
    ComboBox1->setEnabled(true);
    FIni.WriteInteger(kSettings, QStringLiteral("UpdateID"), FRemoteUpdateID);

    // 13.-15.
    RunPrograms(runList, FInstallDir);
    AddLog(QString());
    AddLog(QStringLiteral("Done."));
    if (Button1->text() == kCaptionCancel)
        Button1->setText(kCaptionClose);
}

// ---------------------------------------------------------------------------
// Progress

void TForm1::ftpWorkBegin(TWorkMode, qint64)
{
    // A transfer that brings no bytes (an empty file) raises no OnWork; without
    // this its end would count the previous transfer's bytes once more.
    FLastWorkCount = 0;
    Timer->start();
}

void TForm1::ftpWork(TWorkMode, qint64 count)
{
    if (FCurrentFileSize != 0)
        SetBarPosition(ProgressBar1, RoundHalfEven(double(count) / double(FCurrentFileSize) * 100));
    if (FTotalSize != 0)
        SetBarPosition(ProgressBar2, RoundHalfEven(double(FFinishedBytes + count) / double(FTotalSize) * 100));
    FLastWorkCount = count;
    QCoreApplication::processEvents();
}

void TForm1::ftpWorkEnd(TWorkMode)
{
    Timer->stop();
    FFinishedBytes += FLastWorkCount;
}

void TForm1::TimerTimer()
{
    FElapsed += 0.5;
    const double position = ProgressBar2->value();
    const double rate = position / FElapsed;
    const double left = rate != 0 ? (ProgressBar2->maximum() - position) / rate : 0;
    TimeStat->setText(QStringLiteral("Time left: ") + FormatTimeLeft(RoundHalfEven(left)));
}

void TForm1::httpWorkBegin(TWorkMode, qint64 expectedSize)
{
    SetBarMaximum(ProgressBar1, expectedSize);
}

void TForm1::httpWork(TWorkMode, qint64 count)
{
    SetBarPosition(ProgressBar1, count);
    QCoreApplication::processEvents();
}

void TForm1::httpWorkEnd(TWorkMode)
{
    SetBarPosition(ProgressBar1, 0);
    if (FHttpFileCount != 0) {
        FHttpPercent += 100.0 / FHttpFileCount;
        SetBarPosition(ProgressBar2, RoundHalfEven(FHttpPercent));
    }
    QCoreApplication::processEvents();
}

