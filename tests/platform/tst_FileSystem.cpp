// Tests of listing by mask, file facts and the replacing copy, on real folders.
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "FileSystem.h"
#include "FileSystemByPath.h"
#include "OleDateTime.h"
#include "UnnamedFiles.h"
#include "../engine/TestFolders.h"

// Each slot builds its own folders with TestFolders, so the rows share no files and can run in any
// order.
class tst_FileSystem : public QObject {
    Q_OBJECT
private slots:
    // Runs before every slot; the slots below that take permissions away from a folder or file
    // expect the refusal that follows (read-only, unreadable, closed), as letterCaseOfLocalFolder
    // in the foreign-disk tests also does before its own permission check.
    void initTestCase() { DropFileAccessOverride(); }
    void masks_data();
    void masks();
    void namesAsBytes_data();
    void namesAsBytes();
    void listing();
    void fileFacts();
    void dosTimesAcrossZoneChanges();
    void dosTimesAtCalendarEdges();
    void copyCarriesContentsModeAndTime();
    void copyFailureKeepsOldTarget_data();
    void copyFailureKeepsOldTarget();
    void copyFromOpenedFile_data();
    void copyFromOpenedFile();
    void failedNewCopyLeavesNothing_data();
    void failedNewCopyLeavesNothing();
};

void tst_FileSystem::masks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("match");
    // "*.*" follows the DOS rule and also matches a name with no dot at all, and a hidden name
    // whose only dot is its first letter.
    QTest::newRow("*.* no dot") << u"README"_qs << u"*.*"_qs << true;
    QTest::newRow("*.* hidden") << u".profile"_qs << u"*.*"_qs << true;
    QTest::newRow("case ignored") << u"Photo.JPG"_qs << u"*.jpg"_qs << true;
    QTest::newRow("other extension") << u"photo.jpeg"_qs << u"*.jpg"_qs << false;
    QTest::newRow("? one char") << u"a1.txt"_qs << u"a?.txt"_qs << true;
    QTest::newRow("? not zero chars") << u"a.txt"_qs << u"a?.txt"_qs << false;
    QTest::newRow("star in middle") << u"report-2024.doc"_qs << u"rep*24.doc"_qs << true;
    // Each star must give back letters when the rest fails to match: the first star takes "X", the
    // second takes the other "X", and the final "c" meets the last letter.
    QTest::newRow("backtracking") << u"aXbXc"_qs << u"a*b*c"_qs << true;
    QTest::newRow("prefix.* without dot") << u"abc"_qs << u"ab*.*"_qs << true;
    // "*." matches only names with no extension, so "Makefile" passes and "a.txt" does not.
    QTest::newRow("trailing dot, no ext") << u"Makefile"_qs << u"*."_qs << true;
    QTest::newRow("trailing dot, ext") << u"a.txt"_qs << u"*."_qs << false;
    QTest::newRow("exact") << u"a.txt"_qs << u"A.TXT"_qs << true;
    // An empty mask matches nothing, not everything.
    QTest::newRow("empty mask") << u"a.txt"_qs << QString() << false;
}

void tst_FileSystem::masks()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, match);
    // The rows check both letter case and the DOS dot rules through the one call, with no folder
    // involved.
    QCOMPARE(MatchesMask(name, mask), match);
}

void tst_FileSystem::namesAsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("a/b.txt") << u"a/b.txt"_qs;
    // Valid UTF-8, including a four-byte sequence, reads as the characters it encodes.
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9/\xf0\x9f\x98\x80") << u"café/😀"_qs;
    // Each byte that is not part of a valid sequence becomes one character U+DC00 plus the byte,
    // so 0xFF reads as U+DCFF and is written back as 0xFF.
    QTest::newRow("lone byte") << QByteArray("a\xff.txt") << u"a\xdcff.txt"_qs;
    QTest::newRow("cut sequence") << QByteArray("b\xc3.txt") << u"b\xdcc3.txt"_qs;
    // An overlong form, an encoded surrogate and a code point past U+10FFFF are all refused byte
    // by byte, so each of their bytes gets its own U+DCxx character.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << u"\xdcc0\xdcaf"_qs;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xbf") << u"\xdced\xdcb3\xdcbf"_qs;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                   << u"\xdcf4\xdc90\xdc80\xdc80"_qs;
}

