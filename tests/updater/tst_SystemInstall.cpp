// The update program installed for all users: its folder (and the install's
// files) closed to the user. Settings and the descriptor copy go to the
// user's folders, and files the user may not replace stop the run with one
// clear message.
#include "ProfileFile.h"
#include "TestServers.h"
#include "Unit1.h"
#include "UpdateFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// A folder with the given files that the test's user cannot write to: a
// read-only tmpfs for root (whom permission bits do not stop), permission
// bits for anyone else. `skip` says why it could not be made.
class ReadOnlyFolder
{
public:
    ReadOnlyFolder(const QString &path, const QMap<QString, QByteArray> &files) : FPath(path)
    {
        QDir().mkpath(path);
        const QByteArray native = QFile::encodeName(path);
        if (::geteuid() == 0) {
            if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=1m") != 0) {
                skip = QStringLiteral("no tmpfs can be mounted here");
                return;
            }
            FMounted = true;
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (!WriteTestFile(QDir(path).filePath(it.key()), it.value()))
                skip = QStringLiteral("cannot fill ") + path;
        if (FMounted) {
            if (::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                skip = QStringLiteral("the tmpfs cannot be made read-only");
        } else {
            SetWritable(false);
        }
    }
    ~ReadOnlyFolder()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
        else
            SetWritable(true);
    }
    QString skip;

private:
    void SetWritable(bool on)
    {
        const QFile::Permissions mode = QFile::ReadOwner | QFile::ExeOwner | (on ? QFile::WriteOwner : QFile::Permissions());
        QFile::setPermissions(FPath, mode);
        for (const QString &name : QDir(FPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::setPermissions(QDir(FPath).filePath(name), mode);
    }
    QString FPath;
    bool FMounted = false;
};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_SystemInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void settingsGoToTheUserFolder();
    void updateWithTheProgramFolderClosed();
    void filesOfTheInstallCannotBeReplaced();

private:
    // The shipped settings file, as an installer leaves it.
    QByteArray shippedSettings(const QString &installDir) const;

    TestServers servers;
    QTemporaryDir serverRoot;
    QTemporaryDir userHome;
    quint16 httpPort = 0;
    QString userIni;
    QString stateFolder;
};

void tst_SystemInstall::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Update"));
    httpPort = servers.startHttp(serverRoot.path());
    QVERIFY2(httpPort, qPrintable(servers.lastError()));
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("app.bin")), "new app"));
    QVERIFY(WriteTestFile(serverRoot.filePath(QStringLiteral("update.ini")),
                          "[2.0\\Info]\r\nNew\r\n[2.0\\UpdateID]\r\nUpdateID=6\r\n"
                          "[2.0\\Files\\HTTP]\r\nhttp://127.0.0.1/app.bin=app.bin\r\n"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userHome.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(userHome.filePath(QStringLiteral("state"))));
    userIni = userHome.filePath(QStringLiteral("config/Vantor/Updater.ini"));
    stateFolder = userHome.filePath(QStringLiteral("state/Vantor/Update"));
}

void tst_SystemInstall::init()
{
    QFile::remove(userIni);
    QDir(stateFolder).removeRecursively();
}

QByteArray tst_SystemInstall::shippedSettings(const QString &installDir) const
{
    return "[Settings]\r\nCurrentVersion=2.0\r\nInstallDir=" + installDir.toUtf8()
           + "\r\nProtocol=FTP\r\nUpdateID=5\r\n"
             "[FTP]\r\nHost=127.0.0.1\r\nPort=21\r\nUseProxy=0\r\nProxyHost=p1\r\nProxyPort=2121\r\n"
             "[HTTP]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(httpPort)
           + "\r\nLocalFile=update.ini\r\nRemoteFile=/update.ini\r\nProxyHost=p2\r\nProxyPort=3128\r\n";
}

