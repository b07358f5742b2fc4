// Standard-folders import: tails, destinations, and the command in the real main
// window over a user-dirs file written by the test.
#include "ShellFolders.h"
#include "TEntryList.h"
#include "UserDirs.h"
#include "frm_EditFile.h"
#include "frm_Main.h"
#include "ut_Dialogs.h"
#include "ut_classes.h"
#include "TEntryListModel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Answers every dialog; records the message boxes.
class TRecordingDialogs : public TDialogs
{
public:
    // Texts of the message boxes, in the order shown; init clears them before each test.
    QStringList messages;
    QMessageBox::StandardButton Message(QWidget *, QMessageBox::Icon, const QString &text,
                                        QMessageBox::StandardButtons) override
    {
        messages << text;
        // Answers Ok, so the code under test goes on as after a confirmed box.
        return QMessageBox::Ok;
    }
    // File and folder prompts all get empty text back.
    QString OpenFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString ExistingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
};

} // namespace

// Tests importing standard folders: the pure helpers PathTail and ShellFolderDest, then the whole
// import through a real main window.
class tst_ShellFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pathTail_data();
    void pathTail();
    void destinations_data();
    void destinations();
    void importAddsUserDirsInFileOrder();
    void importTwiceAddsEverythingTwice();
    void badValueStopsWithMessageAndKeepsEarlierEntries();
    void missingFileFallsBackToStandardLocations();

private:
    void writeUserDirs(const QByteArray &text);
    QStringList column(TformMain &w, int col) const;

    // Set as the dialog provider in initTestCase and kept for the whole run, so every window built
    // by a test answers through it.
    TRecordingDialogs FDialogs;
};

void tst_ShellFolders::initTestCase()
{
    // Turns on test mode for QStandardPaths, which points writable locations at test folders.
    QStandardPaths::setTestModeEnabled(true);
    // A fixed English locale keeps the texts the tests compare, such as "No Schedule" and the
    // error message, the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SetDialogs(&FDialogs);
}

void tst_ShellFolders::init()
{
    // No user-dirs file is left from an earlier test, which
    // missingFileFallsBackToStandardLocations relies on.
    QFile::remove(UserDirsFilePath());
    FDialogs.messages.clear();
}

void tst_ShellFolders::cleanup()
{
    QFile::remove(UserDirsFilePath());
}

void tst_ShellFolders::writeUserDirs(const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(UserDirsFilePath()).path()));
    QFile f(UserDirsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Collects the shown text of column col for each row, top to bottom.
QStringList tst_ShellFolders::column(TformMain &w, int col) const
{
    QStringList texts;
    for (int row = 0; row < w.FEntries->Count(); ++row)
        texts << w.FRows->Text(row, col);
    return texts;
}

void tst_ShellFolders::pathTail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tail");
    // The tail is the path without its leading separators or drive; a path without either yields
    // empty text, as the relative row shows.
    QTest::newRow("absolute local") << u"/home/ann/Docs"_s << u"home/ann/Docs"_s;
    QTest::newRow("network-style pair") << u"//server/share/dir"_s << u"server/share/dir"_s;
    QTest::newRow("root alone") << u"/"_s << QString();
    QTest::newRow("drive letter") << u"C:/Data/Docs"_s << u"Data/Docs"_s;
    QTest::newRow("drive with backslash") << u"C:\\Data"_s << u"Data"_s;
    QTest::newRow("bare drive") << u"C:"_s << QString();
    // Inside a relative path, only the part after a doubled separator is kept: "a//b/c" gives
    // "b/c".
    QTest::newRow("pair inside relative") << u"a//b/c"_s << u"b/c"_s;
    QTest::newRow("plain relative") << u"Docs/x"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_ShellFolders::pathTail()
{
    QFETCH(QString, path);
    QFETCH(QString, tail);
    QCOMPARE(PathTail(path), tail);
}

void tst_ShellFolders::destinations_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("dest");
    QTest::newRow("root with separator") << u"/backup/"_s << u"/home/ann/Docs"_s << u"/backup/home/ann/Docs"_s;
    QTest::newRow("root without separator") << u"/backup"_s << u"/home/ann/Docs"_s << u"/backup/home/ann/Docs"_s;
    // With no root, the destination is the tail alone and stays relative.
    QTest::newRow("empty root: relative tail") << QString() << u"/home/ann/Docs"_s << u"home/ann/Docs"_s;
    // "Docs" has no tail, so the destination is the root with one separator added.
    QTest::newRow("empty tail: root alone") << u"/backup"_s << u"Docs"_s << u"/backup/"_s;
}

void tst_ShellFolders::destinations()
{
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QFETCH(QString, dest);
    QCOMPARE(ShellFolderDest(root, folder), dest);
}