// Every byte string maps to a text and back to the same bytes, and valid
// UTF-8 reads as the usual text.
void tst_FileSystem::namesAsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Bytes to text, and then the text back to the very same bytes, so a name read from disk can
    // be used again to reach the same file.
    QCOMPARE(PathFromNative(bytes.constData(), bytes.size()), text);
    QCOMPARE(NativePath(text), bytes);
}

void tst_FileSystem::listing()
{
    TestFolders f;
    f.createFile(u"plain.txt"_qs, "a");
    f.createFile(u".hidden.txt"_qs, "b");
    // Only the owner may read this file, so its listing must report it as read-only.
    const QString ro = f.createFile(u"locked.txt"_qs, "c");
    QFile::setPermissions(ro, QFile::ReadOwner);
    f.createFile(u"other.dat"_qs, "d");
    f.createDir(u"sub.txt"_qs);
    // A link to a folder counts as a folder and also as a link.
    QVERIFY(QFile::link(f.path(u"sub.txt"_qs), f.path(u"link.txt"_qs)));

    // The "*.txt" mask also takes the folder and the link named like files, and leaves out
    // "other.dat".
    const auto items = ListFolder(f.path(), u"*.txt"_qs);
    QVERIFY(items);
    QMap<QString, TFoundItem> byName;
    for (const TFoundItem &item : *items)
        byName.insert(item.name, item);
    // QMap keeps its keys sorted, so the order on disk does not matter; ".hidden.txt" comes first
    // because '.' sorts before letters.
    QCOMPARE(byName.keys(), (QStringList{u".hidden.txt"_qs, u"link.txt"_qs, u"locked.txt"_qs,
                                         u"plain.txt"_qs, u"sub.txt"_qs}));
    QVERIFY(byName[u".hidden.txt"_qs].hidden);
    QVERIFY(!byName[u"plain.txt"_qs].hidden && !byName[u"plain.txt"_qs].readOnly);
    QVERIFY(byName[u"locked.txt"_qs].readOnly);
    QVERIFY(byName[u"sub.txt"_qs].isFolder && !byName[u"sub.txt"_qs].isLink);
    QVERIFY(byName[u"link.txt"_qs].isFolder && byName[u"link.txt"_qs].isLink);

    // A folder that does not exist gives no list at all, rather than an empty one.
    QVERIFY(!ListFolder(f.path(u"missing/"_qs), u"*.*"_qs));
    const QString closed = f.createDir(u"closed"_qs);
    // With every permission taken away the folder cannot be read, and the listing fails in the
    // same way as for a missing folder.
    QFile::setPermissions(closed, QFileDevice::Permissions());
    QVERIFY(!ListFolder(closed, u"*.*"_qs));

    // Every name at once, by its own bytes and letter case, folders too.
    const QByteArray badName = NativePath(f.path()) + "/bad\xff.txt";
    // The file is made through open() with raw bytes, because 0xFF alone is no valid UTF-8 and a
    // QString path would not spell it this way.
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const TFolderHandle here(f.path());
    const auto names = here.ListAllNames();
    QVERIFY(names);
    // Eight names: the six entries from the start of the slot, "closed" and the file with the raw
    // byte, with no mask applied.
    QCOMPARE(names->Size(), 8);
    for (const QString &name : {u"plain.txt"_qs, u".hidden.txt"_qs, u"locked.txt"_qs,
                                u"other.dat"_qs, u"sub.txt"_qs, u"link.txt"_qs, u"closed"_qs,
                                PathFromNative("bad\xff.txt", 8)})
        QVERIFY2(names->Contains(name), qPrintable(name));
    // Contains compares exactly: another letter case, a shorter or longer name, or an empty name
    // must all miss.
    for (const QString &name : {u"Plain.txt"_qs, u"plain.tx"_qs, u"plain.txt2"_qs, QString()})
        QVERIFY2(!names->Contains(name), qPrintable(name));
    QVERIFY(!here.LooksUpSlowly());   // a local disk
    int error = 0;
    // On failure the call gives no list and reports errno through the pointer: ENOENT for a
    // missing folder, EACCES for one that may not be read.
    QVERIFY(!TFolderHandle(f.path(u"missing/"_qs)).ListAllNames(&error));
    QCOMPARE(error, ENOENT);
    QVERIFY(!TFolderHandle(closed).ListAllNames(&error));
    QCOMPARE(error, EACCES);
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Times read one after the other on both sides of a clock change (Berlin,
// 31 Mar 2024 01:00 UTC, and back on 27 Oct 2024 01:00 UTC) keep their own offset.
void tst_FileSystem::dosTimesAcrossZoneChanges()
{
    TestFolders f;
    struct Case { qint64 utc; QTime local; QDate date; };
    const qint64 spring = QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 autumn = QDateTime(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
    // With Berlin at UTC+1 in winter and UTC+2 in summer, spring - 2 s reads 01:59:58 and spring +
    // 2 s reads 03:00:02; autumn - 2 s reads 02:59:58 and autumn + 2 s reads 02:00:02 again;
    // autumn + 3600 s is 02:00 UTC, that is 03:00:00.
    const Case cases[] = {
        {spring - 2, QTime(1, 59, 58), QDate(2024, 3, 31)},
        {spring + 2, QTime(3, 0, 2), QDate(2024, 3, 31)},
        {spring - 4, QTime(1, 59, 56), QDate(2024, 3, 31)},
        {autumn - 2, QTime(2, 59, 58), QDate(2024, 10, 27)},
        {autumn + 2, QTime(2, 0, 2), QDate(2024, 10, 27)},
        {autumn + 900 * 4, QTime(3, 0, 0), QDate(2024, 10, 27)},
    };
    int i = 0;
    // One file per case, read straight after the one before, so each read follows a time from the
    // other side of the change (spring - 4 s comes after spring + 2 s) and may not reuse the
    // offset found for the time before.
    for (const Case &c : cases) {
        const QString file = f.createFile(QString::number(i++), "x");
        QFile handle(file);
        QVERIFY(handle.open(QIODevice::ReadWrite));
        QVERIFY(handle.setFileTime(QDateTime::fromSecsSinceEpoch(c.utc, Qt::UTC),
                                   QFileDevice::FileModificationTime));
        handle.close();
        const auto dos = DosDateTimeOfFile(file);
        QVERIFY(dos);
        const QDateTime read = DateTimeFromOle(DosDateTimeToOle(*dos));
        QCOMPARE(read.date(), c.date);
        QCOMPARE(read.time(), c.local);
        // The facts of a file must give the same DOS time as the direct call.
        QCOMPARE(FileFactsOf(file).dosTime, dos);
    }
}

void tst_FileSystem::dosTimesAtCalendarEdges()
{
    // Each pair lies in one quarter hour: the first time is converted by the C
    // library, the second from the offset found for the first.
    TestFolders f;
    // The edges cover leap days (2024, and 2000, which is a leap year) and 2100, which is not, so
    // its 28 February is followed by 1 March; the first and last days of the DOS range are here
    // too.
    const QDateTime edges[] = {
        QDateTime(QDate(2024, 2, 28), QTime(23, 59, 58)),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)),
        QDateTime(QDate(2023, 2, 28), QTime(23, 59, 58)),
        QDateTime(QDate(2000, 2, 29), QTime(12, 0, 0)),
        QDateTime(QDate(2100, 2, 28), QTime(23, 59, 58)),
        QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)),
        QDateTime(QDate(1980, 1, 1), QTime(0, 14, 58)),
        QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)),
        QDateTime(QDate(2024, 4, 30), QTime(23, 59, 58)),
    };
    int i = 0;
    for (const QDateTime &edge : edges) {
        // Ten seconds before each edge, and then the edge itself: all even seconds, so the
        // two-second DOS form gives each time back unchanged.
        for (const QDateTime &when : {edge.addSecs(-10), edge}) {
            const QString file = f.createFile(QString::number(i++), "x", when);
            const auto dos = DosDateTimeOfFile(file);
            QVERIFY2(dos, qPrintable(when.toString(Qt::ISODate)));
            QCOMPARE(DateTimeFromOle(DosDateTimeToOle(*dos)), when);
        }
        // The next second: another day, month or year.
        const QDateTime next = edge.addSecs(2);
        const QString file = f.createFile(QString::number(i++), "x", next);
        const auto dos = DosDateTimeOfFile(file);
        // 2107 is the last year the DOS form holds: its seven bits of year count up to 127 after
        // 1980, so 2108 gives no DOS time at all.
        if (next.date().year() > 2107) {
            QVERIFY(!dos);
            continue;
        }
        QVERIFY(dos);
        QCOMPARE(DateTimeFromOle(DosDateTimeToOle(*dos)), next);
    }
}