// Every change lands in the user's file; every key it lacks still comes from
// the shipped one, which stays as it was.
void tst_SystemInstall::settingsGoToTheUserFolder()
{
    UpdateFixture f;
    const QString program = f.local.filePath(QStringLiteral("program"));
    ReadOnlyFolder closed(program, {{QStringLiteral("Updater.ini"), shippedSettings(f.install)}});
    if (!closed.skip.isEmpty())
        QSKIP(qPrintable(closed.skip));
    const QString shipped = program + QStringLiteral("/Updater.ini");
    const auto before = Snapshot(program);
    {
        TForm1 form(shipped);
        QCOMPARE(f.boxes, QStringList()); // filling the proxy edits wrote to the user's file
        QVERIFY(form.Settings().UserLayer());
        QCOMPARE(form.Edit1->text(), QStringLiteral("p1"));
        form.CheckBox1->click();
        QTest::keyClick(form.Edit1, Qt::Key_X);
        form.ComboBox1->setCurrentIndex(1);
        emit form.ComboBox1->activated(1);
        QCOMPARE(form.Edit4->text(), QStringLiteral("3128")); // read from the shipped file
        QCOMPARE(f.boxes, QStringList());
    }
    QCOMPARE(Snapshot(program), before);
    const TProfileFile user(userIni);
    QCOMPARE(user.ReadString(QStringLiteral("Settings"), QStringLiteral("Protocol"), QString()), QStringLiteral("HTTP"));
    QCOMPARE(user.ReadString(QStringLiteral("FTP"), QStringLiteral("ProxyHost"), QString()), QStringLiteral("p1x"));
    QCOMPARE(user.ReadString(QStringLiteral("FTP"), QStringLiteral("UseProxy"), QString()), QStringLiteral("1"));
    QVERIFY(!user.ValueExists(QStringLiteral("Settings"), QStringLiteral("InstallDir")));

    TForm1 again(shipped);
    QCOMPARE(again.ComboBox1->currentText(), QStringLiteral("HTTP"));
    QCOMPARE(again.http->Port, int(httpPort));
}

// The descriptor copy goes to the user's state folder (the working folder may
// be closed too), the update number to the user's settings.
void tst_SystemInstall::updateWithTheProgramFolderClosed()
{
    UpdateFixture f;
    const QString program = f.local.filePath(QStringLiteral("program"));
    ReadOnlyFolder closed(program, {{QStringLiteral("Updater.ini"), shippedSettings(f.install)}});
    if (!closed.skip.isEmpty())
        QSKIP(qPrintable(closed.skip));
    QVERIFY(WriteTestFile(userIni, "[Settings]\r\nProtocol=HTTP\r\n"));
    TForm1 form(program + QStringLiteral("/Updater.ini"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(f.boxes, QStringList());
    QCOMPARE(ReadAll(f.install + QStringLiteral("app.bin")), QByteArray("new app"));
    QCOMPARE(f.updateId(userIni), 6);
    QVERIFY(!QFile::exists(f.work + QStringLiteral("/update.ini")));
    QVERIFY(QFile::exists(stateFolder + QStringLiteral("/update.ini")));
    QVERIFY(form.close());
    QVERIFY(!QFile::exists(stateFolder + QStringLiteral("/update.ini")));
}

// Files of the install the user may not replace: one message that says so,
// before anything is fetched or made.
void tst_SystemInstall::filesOfTheInstallCannotBeReplaced()
{
    UpdateFixture f;
    const QString program = f.local.filePath(QStringLiteral("program"));
    ReadOnlyFolder closed(program, {{QStringLiteral("Updater.ini"), shippedSettings(program + QStringLiteral("/app/"))},
                                    {QStringLiteral("app/app.bin"), "old app"}});
    if (!closed.skip.isEmpty())
        QSKIP(qPrintable(closed.skip));
    QVERIFY(WriteTestFile(userIni, "[Settings]\r\nProtocol=HTTP\r\n"));
    TForm1 form(program + QStringLiteral("/Updater.ini"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const QString message = QStringLiteral("This update cannot replace files in \"%1/app\": you have no right to write "
                                           "there. An installation for all users is updated by its administrator or "
                                           "through the system's package manager")
                                .arg(program);
    QCOMPARE(f.boxes, QStringList{QStringLiteral("Update|") + message + u'.'});
    QCOMPARE(form.LogLines(), (QStringList{QStringLiteral("New"), QString(),
                                           QStringLiteral("This update is not signed: no publisher key is set, so its files are not checked."),
                                           message}));
    QCOMPARE(ReadAll(program + QStringLiteral("/app/app.bin")), QByteArray("old app"));
    QCOMPARE(f.updateId(userIni), -99); // no update number written anywhere
    QCOMPARE(f.opened, QStringList());
}

QTEST_MAIN(tst_SystemInstall)
#include "tst_SystemInstall.moc"
