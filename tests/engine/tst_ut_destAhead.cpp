// Tests of the destination listings made ahead: each folder's listing comes
// to the walk that asks for it, whatever order they were made in, and folders
// the walk has passed are given up rather than waited for.
#include <QTest>
#include "TestFolders.h"
#include "ut_destAhead.h"

class tst_ut_destAhead : public QObject {
    Q_OBJECT
private slots:
    void takesInWalkOrderAndGivesUpPassedFolders();
};

void tst_ut_destAhead::takesInWalkOrderAndGivesUpPassedFolders()
{
    TestFolders f;
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 6));
    // More folders than may be ahead at once, each with its own count of files.
    const int folders = int(TDestAhead::kMaxAhead) + 16;
    for (int i = 0; i < folders; ++i) {
        for (int n = 0; n <= i % 23; ++n)
            f.createFile(u"d%1/n%2.txt"_qs.arg(i).arg(n), QByteArray(n + 1, 'x'), t);
    }
    f.createDir(u"d3/sub"_qs);

    TDestAhead ahead(TDestAhead::akNamesAndFacts);
    for (int i = 0; i < folders; ++i)
        ahead.Expect({quint32(i)}, f.path(u"d%1/"_qs.arg(i)));
    ahead.Expect({quint32(folders)}, f.path(u"missing/"_qs));
    for (int i = 0; i < folders; ++i) {
        if (i == 5 || i == 6)
            continue;   // passed by the walk (a folder it left out)
        const auto listing = ahead.Take({quint32(i)});
        QVERIFY(listing);
        const TFolderHandle folder(f.path(u"d%1/"_qs.arg(i)));
        QCOMPARE(listing->id, folder.Id());
        const int files = i % 23 + 1;
        QCOMPARE(listing->names.Size(), files + (i == 3 ? 1 : 0));
        for (int n = 0; n < files; ++n) {
            const TFileFacts *facts = listing->FactsOf(u"n%1.txt"_qs.arg(n));
            QVERIFY(facts);
            QCOMPARE(facts->openedSize, std::optional<qint64>(n + 1));
            QCOMPARE(facts->dosTime, folder.StatFactsOf(u"n%1.txt"_qs.arg(n)).dosTime);
        }
        QVERIFY(!listing->FactsOf(u"absent.txt"_qs));
        if (i == 3)
            QVERIFY(!listing->FactsOf(u"sub"_qs)->openedSize);   // a folder has no size
    }
    QVERIFY(!ahead.Take({5}));   // given up once the walk went past it
    const auto missing = ahead.Take({quint32(folders)});
    QVERIFY(missing && !missing->id);
    QVERIFY(!ahead.Take({quint32(folders + 1)}));   // never expected

    // The check walk's kind: the items as a listing of the folder gives them.
    TDestAhead items(TDestAhead::akItems);
    items.Expect({}, f.path(u"d3/"_qs));
    const auto listing = items.Take({});
    QVERIFY(listing && listing->items);
    QStringList folderNames;
    for (const TFoundItem &item : *listing->items) {
        if (item.isFolder)
            folderNames << item.name;
    }
    QCOMPARE(listing->items->size(), 5);
    QCOMPARE(folderNames, QStringList{u"sub"_qs});
}

QTEST_GUILESS_MAIN(tst_ut_destAhead)
#include "tst_ut_destAhead.moc"