void tst_FileSystem::fileFacts()
{
    TestFolders f;
    // 10:00:03 local: the DOS form keeps even seconds only.
    const QString file = f.createFile(u"a.bin"_qs, QByteArray(1234, 'x'),
                                      QDateTime(QDate(2024, 7, 1), QTime(10, 0, 3)));
    // The size comes back only for a file; a folder and a missing path both give no value.
    QCOMPARE(FileSizeOfPath(file), std::optional<qint64>(1234));
    QVERIFY(!FileSizeOfPath(f.path()));
    QVERIFY(!FileSizeOfPath(f.path(u"none"_qs)));

    const auto dos = DosDateTimeOfFile(file);
    QVERIFY(dos);
    // 3 s halved and doubled again gives 2 s, so 10:00:03 is stored as 10:00:02.
    QCOMPARE(DosDateTimeToOle(*dos), OleFromDateTime(QDateTime(QDate(2024, 7, 1), QTime(10, 0, 2))));
    QVERIFY(!DosDateTimeOfFile(f.path(u"none"_qs)));
    const QString old = f.createFile(u"old"_qs, "", QDateTime(QDate(1975, 1, 1), QTime(0, 0)));
    QVERIFY(!DosDateTimeOfFile(old));  // before 1980: no DOS form

    QVERIFY(FileExists(file));
    // FileExists is false for a folder, as it is only true for a file.
    QVERIFY(!FileExists(f.path()));
    QVERIFY(FileIsMissing(f.path(u"none"_qs)));
    QVERIFY(FileIsMissing(f.path()));          // a folder is not the file
    QVERIFY(FileIsMissing(file + u"/below"_qs)); // ENOTDIR
    QVERIFY(!FileIsMissing(file));
    const QString closed = f.createDir(u"closed"_qs);
    QFile::setPermissions(closed, QFileDevice::Permissions());
    QVERIFY(!FileIsMissing(closed + u"/x"_qs));  // unknown, not missing
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // DeleteFileAt refuses a folder, and removes a file.
    QVERIFY(!DeleteFileAt(f.path(u"closed"_qs)));
    QVERIFY(DeleteFileAt(file));
    QVERIFY(!QFile::exists(file));
}

