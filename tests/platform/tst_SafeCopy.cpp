// The copy made beside its target on one thread and put in place later: the
// target stays as it was until then, a copy thrown away leaves nothing, and
// one put in place replaces whatever the target has become meanwhile.
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "FileSystem.h"
#include "UnnamedFiles.h"
#include "../engine/TestFolders.h"

using namespace Qt::StringLiterals;

class tst_SafeCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DropFileAccessOverride(); }
    void preparedCopyTouchesNothingUntilCommit_data();
    void preparedCopyTouchesNothingUntilCommit();
    void modesExactWhateverTheMask_data();
    void modesExactWhateverTheMask();
};

void tst_SafeCopy::preparedCopyTouchesNothingUntilCommit_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("exists");
    QTest::newRow("unnamed, new target") << true << false;
    QTest::newRow("unnamed, replacing") << true << true;
    QTest::newRow("named, new target") << false << false;
    QTest::newRow("named, replacing") << false << true;
}

void tst_SafeCopy::preparedCopyTouchesNothingUntilCommit()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, exists);
    TestFolders f;
    const QString dstFolder = f.createDir(u"dst"_s);
    if (unnamed && !HasUnnamedFiles(dstFolder))
        QSKIP("the test folder's file system has no unnamed files");
    const TUnnamedSwitch unnamedSwitch(unnamed);
    const QDateTime mtime(QDate(2023, 4, 5), QTime(6, 7, 8));
    const QByteArray data(100000, 'n');
    f.createFile(u"src/a.bin"_s, data, mtime);
    if (exists)
        f.createFile(u"dst/a.bin"_s, "old contents");
    const QStringList before = f.tree(u"dst"_s);
    const TFolderHandle source(f.path(u"src"_s));
    const TFolderHandle folder(dstFolder);
    const QString target = f.path(u"dst/a.bin"_s);

    // Made, then thrown away: the folder is as it was.
    {
        std::atomic<qint64> written{0};
        TPreparedCopy copy = PrepareCopy(source.Open(u"a.bin"_s), folder, u"a.bin"_s, !exists,
                                         nullptr, &written);
        QVERIFY2(copy.IsReady(), qPrintable(copy.Error()));
        QCOMPARE(written.load(), qint64(data.size()));
        if (exists)
            QCOMPARE(TestFolders::read(target), QByteArray("old contents"));
        QCOMPARE(f.tree(u"dst"_s).size(), before.size() + (unnamed ? 0 : 1));
        copy.Discard();
        QCOMPARE(f.tree(u"dst"_s), before);
        QVERIFY(!copy.Commit());
        QCOMPARE(f.tree(u"dst"_s), before);
    }
    // Made while the target was missing, which it no longer is when the
    // copy is put in place: it is replaced all the same.
    TPreparedCopy copy = PrepareCopy(source.Open(u"a.bin"_s), folder, u"a.bin"_s, !exists);
    QVERIFY2(copy.IsReady(), qPrintable(copy.Error()));
    f.createFile(u"dst/a.bin"_s, "written meanwhile");
    QString error;
    QVERIFY2(copy.Commit(&error), qPrintable(error));
    QCOMPARE(TestFolders::read(target), data);
    QCOMPARE(QFileInfo(target).lastModified(), mtime);
    QCOMPARE(f.tree(u"dst"_s), QStringList{u"a.bin"_s});
    QVERIFY(!copy.Commit());   // once only
    QCOMPARE(f.tree(u"dst"_s), QStringList{u"a.bin"_s});
}

void tst_SafeCopy::modesExactWhateverTheMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
    QTest::newRow("umask 002") << 002;
    QTest::newRow("umask 000") << 0;
}

void tst_SafeCopy::modesExactWhateverTheMask()
{
    // Copies into one folder learn which bits its new files keep: each must
    // still end with exactly its source's mode, whatever the mask takes away
    // and in whatever order the modes come.
    QFETCH(int, mask);
    TestFolders f;
    const QString dstFolder = f.createDir(u"dst"_s);
    if (!HasUnnamedFiles(dstFolder))
        QSKIP("the test folder's file system has no unnamed files");
    const quint32 modes[] = {0644, 0600, 0644, 0755, 0664, 0444, 0640, 0777, 0400, 04755, 01644, 0666,
                             0644, 0700, 0664, 0777};
    QList<QString> names;
    for (const quint32 mode : modes) {
        const QString name = u"f%1.txt"_s.arg(names.size());
        const QString path = f.createFile(u"src/"_s + name, name.toUtf8());
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
        names << name;
    }
    const TFolderHandle source(f.path(u"src"_s));
    const TFolderHandle folder(dstFolder);
    TNewFileModes learnt;
    const mode_t before = ::umask(mode_t(mask));
    for (qsizetype i = 0; i < names.size(); ++i) {
        TPreparedCopy copy = PrepareCopy(source.Open(names[i]), folder, names[i], true, nullptr,
                                         nullptr, &learnt);
        QString error;
        QVERIFY2(copy.Commit(&error), qPrintable(error));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(f.path(u"dst/"_s + names[i])).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, modes[i]);
    }
    ::umask(before);
}

QTEST_GUILESS_MAIN(tst_SafeCopy)
#include "tst_SafeCopy.moc"
