// TUpdateStaging: staged, checked and committed files of a signed update.
#include "UpdateStaging.h"

#include "FTP_VERSION_CHECK_Old.h" // ETransferError
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Climbs from the target's parent folder until it reaches a folder that exists. At the root, where
// absolutePath returns the same path, it stops even if that folder is missing. Example: for
// "/opt/app/new/sub/f.dll" where only "/opt/app" exists, the result is "/opt/app".
QString NearestExistingFolder(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}

// Checks the nearest existing folder because a folder the update will create later takes the
// rights of its existing ancestor. Returns the first such folder that is not writable, or an empty
// string when every folder is writable or the list is empty.
QString FirstUnwritableFolder(const QStringList &targets)
{
    for (const QString &target : targets) {
        const QString folder = NearestExistingFolder(target);
        if (!QFileInfo(folder).isWritable())
            return folder;
    }
    return {};
}

QString NoWriteAccessMessage(const QString &folder)
{
    return QStringLiteral("This update cannot replace files in \"%1\": you have no right to write there. "
                          "An installation for all users is updated by its administrator or through the "
                          "system's package manager")
        .arg(QDir::toNativeSeparators(folder));
}

TUpdateStaging::~TUpdateStaging()
{
    Discard();
}

// Only records the entry; the temporary file comes into being when the caller writes to the
// returned path. Its index is the Count() taken just before the call. The temporary lies in the
// nearest existing folder, which may be a parent of a target folder not yet made.
QString TUpdateStaging::Add(const QString &target, const QString &source, const QByteArray &expectedHex)
{
    // A dot name, so that a file manager does not show it, with the target's
    // name in it for whoever finds one left by a crash.
    const QString temp = NearestExistingFolder(target) + QStringLiteral("/.") + QFileInfo(target).fileName()
                         + QStringLiteral(".update-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    FFiles.append({target, source, expectedHex, temp});
    return temp;
}

// An empty hash means the temporary could not be read. Otherwise the hex digest is compared byte
// for byte with the expected one, which PrepareSignedFiles already required to be lower case.
void TUpdateStaging::Verify(qsizetype index)
{
    TFile &file = FFiles[index];
    QString why;
    const QByteArray actual = Sha256HexOfFile(file.Temp, &why);
    if (actual.isEmpty())
        throw ETransferError(QStringLiteral("Update refused: %1 did not arrive (%2)").arg(file.Source, why));
    if (actual != file.ExpectedHex)
        throw ETransferError(QStringLiteral("Update refused: the file %1 for %2 does not match its SHA-256 "
                                            "in the signed descriptor")
                                 .arg(file.Source, QDir::toNativeSeparators(file.Target)));
    file.Verified = true;
}

// One entry that was added but never verified, such as a download that stopped early, refuses the
// whole update. An empty staging passes.
void TUpdateStaging::RequireAllVerified() const
{
    for (const TFile &file : FFiles)
        if (!file.Verified)
            throw ETransferError(
                QStringLiteral("Update refused: the file %1 did not arrive complete").arg(file.Source));
}

// The first pass checks every target before anything is renamed, so a missing folder or a folder
// with the target's name leaves all files untouched. A rename that fails in the second pass keeps
// the earlier renamed files in place and leaves the rest to Discard.
void TUpdateStaging::Commit()
{
    RequireAllVerified();
    for (const TFile &file : std::as_const(FFiles)) {
        const QFileInfo target(file.Target);
        const QFileInfo folder(target.absolutePath());
        if (!folder.isDir())
            throw ETransferError(QStringLiteral("Cannot create file \"%1\". The folder does not exist")
                                     .arg(QDir::toNativeSeparators(file.Target)));
        if (!folder.isWritable())
            throw ETransferError(NoWriteAccessMessage(folder.absoluteFilePath()));
        if (target.isDir())
            throw ETransferError(QStringLiteral("Cannot create file \"%1\". A folder has that name")
                                     .arg(QDir::toNativeSeparators(file.Target)));
    }
    for (TFile &file : FFiles) {
        // Gives the new file the mode of the file it replaces, such as its executable bit.
        if (QFileInfo(file.Target).exists())
            QFile::setPermissions(file.Temp, QFile::permissions(file.Target));
        // rename() replaces the target in one step (QFile::rename would not
        // replace it at all). A temporary in a parent folder is on the same
        // file system as the target, which is below that folder.
        if (std::rename(QFile::encodeName(file.Temp).constData(), QFile::encodeName(file.Target).constData()) != 0)
            throw ETransferError(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(file.Target), QString::fromLocal8Bit(std::strerror(errno))));
        file.Moved = true;
    }
}

// Runs from the destructor, so a refused or cancelled update removes its leftover temporaries. An
// entry marked Moved is skipped on any later call.
void TUpdateStaging::Discard()
{
    for (TFile &file : FFiles)
        if (!file.Moved && QFileInfo::exists(file.Temp)) {
            QFile::remove(file.Temp);
            file.Moved = true;
        }
}
