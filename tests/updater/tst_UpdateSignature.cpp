// Signatures and file hashes of updates: what the publisher's tool makes and
// the update program checks, on real files.
#include "ReleaseHashes.h"
#include "UpdateSignature.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// True only when the file opens and every byte is written.
bool Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

class tst_UpdateSignature : public QObject
{
    Q_OBJECT
private slots:
    void sha256OfKnownText();
    void verify_data();
    void verify();
    void fillSha256Sections();
    void fillSha256SectionsFailures_data();
    void fillSha256SectionsFailures();
};

// The hash comes back as 64 lowercase hex characters; IsSha256Hex rejects the same text in upper
// case or one character short. For a missing file the result is empty and the reason names the
// file.
void tst_UpdateSignature::sha256OfKnownText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abc"));
    QVERIFY(Write(path, "abc"));
    const QByteArray expected = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QCOMPARE(Sha256HexOfFile(path), expected);
    QVERIFY(IsSha256Hex(expected));
    QVERIFY(!IsSha256Hex(expected.toUpper()));
    QVERIFY(!IsSha256Hex(expected.left(63)));
    QString why;
    QVERIFY(Sha256HexOfFile(dir.filePath(QStringLiteral("none")), &why).isEmpty());
    QVERIFY(why.contains(QStringLiteral("none")));
}

// why is a substring the reason must contain; an empty why matches any reason, so valid rows do
// not check it.
void tst_UpdateSignature::verify_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("why");
    QTest::newRow("as signed") << QString() << true << QString();
    QTest::newRow("signature with line end") << QStringLiteral("sig crlf") << true << QString();
    QTest::newRow("one byte of the message changed") << QStringLiteral("message") << false << QStringLiteral("does not match");
    QTest::newRow("message with a line end more") << QStringLiteral("message crlf") << false << QStringLiteral("does not match");
    QTest::newRow("another publisher's key") << QStringLiteral("other key") << false << QStringLiteral("does not match");
    QTest::newRow("one bit of the signature flipped") << QStringLiteral("sig bit") << false << QStringLiteral("does not match");
    QTest::newRow("signature not base64") << QStringLiteral("sig text") << false << QStringLiteral("does not hold");
    QTest::newRow("signature too short") << QStringLiteral("sig short") << false << QStringLiteral("does not hold");
    QTest::newRow("key not base64") << QStringLiteral("key text") << false << QStringLiteral("publisher key");
    QTest::newRow("key of 31 bytes") << QStringLiteral("key short") << false << QStringLiteral("publisher key");
}

void tst_UpdateSignature::verify()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);
    QFETCH(QString, why);
    QByteArray privateKey, publicKey, otherPrivate, otherPublic;
    QString error;
    // Two independent pairs: the second supplies the wrong publisher key, and PublicKeyOf must
    // give back the same public key for a private one.
    QVERIFY(MakeKeyPair(privateKey, publicKey, &error));
    QVERIFY(MakeKeyPair(otherPrivate, otherPublic, &error));
    QCOMPARE(PublicKeyOf(privateKey), publicKey);
    QVERIFY(publicKey != otherPublic);

    QByteArray message = "[2.0\\UpdateID]\r\nUpdateID=8\r\n";
    QByteArray signature = Sign(message, privateKey, &error);
    QVERIFY2(!signature.isEmpty(), qPrintable(error));
    QString key = QString::fromLatin1(publicKey);

    // A signature followed by CRLF must still verify, while a message with CRLF added must not.
    if (change == u"sig crlf")
        signature += "\r\n";
    else if (change == u"message")
        message[20] = '9';
    else if (change == u"message crlf")
        message += "\r\n";
    else if (change == u"other key")
        key = QString::fromLatin1(otherPublic);
    else if (change == u"sig bit") {
        // Flips bit 0 of decoded byte 10 and encodes again, so the text is still well-formed
        // base64 of the right length and fails only as a mismatch.
        QByteArray raw = QByteArray::fromBase64(signature);
        raw[10] = char(raw[10] ^ 1);
        signature = raw.toBase64();
    } else if (change == u"sig text")
        signature = "not a signature at all!";
    else if (change == u"sig short")
        signature = QByteArray::fromBase64(signature).left(63).toBase64();
    else if (change == u"key text")
        key = QStringLiteral("%%%");
    else if (change == u"key short")
        key = QString::fromLatin1(QByteArray::fromBase64(publicKey).left(31).toBase64());

    QString reason;
    QCOMPARE(VerifySignature(message, signature, key, &reason), valid);
    QVERIFY2(reason.contains(why), qPrintable(reason));
}

