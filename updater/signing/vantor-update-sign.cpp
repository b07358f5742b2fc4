// vantor-update-sign: the publisher's side of signed updates.
//
//   vantor-update-sign keygen KEYFILE              make a key pair
//   vantor-update-sign hash DESCRIPTOR ROOT        fill the \SHA256 sections
//   vantor-update-sign sign KEYFILE DESCRIPTOR     write DESCRIPTOR.sig
#include "ReleaseHashes.h"
#include "UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Every failure prints one line on standard error, prefixed with the tool's name, and returns exit
// status 1. Usage returns 2 instead, so a wrong call can be told apart from a failed one.
int Fail(const QString &message)
{
    std::fprintf(stderr, "vantor-update-sign: %s\n", qPrintable(message));
    return 1;
}

int Usage()
{
    std::fputs("Usage:\n"
               "  vantor-update-sign keygen KEYFILE\n"
               "      Makes a key pair. The private key goes to KEYFILE (readable by you only;\n"
               "      keep it away from the update server). The public key is printed as the\n"
               "      line to put into section [Settings] of Updater.ini.\n"
               "  vantor-update-sign hash DESCRIPTOR ROOT\n"
               "      Fills the \\SHA256 section of every version in DESCRIPTOR from the files\n"
               "      below ROOT, the folder as it is published on the server (FTP server\n"
               "      paths and HTTP URL paths are looked up below it).\n"
               "  vantor-update-sign sign KEYFILE DESCRIPTOR\n"
               "      Writes DESCRIPTOR.sig, the signature of DESCRIPTOR as it is now.\n"
               "      Publish it beside the descriptor.\n",
               stderr);
    return 2;
}

// QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
// leaves any old file untouched. Permissions are applied before any data is written, and an empty
// set skips that step. `error` must not be null.
bool WriteFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(permissions))
        || file.write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read \"%1\". %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

int KeyGen(const QString &keyFile)
{
    // An existing key file is refused, so a private key made earlier cannot be lost.
    if (QFileInfo::exists(keyFile))
        return Fail(QStringLiteral("\"%1\" exists already; a key is never overwritten.").arg(keyFile));
    QByteArray privateText, publicText;
    QString error;
    if (!MakeKeyPair(privateText, publicText, &error))
        return Fail(error);
    // The key file is readable and writable by the owner only. The trailing newline is trimmed
    // again when the file is read for signing.
    if (!WriteFile(keyFile, privateText + '\n', QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error))
        return Fail(error);
    // The public key goes to standard output as a ready-made settings line.
    std::printf("PublicKey=%s\n", publicText.constData());
    return 0;
}

int Hash(const QString &descriptor, const QString &root)
{
    QString error;
    const auto text = FillSha256Sections(descriptor, root, &error);
    if (!text)
        return Fail(error);
    // The descriptor is rewritten only after every listed file has hashed and no target has two
    // different files.
    if (!WriteFile(descriptor, *text, {}, &error))
        return Fail(error);
    return 0;
}

int SignDescriptor(const QString &keyFile, const QString &descriptor)
{
    QString error;
    const auto key = ReadFile(keyFile, &error);
    if (!key)
        return Fail(error);
    const auto message = ReadFile(descriptor, &error);
    if (!message)
        return Fail(error);
    // trimmed drops the newline written by keygen. The signature covers the descriptor bytes
    // exactly as read, so any later change to the descriptor, including a hash run, invalidates
    // it.
    const QByteArray signature = Sign(*message, key->trimmed(), &error);
    if (signature.isEmpty())
        return Fail(error);
    // The .sig file holds the base64 signature followed by CR LF, and VerifySignature ignores the
    // surrounding blanks and line ends.
    if (!WriteFile(descriptor + QStringLiteral(".sig"), signature + "\r\n", {}, &error))
        return Fail(error);
    // The public key of the seed just used is printed so that it can be compared with the one in
    // the update program's settings.
    std::printf("PublicKey=%s\n", PublicKeyOf(key->trimmed()).constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program name is dropped. value(0) gives an empty string when there are no arguments, so
    // a bare call falls through to Usage. Each command also needs its exact argument count.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    if (command == u"keygen" && args.size() == 2)
        return KeyGen(args.at(1));
    if (command == u"hash" && args.size() == 3)
        return Hash(args.at(1), args.at(2));
    if (command == u"sign" && args.size() == 3)
        return SignDescriptor(args.at(1), args.at(2));
    return Usage();
}
