// The local side of an update test and the publisher's side:
//
//   UpdateFixture f;                 // install/, work/ (made current), Updater.ini
//   f.writeSettings({...});          // the settings file the window reads
//   Publisher pub;                   // a fresh Ed25519 key pair
//   pub.publish(root, "update.ini", text);   // descriptor + \SHA256 + .sig
//   auto before = Snapshot(f.install);       // compare after a refused run
//
// The error box and the shell are answered by the fixture (boxes, opened).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct UpdateFixture
{
    struct Settings
    {
        QString protocol;
        int updateId = 0;
        QString publicKey; // empty: no key line
        quint16 ftpPort = 0;
        quint16 httpPort = 0;
        bool https = false;
        bool useProxy = false;
        quint16 proxyPort = 0;
        QString installDir; // empty: the fixture's install folder
    };

    UpdateFixture();
    ~UpdateFixture();
    UpdateFixture(const UpdateFixture &) = delete;
    UpdateFixture &operator=(const UpdateFixture &) = delete;

    // Writes the settings file (default: iniPath); false on failure.
    bool writeSettings(const Settings &s, const QString &path = QString()) const;
    int updateId(const QString &path = QString()) const;

    QTemporaryDir local;
    QString install; // ends with "/"
    QString work;
    QString iniPath;
    QStringList boxes;  // "caption|text" of each error box
    QStringList opened; // "target|parameters" of each shell open
};

// Every file and folder below `dir`: relative path -> content ("<dir>" for a
// folder), hidden names included.
QMap<QString, QByteArray> Snapshot(const QString &dir);

// Names below `dir` that look like staged downloads left behind.
QStringList LeftoverTemporaries(const QString &dir);

class Publisher
{
public:
    Publisher(); // a new key pair
    QByteArray privateKey;
    QByteArray publicKey;

    // Writes `text` as root/name, fills its \SHA256 sections from the files
    // below root (unless !hashes) and writes root/name.sig (unless !sign).
    // False with the reason in lastError.
    bool publish(const QString &root, const QString &name, const QByteArray &text, bool hashes = true,
                 bool sign = true);
    // Signs root/name as it stands.
    bool sign(const QString &root, const QString &name);
    QString lastError;
};
