// TUpdaterIni: the shipped settings file, and the user's own one over it.
#include "UpdaterIni.h"

#include "ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TUpdaterIni::TUpdaterIni(const QString &shippedFile, const QString &userFile)
    : FShippedFile(shippedFile), FUserFile(userFile)
{
}

TUpdaterIni TUpdaterIni::ForProgram(const QString &shippedFile)
{
    // The test is on the folder that holds the shipped file, not on the file. When that folder is
    // writable, the shipped file alone takes both reads and writes; otherwise a per-user file is
    // layered over it.
    const QFileInfo folder(QFileInfo(shippedFile).absolutePath());
    if (folder.isWritable())
        return TUpdaterIni(shippedFile);
    return TUpdaterIni(shippedFile, UserFileName());
}

QString TUpdaterIni::UserFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Vantor/Updater.ini");
}

QString TUpdaterIni::UserStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base)) // an unset or relative value is to be ignored
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // For example, with XDG_STATE_HOME unset this gives <home>/.local/state/Vantor/Update.
    return base + QStringLiteral("/Vantor/Update");
}

QString TUpdaterIni::SourceOf(const QString &section, const QString &key) const
{
    // The lookup is per key. The user file wins only when it holds this exact key, so a key it
    // lacks falls through to the shipped file even when the user file exists.
    if (UserLayer() && TProfileFile(FUserFile).ValueExists(section, key))
        return FUserFile;
    return FShippedFile;
}

QString TUpdaterIni::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // A fresh TProfileFile is opened for each read. `def` is returned only when the file SourceOf
    // picked lacks the key, so in practice only when neither layer has it.
    return TProfileFile(SourceOf(section, key)).ReadString(section, key, def);
}

int TUpdaterIni::ReadInteger(const QString &section, const QString &key, int def) const
{
    return TProfileFile(SourceOf(section, key)).ReadInteger(section, key, def);
}

bool TUpdaterIni::ReadBool(const QString &section, const QString &key, bool def) const
{
    return TProfileFile(SourceOf(section, key)).ReadBool(section, key, def);
}

void TUpdaterIni::PrepareWrite() const
{
    // The user's configuration folder may not exist yet; a failure shows as
    // the write's own error.
    if (UserLayer())
        QDir().mkpath(QFileInfo(FUserFile).absolutePath());
}

void TUpdaterIni::WriteString(const QString &section, const QString &key, const QString &value) const
{
    // The user folder is made first so that the first write to a fresh user file has somewhere to
    // go. With a user layer present, writes go to the user file and never to the shipped one.
    PrepareWrite();
    TProfileFile(WriteFile()).WriteString(section, key, value);
}

void TUpdaterIni::WriteInteger(const QString &section, const QString &key, int value) const
{
    PrepareWrite();
    TProfileFile(WriteFile()).WriteInteger(section, key, value);
}

void TUpdaterIni::WriteBool(const QString &section, const QString &key, bool value) const
{
    PrepareWrite();
    TProfileFile(WriteFile()).WriteBool(section, key, value);
}