void tst_FileSystem::copyCarriesContentsModeAndTime()
{
    TestFolders f;
    const QDateTime mtime(QDate(2023, 3, 4), QTime(5, 6, 7, 250));
    // The size is no whole number of mebibytes, so the last piece of the copy is shorter than the
    // rest.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 % 251);
    const QString src = f.createFile(u"src/big.bin"_qs, big, mtime);
    ::chmod(QFile::encodeName(src).constData(), 0640);
    const QString dst = f.createFile(u"dst/big.bin"_qs, "old contents");
    ::chmod(QFile::encodeName(dst).constData(), 0666);

    QString error;
    QVERIFY2(CopyFileReplacing(src, dst, nullptr, &error), qPrintable(error));
    QCOMPARE(TestFolders::read(dst), big);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dst).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0640u);
    // The quarter second of the time is checked too, not only whole seconds.
    QCOMPARE(QFileInfo(dst).lastModified(), mtime);
    QCOMPARE(f.tree(u"dst"_qs), QStringList{u"big.bin"_qs});  // no temporary left

    // Read-only source: the copy is read-only too and can be replaced again.
    ::chmod(QFile::encodeName(src).constData(), 0444);
    // After the first copy the target itself is read-only (0444); it must still be replaced, and
    // twice in a row.
    QVERIFY(CopyFileReplacing(src, dst));
    QVERIFY(CopyFileReplacing(src, dst));
    QCOMPARE(f.tree(u"dst"_qs), QStringList{u"big.bin"_qs});
}

