// TUpdaterIni: where the update program reads and writes its settings.
//
// Beside the program by default. When the program's folder cannot be written
// (an install for all users), every value is read from the user's own file
// first and from the shipped file beside the program when the user's file does
// not have it, and every change goes to the user's file. The user's file thus
// holds only what the program wrote (protocol, proxy, update number), and
// everything else the installer ships stays visible through it.
#pragma once

#include <QString>

class TUpdaterIni
{
public:
    // Only the shipped file: reads and writes go to it.
    explicit TUpdaterIni(const QString &shippedFile = QString(), const QString &userFile = QString());

    // For the settings file `shippedFile`: the user's file comes in when the
    // folder holding `shippedFile` cannot be written.
    static TUpdaterIni ForProgram(const QString &shippedFile);

    // $XDG_CONFIG_HOME/Vantor/Updater.ini.
    static QString UserFileName();
    // The folder for what the program writes for itself when its own folder is
    // closed to it (the descriptor copy): $XDG_STATE_HOME/Vantor/Update.
    static QString UserStateFolder();

    bool UserLayer() const { return !FUserFile.isEmpty(); }
    const QString &ShippedFile() const { return FShippedFile; }
    // The file changes go to.
    const QString &WriteFile() const { return UserLayer() ? FUserFile : FShippedFile; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    // Throw EProfileWriteError ("Unable to write to <file>").
    void WriteString(const QString &section, const QString &key, const QString &value) const;
    void WriteInteger(const QString &section, const QString &key, int value) const;
    void WriteBool(const QString &section, const QString &key, bool value) const;

private:
    // The file a key is read from.
    QString SourceOf(const QString &section, const QString &key) const;
    void PrepareWrite() const;

    QString FShippedFile;
    QString FUserFile;
};