// The section is made from the files as they lie on the server: FTP server
// paths and HTTP URL paths below the published folder, for every version,
// replacing an older section and keeping every other line.
void tst_UpdateSignature::fillSha256Sections()
{
    // FTP paths and HTTP URL paths are both resolved below root; the HTTP entries drop host and
    // port, and "%20" must map to the space in "sub dir".
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/pub/sub dir")));
    QVERIFY(Write(root + QStringLiteral("/pub/app.bin"), "app"));
    QVERIFY(Write(root + QStringLiteral("/pub/sub dir/notes.txt"), "notes"));
    const QString descriptor = dir.filePath(QStringLiteral("update.ini"));
    QVERIFY(Write(descriptor,
                  "[2.0\\Info]\r\nNew\r\n"
                  "[2.0\\SHA256]\r\napp.exe=0000\r\n"
                  "[2.0\\Files\\FTP]\r\n/pub/app.bin=app.exe\r\n/pub/sub dir/notes.txt=C:\\Temp\\n=1.txt*\r\n"
                  "[2.0\\Files\\HTTP]\r\nhttp://h:81/pub/app.bin=app.exe\r\nhttp://h/pub/sub%20dir/notes.txt=C:\\Temp\\n=1.txt*\r\n"
                  "[1.0\\Files\\HTTP]\n/pub/app.bin=old.exe\n"));
    QString error;
    // Returns the new descriptor text, or nothing with error set; the file on disk is not
    // rewritten by the call, so the test writes it back itself.
    const auto filled = FillSha256Sections(descriptor, root, &error);
    QVERIFY2(filled, qPrintable(error));
    const QByteArray app = Sha256Hex("app");
    const QByteArray notes = Sha256Hex("notes");
    // The stale 2.0 SHA256 section is removed from its place and new sections are appended, 2.0
    // before 1.0. The LF-only 1.0 lines come back with CRLF, and app.exe listed by both protocols
    // gives one entry because both name the same file.
    QCOMPARE(*filled, QByteArray("[2.0\\Info]\r\nNew\r\n"
                                 "[2.0\\Files\\FTP]\r\n/pub/app.bin=app.exe\r\n/pub/sub dir/notes.txt=C:\\Temp\\n=1.txt*\r\n"
                                 "[2.0\\Files\\HTTP]\r\nhttp://h:81/pub/app.bin=app.exe\r\nhttp://h/pub/sub%20dir/notes.txt=C:\\Temp\\n=1.txt*\r\n"
                                 "[1.0\\Files\\HTTP]\r\n/pub/app.bin=old.exe\r\n"
                                 "[2.0\\SHA256]\r\napp.exe=" + app + "\r\nC:\\Temp\\n=1.txt*=" + notes + "\r\n"
                                 "[1.0\\SHA256]\r\nold.exe=" + app + "\r\n"));

    // What the update program reads back, a target holding "=" included.
    QVERIFY(Write(descriptor, *filled));
    // Only version 2.0 is read, so old.exe from the 1.0 section is not among the two entries.
    const QHash<QString, QByteArray> hashes = ReadSha256List(descriptor, QStringLiteral("2.0"));
    QCOMPARE(hashes.size(), 2);
    QCOMPARE(hashes.value(QStringLiteral("app.exe")), app);
    QCOMPARE(hashes.value(QStringLiteral("C:\\Temp\\n=1.txt*")), notes);
    QVERIFY(!hashes.contains(QStringLiteral("APP.EXE"))); // targets compare exactly
}

void tst_UpdateSignature::fillSha256SectionsFailures_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<QString>("why");
    // The error must name the file not found below the root.
    QTest::newRow("file missing below the root")
        << QByteArray("[v\\Files\\FTP]\r\n/gone.bin=a.bin\r\n") << QStringLiteral("gone.bin");
    // The same target from two files whose contents differ ('a' and 'b') must fail.
    QTest::newRow("one target, two different files")
        << QByteArray("[v\\Files\\FTP]\r\n/a.bin=a.bin\r\n[v\\Files\\HTTP]\r\nhttp://h/b.bin=a.bin\r\n")
        << QStringLiteral("Two different files");
}

void tst_UpdateSignature::fillSha256SectionsFailures()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("a.bin")), "a"));
    QVERIFY(Write(dir.filePath(QStringLiteral("b.bin")), "b"));
    const QString path = dir.filePath(QStringLiteral("update.ini"));
    QVERIFY(Write(path, descriptor));
    QString error;
    QVERIFY(!FillSha256Sections(path, dir.path(), &error));
    QVERIFY2(error.contains(why), qPrintable(error));
}

// No window is needed, so the application object is a non-GUI one.
QTEST_GUILESS_MAIN(tst_UpdateSignature)
#include "tst_UpdateSignature.moc"