void tst_FileSystem::copyFailureKeepsOldTarget_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("stopped") << u"stopped"_qs;
    QTest::newRow("read-only folder") << u"readonly"_qs;
    QTest::newRow("unreadable source") << u"unreadable"_qs;
    QTest::newRow("missing source") << u"missing"_qs;
    QTest::newRow("target is a folder") << u"folder"_qs;
}

void tst_FileSystem::copyFailureKeepsOldTarget()
{
    QFETCH(QString, why);
    TestFolders f;
    QString src = f.createFile(u"src/a.txt"_qs, "new contents");
    QString dst = f.createFile(u"dst/a.txt"_qs, "old contents");
    // A stop flag already set when the copy starts makes it fail before the target changes.
    std::atomic<bool> stop{false};
    if (why == u"stopped")
        stop = true;
    else if (why == u"readonly")
        QFile::setPermissions(f.path(u"dst"_qs), QFile::ReadOwner | QFile::ExeOwner);
    else if (why == u"unreadable")
        QFile::setPermissions(src, QFileDevice::Permissions());
    else if (why == u"missing")
        src = f.path(u"src/none.txt"_qs);
    else if (why == u"folder")
        dst = f.createDir(u"dst/a.txt.d"_qs);

    QString error;
    // Every failure must say why, through the error text.
    QVERIFY(!CopyFileReplacing(src, dst, &stop, &error));
    QVERIFY(!error.isEmpty());
    // Write permission is given back first, so that the checks below and the cleanup can reach the
    // folder in the read-only case.
    QFile::setPermissions(f.path(u"dst"_qs),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(TestFolders::read(f.path(u"dst/a.txt"_qs)), QByteArray("old contents"));
    // Only the old file, and for the folder row the folder too: no temporary may be left behind by
    // any failure.
    const QStringList expected = why == u"folder"
        ? QStringList{u"a.txt"_qs, u"a.txt.d"_qs} : QStringList{u"a.txt"_qs};
    QCOMPARE(QDir(f.path(u"dst"_qs)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             expected);
}

namespace {
// Hidden and system entries are included, so a leftover temporary with a dot name or an odd file
// type would still be seen.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}
} // namespace

void tst_FileSystem::copyFromOpenedFile_data()
{
    // unnamed: new targets may be unnamed files; exists: a target is there
    // already; hint: what the caller says it found.
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hint");
    QTest::newRow("new target, unnamed file") << true << false << true;
    QTest::newRow("new target, named temporary") << false << false << true;
    QTest::newRow("target there after all") << true << true << true;
    QTest::newRow("target replaced") << true << true << false;
    QTest::newRow("no target, none expected") << true << false << false;
}

void tst_FileSystem::copyFromOpenedFile()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, exists);
    QFETCH(bool, hint);
    TestFolders f;
    const QString dstFolder = f.createDir(u"dst"_qs);
    // A row that needs unnamed files is skipped where the folder's file system cannot make them.
    if (unnamed && !HasUnnamedFiles(dstFolder))
        QSKIP("the test folder's file system has no unnamed files");
    // Made from the row's flag and kept to the end of the slot, so it is in place around every
    // copy below.
    const TUnnamedSwitch unnamedSwitch(unnamed);
    const QDateTime mtime(QDate(2022, 8, 9), QTime(10, 11, 12, 500));
    const QByteArray data(70000, 'n');
    const QString src = f.createFile(u"src/a.bin"_qs, data, mtime);
    // Read-only with a group bit: neither what open gives nor what a umask leaves.
    ::chmod(QFile::encodeName(src).constData(), 0454);
    if (exists)
        f.createFile(u"dst/a.bin"_qs, "old contents");

    const TFolderHandle srcFolder(f.path(u"src"_qs));
    TOpenedFile opened = srcFolder.Open(u"a.bin"_qs);
    QVERIFY(opened.IsOpen());
    // The facts of the open file carry its size as it was when opened.
    QCOMPARE(opened.Facts().openedSize, std::optional<qint64>(data.size()));
    const TFolderHandle folder(dstFolder);
    QString error;
    // The hint may be wrong either way: rows claim a new target where one exists, or an existing
    // one where none is, and the copy must still succeed.
    QVERIFY2(CopyFileReplacing(opened, folder, u"a.bin"_qs, hint, nullptr, &error),
             qPrintable(error));
    const QString dst = f.path(u"dst/a.bin"_qs);
    QCOMPARE(TestFolders::read(dst), data);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dst).constData(), &st), 0);
    // 0454 exactly, including the group bit, comes from the source.
    QCOMPARE(st.st_mode & 07777, 0454u);
    // One link only, so no temporary name is still attached to the copy.
    QCOMPARE(st.st_nlink, nlink_t(1));
    QCOMPARE(QFileInfo(dst).lastModified(), mtime);
    QCOMPARE(EntriesOf(dstFolder), QStringList{u"a.bin"_qs});

    // The same open source copies again, from its start, over the new copy.
    QVERIFY(CopyFileReplacing(opened, folder, u"a.bin"_qs, false));
    QCOMPARE(TestFolders::read(dst), data);
    QCOMPARE(EntriesOf(dstFolder), QStringList{u"a.bin"_qs});
}

