// The language file format: line ends, the two header lines, key lookup, and
// what a written file holds byte for byte.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "LanguageFile.h"

using namespace Qt::StringLiterals;

// Qt Test runs each data function's rows through the test slot of the same name, and QFETCH reads
// the row's columns. Write stores exact bytes in a temporary folder that lives as long as the test
// object, so the LanguageFile readers see only what a row supplies. The rows cover line splitting,
// the two header lines, key lookup, the bytes WriteLines produces, the wording of file errors and
// the icon path beside a language file.
class tst_LanguageFile : public QObject
{
    Q_OBJECT

private:
    // Shared by every row and slot; each row of lines overwrites the same lines.bab, and out.bab
    // is replaced inside writeEndsEveryLineWithCrLf.
    QTemporaryDir FDir;

    QString Write(const QString &name, const QByteArray &data)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        // A file that cannot be opened, or takes fewer bytes than given, yields a null path
        // instead of a test failure here.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return QString();
        return path;
    }

private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF, LF and CR alike") << "a=1\r\nb=2\nc=3\rd=4\r\n"_ba
                                                << QStringList{u"a=1"_s, u"b=2"_s, u"c=3"_s, u"d=4"_s};
        QTest::newRow("unterminated last line counts") << "a=1\r\nb=2"_ba << QStringList{u"a=1"_s, u"b=2"_s};
        QTest::newRow("empty lines count") << "\r\n\n\r\r\nx"_ba
                                           << QStringList{QString(), QString(), QString(), QString(), u"x"_s};
        // LF then CR are two separate line ends, so "a\n\rb" splits into a, an empty line, and b.
        QTest::newRow("LF CR is two line ends") << "a\n\rb"_ba << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("nothing trimmed") << " a = b \t\r\n"_ba << QStringList{u" a = b \t"_s};
        // The _ba literal keeps the embedded NUL in the array's size, so the reader really meets
        // it; everything after it is dropped.
        QTest::newRow("NUL ends the text") << "a=1\r\nb=2\0c=3\r\n"_ba << QStringList{u"a=1"_s, u"b=2"_s};
        QTest::newRow("UTF-8 text") << "w.l=Größe 大小\r\n"_ba << QStringList{u"w.l=Größe 大小"_s};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // The byte order mark stays as U+FEFF at the start of the first line; headers shows that
        // such a line is then no header.
        QTest::newRow("byte order mark kept")
            << "\xEF\xBB\xBFmenuname:X\r\nw.a=1\r\n"_ba << QStringList{u"\uFEFFmenuname:X"_s, u"w.a=1"_s};
        QTest::newRow("byte order mark alone") << "\xEF\xBB\xBF"_ba << QStringList{u"\uFEFF"_s};
    }

    void lines()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, lines);
        const QString path = Write(u"lines.bab"_s, data);
        QCOMPARE(LanguageFile::ReadLines(path), lines);
        // lines.value(0) gives a null string for the empty file, so ReadFirstLine must also return
        // null when there is no line.
        QCOMPARE(LanguageFile::ReadFirstLine(path), lines.value(0));
    }

    void headers_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("menuName"); // null: no header
        QTest::addColumn<QString>("helpFile");
        QTest::newRow("both headers") << u"menuname:Deutsch"_s << u"helpfile:de/Vantor.html"_s << u"Deutsch"_s
                                      << u"de/Vantor.html"_s;
        QTest::newRow("blank after the prefix is part of the name")
            << u"menuname: Deutsch "_s << u"helpfile:"_s << u" Deutsch "_s << QString();
        QTest::newRow("blank before the prefix") << u" menuname:Deutsch"_s << u"x"_s << QString() << QString();
        QTest::newRow("byte order mark before the prefix")
            << u"\uFEFFmenuname:Deutsch"_s << u"x"_s << QString() << QString();
        // The header prefixes match only in lower case, whereas lookup finds keys regardless of
        // case.
        QTest::newRow("capitals are no header") << u"MENUNAME:Deutsch"_s << u"HELPFILE:x"_s << QString() << QString();
        QTest::newRow("empty display name") << u"menuname:"_s << u"formMain.miFile=Datei"_s << u""_s << QString();
        QTest::newRow("second line an ordinary entry")
            << u"menuname:X"_s << u"formMain.miFile=Datei"_s << u"X"_s << QString();
    }

    void headers()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, menuName);
        QFETCH(QString, helpFile);
        // QString equality treats a null and an empty string alike, so the null check is made on
        // its own: an empty display name still means a header, while a null one means none.
        QCOMPARE(LanguageFile::MenuName(first).isNull(), menuName.isNull());
        QCOMPARE(LanguageFile::MenuName(first), menuName);
        QCOMPARE(LanguageFile::HelpFile(second), helpFile);
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"w.a"_s << u"Eins"_s;
        QTest::newRow("key regardless of case") << u"W.A"_s << u"Eins"_s;
        QTest::newRow("text holding =") << u"w.b"_s << u"x = y = z"_s;
        QTest::newRow("first occurrence wins") << u"w.c"_s << u"first"_s;
        QTest::newRow("empty text keeps the default") << u"w.d"_s << u"default"_s;
        QTest::newRow("empty first occurrence hides a later one") << u"w.e"_s << u"default"_s;
        QTest::newRow("missing key") << u"w.z"_s << u"default"_s;
        QTest::newRow("blanks are part of the key") << u"w.f"_s << u"default"_s;
        QTest::newRow("header line never matches a key") << u"menuname:X"_s << u"default"_s;
    }

    void lookup()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Keys are taken up to the first "=", so "w.f =blank" has the key "w.f " and "no equals
        // here" has no key at all; neither header line holds an "=".
        const QStringList lines{u"menuname:X"_s, u"helpfile:"_s, u"w.a=Eins"_s,     u"w.b=x = y = z"_s,
                                u"w.c=first"_s,  u"w.c=second"_s, u"w.d="_s,        u"w.e="_s,
                                u"w.e=later"_s,  u"w.f =blank"_s, u"no equals here"_s};
        QCOMPARE(LanguageFile::Lookup(lines, key, u"default"_s), expected);
    }

    void writeEndsEveryLineWithCrLf()
    {
        const QString path = FDir.filePath(u"out.bab"_s);
        // Old content longer than the new one is written first, so any leftover tail would show up
        // in the byte comparison below.
        Write(u"out.bab"_s, "old content that is longer than the new one\r\n"_ba);
        LanguageFile::WriteLines(path, {u"w.a=Ä"_s, u"w.b=two\nlines"_s, u"w.c=x\r\ny"_s, u"w.d="_s});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Line breaks inside a text, bare LF or CRLF alike, each come out as CRLF; the text is
        // written as UTF-8 with no byte order mark.
        QCOMPARE(file.readAll(), "w.a=\xc3\x84\r\nw.b=two\r\nlines\r\nw.c=x\r\ny\r\nw.d=\r\n"_ba);
        // Read back, a caption with a line break is two lines: the second part
        // no longer belongs to the entry.
        QCOMPARE(LanguageFile::ReadLines(path),
                 QStringList({u"w.a=Ä"_s, u"w.b=two"_s, u"lines"_s, u"w.c=x"_s, u"y"_s, u"w.d="_s}));
    }

    void failuresName_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        // The folder missing means the file can neither be opened for reading nor created.
        const QString missing = FDir.filePath(u"missing/x.bab"_s);
        QTest::newRow("read a missing file") << u"read"_s << missing << u"Cannot open file \"%1\". "_s.arg(missing);
        QTest::newRow("first line of a folder")
            << u"first"_s << FDir.path() << u"Cannot open file \"%1\". "_s.arg(FDir.path());
        QTest::newRow("write into a missing folder")
            << u"write"_s << missing << u"Cannot create file \"%1\". "_s.arg(missing);
    }

    void failuresName()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        try {
            if (operation == u"read"_s)
                LanguageFile::ReadLines(path);
            else if (operation == u"first"_s)
                LanguageFile::ReadFirstLine(path);
            else
                LanguageFile::WriteLines(path, {u"a=b"_s});
            // Reached only when the call throws no ELanguageError.
            QFAIL("no error");
        } catch (const ELanguageError &error) {
            // The file layer's reason follows the path.
            QVERIFY2(error.Message().startsWith(prefix) && error.Message().size() > prefix.size(),
                     qPrintable(error.Message()));
        }
    }

    void iconPath()
    {
        QCOMPARE(LanguageFile::IconPath(u"/p/Languages/English.bab"_s), u"/p/Languages/English.ico"_s);
        // The last four characters are dropped and ".ico" is appended, whatever the extension:
        // "x.lang" loses "lang" and becomes "x..ico".
        QCOMPARE(LanguageFile::IconPath(u"/p/Languages/x.lang"_s), u"/p/Languages/x..ico"_s);
    }
};

// Only file functions are tested, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_LanguageFile)
#include "tst_LanguageFile.moc"
