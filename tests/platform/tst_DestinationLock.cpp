// DestinationLock: one lock per destination folder however it is spelled,
// held until released, and a lock folder no other user can meddle with.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "DestinationLock.h"

using namespace Qt::StringLiterals;

class tst_DestinationLock : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY(QDir().mkpath(FDir.filePath(u"real/inside"_s)));
        QVERIFY(QFile::link(FDir.filePath(u"real"_s), FDir.filePath(u"link"_s)));
    }

    // Spellings of one folder share a lock, also below a part that does not
    // exist yet; other folders do not.
    void spellingsShareALock_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("shared");
        QTest::newRow("trailing separator") << u"real/inside"_s << u"real/inside/"_s << true;
        QTest::newRow("symbolic link") << u"real/inside"_s << u"link/inside"_s << true;
        QTest::newRow("dot dot") << u"real/inside"_s << u"real/x/../inside"_s << true;
        QTest::newRow("missing part, through a link") << u"real/new/deeper"_s << u"link/new/deeper/"_s << true;
        QTest::newRow("parent") << u"real/inside"_s << u"real"_s << false;
        QTest::newRow("sibling") << u"real/inside"_s << u"real/inside2"_s << false;
    }

    void spellingsShareALock()
    {
        QFETCH(QString, held);
        QFETCH(QString, other);
        QFETCH(bool, shared);
        TDestinationLock first;
        QCOMPARE(first.TryLock(FDir.filePath(held)), TDestinationLock::lrLocked);
        TDestinationLock second;
        QCOMPARE(second.TryLock(FDir.filePath(other)),
                 shared ? TDestinationLock::lrBusy : TDestinationLock::lrLocked);
        // Released with its owner, and then free for the next run.
        first.Unlock();
        QCOMPARE(second.TryLock(FDir.filePath(other)), TDestinationLock::lrLocked);
        QCOMPARE(first.TryLock(FDir.filePath(held)),
                 shared ? TDestinationLock::lrBusy : TDestinationLock::lrLocked);
    }

    // The lock folder is the user's own: made private in the runtime folder,
    // and a runtime "vantor" folder open to others is passed over.
    void lockFolderIsPrivate()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([saved] { qputenv("XDG_RUNTIME_DIR", saved); });
        const QString runtime = FDir.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QString error;
        QCOMPARE(TDestinationLock::LockFolder(&error), runtime + u"/vantor"_s);
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(runtime + u"/vantor"_s).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        QVERIFY(::chmod(QFile::encodeName(runtime + u"/vantor"_s).constData(), 0777) == 0);
        const QString fallback = TDestinationLock::LockFolder(&error);
        QVERIFY2(fallback.startsWith(u"/tmp/vantor-"_s), qPrintable(fallback + error));
    }
};

QTEST_MAIN(tst_DestinationLock)
#include "tst_DestinationLock.moc"