void tst_ShellFolders::importAddsUserDirsInFileOrder()
{
    // The keys are not in name order (Music before Desktop), so the expected rows show that the
    // import follows the file.
    writeUserDirs("# written by hand\n"
                  "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_TEMPLATES_DIR=\"\"\n"          // empty: skipped
                  "XDG_PUBLICSHARE_DIR=\"Public\"\n" // no tail: the root alone
                  "XDG_VIDEOS_DIR=\"/srv/videos\"\n");
    const QString home = QDir::homePath();
    // The home path without its first '/', e.g. "/home/ann" becomes "home/ann", which is what the
    // tail of an absolute home folder looks like.
    const QString homeTail = home.mid(1);

    TformMain w;
    w.edDef->setText(u"/backup"_s);
    // Cleared first, so the check below shows that the import itself marked the window as changed.
    w.FModified = false;
    // Goes through the menu action, the same path a user's click takes.
    w.miGetWindowsFolders->trigger();
    QCOMPARE(FDialogs.messages, QStringList());

    // $HOME is expanded, the empty templates entry is skipped, the relative "Public" is kept as
    // written, and each source gains a trailing '/'.
    QCOMPARE(column(w, ecSource), QStringList({home + u"/Music/"_s, home + u"/Desktop/"_s, u"Public/"_s,
                                               u"/srv/videos/"_s}));
    QCOMPARE(column(w, ecDest),
             QStringList({u"/backup/"_s + homeTail + u"/Music/"_s, u"/backup/"_s + homeTail + u"/Desktop/"_s,
                          u"/backup/"_s, u"/backup/srv/videos/"_s}));
    QCOMPARE(w.edDef->text(), u"/backup"_s); // the root box itself is left alone
    QVERIFY(w.FModified);
    // Every imported row gets the same defaults: checked, mask "*.*", no schedule, replicate, and
    // no last or next run.
    for (int row = 0; row < w.FEntries->Count(); ++row) {
        const TDataObject *e = w.FEntries->Entry(row);
        QVERIFY(w.FEntries->IsChecked(row));
        QCOMPARE(e->FFileMask, u"*.*"_s);
        QCOMPARE(e->FSchedule, qint32(skNone));
        QCOMPARE(e->FCopyType, quint8(ctReplicate));
        QCOMPARE(e->FLastRun, 0.0);
        QCOMPARE(e->FNextRun, 0.0);
        QCOMPARE(w.FRows->Text(row, ecSchedule), u"No Schedule"_s);
        QCOMPARE(w.FRows->Text(row, ecLastCopy), QString());
        QCOMPARE(w.FRows->Text(row, ecNextCopy), QString());
    }
}

void tst_ShellFolders::importTwiceAddsEverythingTwice()
{
    writeUserDirs("XDG_DESKTOP_DIR=\"/home/ann/Desktop\"\nXDG_DOCUMENTS_DIR=\"/home/ann/Docs\"\n");
    TformMain w;
    w.edDef->setText(QString());
    // Importing twice gives no dedupe; the same folders are appended again.
    w.ImportShellFolders();
    w.ImportShellFolders();
    QCOMPARE(column(w, ecSource), QStringList({u"/home/ann/Desktop/"_s, u"/home/ann/Docs/"_s,
                                               u"/home/ann/Desktop/"_s, u"/home/ann/Docs/"_s}));
    // With no root the destination is the tail alone.
    QCOMPARE(column(w, ecDest).constFirst(), u"home/ann/Desktop/"_s);
    // Imported entries are the user's own: they keep versions from the start.
    for (int row = 0; row < w.EntryCount(); ++row)
        QCOMPARE(w.EntryAt(row)->FVersions, 1);
}

void tst_ShellFolders::badValueStopsWithMessageAndKeepsEarlierEntries()
{
    // The downloads value lacks quotes.
    writeUserDirs("XDG_DESKTOP_DIR=\"/home/ann/Desktop\"\n"
                  "XDG_DOWNLOAD_DIR=$HOME/Downloads\n"
                  "XDG_MUSIC_DIR=\"/home/ann/Music\"\n");
    TformMain w;
    w.edDef->setText(u"/backup/"_s);
    w.miGetWindowsFolders->trigger();
    // The import stops at the bad line with one message naming its key: the Desktop entry before
    // it stays and Music after it is never added.
    QCOMPARE(FDialogs.messages, QStringList({u"Invalid data type for 'XDG_DOWNLOAD_DIR'"_s}));
    QCOMPARE(column(w, ecSource), QStringList({u"/home/ann/Desktop/"_s}));
}

void tst_ShellFolders::missingFileFallsBackToStandardLocations()
{
    // init removed the file, so reading must fall back.
    QVERIFY(!QFile::exists(UserDirsFilePath()));
    const QString home = QDir::homePath();
    QList<TShellFolder> folders = ReadShellFolders();
    QStringList paths;
    for (const TShellFolder &f : folders)
        paths << f.Path;
    // Without a user-dirs file the six standard folders below home come back in this fixed order.
    QCOMPARE(paths, QStringList({home + u"/Desktop"_s, home + u"/Documents"_s, home + u"/Downloads"_s,
                                 home + u"/Music"_s, home + u"/Pictures"_s, home + u"/Videos"_s}));

    // A user-dirs file that exists but lists nothing adds nothing.
    writeUserDirs("# empty\n");
    // A file that exists but lists no folders gives an empty list, not the fallback.
    QVERIFY(ReadShellFolders().isEmpty());
}

// Creates the application object and runs each private slot as a test, with init and cleanup
// around every one.
QTEST_MAIN(tst_ShellFolders)
#include "tst_ShellFolders.moc"