void tst_FileSystem::failedNewCopyLeavesNothing_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("why");
    // Each of the four failures is tried once with unnamed files and once without, eight rows in
    // all.
    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed" : "named";
        QTest::addRow("%s, stopped", kind) << unnamed << u"stopped"_qs;
        QTest::addRow("%s, read-only folder", kind) << unnamed << u"readonly"_qs;
        QTest::addRow("%s, folder in the way", kind) << unnamed << u"folder"_qs;
        QTest::addRow("%s, folder gone", kind) << unnamed << u"gone"_qs;
    }
}

void tst_FileSystem::failedNewCopyLeavesNothing()
{
    QFETCH(bool, unnamed);
    QFETCH(QString, why);
    TestFolders f;
    const QString dstFolder = f.createDir(u"dst"_qs);
    if (unnamed && !HasUnnamedFiles(dstFolder))
        QSKIP("the test folder's file system has no unnamed files");
    const TUnnamedSwitch unnamedSwitch(unnamed);
    f.createFile(u"src/a.txt"_qs, "new contents");
    const TFolderHandle srcFolder(f.path(u"src"_qs));
    TOpenedFile opened = srcFolder.Open(u"a.txt"_qs);
    const TFolderHandle folder(dstFolder);
    // The flag is already set in the "stopped" row only.
    std::atomic<bool> stop{why == u"stopped"};
    if (why == u"readonly")
        QFile::setPermissions(dstFolder, QFile::ReadOwner | QFile::ExeOwner);
    else if (why == u"folder")
        f.createDir(u"dst/a.txt/inside"_qs);  // the caller did not see it coming
    else if (why == u"gone")
        QVERIFY(QDir(dstFolder).removeRecursively());

    QString error;
    // The hint says no target is there, so the copy starts as a new file.
    QVERIFY(!CopyFileReplacing(opened, folder, u"a.txt"_qs, true, &stop, &error));
    QVERIFY(!error.isEmpty());
    QFile::setPermissions(dstFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the folder that was in the way remains; every other row must leave the target folder
    // empty.
    const QStringList expected = why == u"folder" ? QStringList{u"a.txt"_qs} : QStringList();
    QCOMPARE(EntriesOf(dstFolder), expected);
    if (why == u"folder")
        QCOMPARE(EntriesOf(f.path(u"dst/a.txt"_qs)), QStringList{u"inside"_qs});
    // A source that could not be opened is refused, not copied.
    QVERIFY(!CopyFileReplacing(srcFolder.Open(u"none"_qs), folder, u"a.txt"_qs, true));
}

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_FileSystem.moc"
