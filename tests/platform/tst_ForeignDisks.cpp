// Tests of disks of other systems on real file systems: FAT32, exFAT and NTFS
// through their FUSE drivers on loop devices (root only), and the rules for
// names, sizes and times those disks follow.
#include <QTest>
#include <QUuid>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include "FileSystem.h"
#include "LoopDisk.h"
#include "../engine/TestFolders.h"

namespace {
// Any kind other than "fat" and "exfat" gives NTFS; the tests only pass the three names from
// AddDiskKinds.
TFileSystemFamily FamilyOf(const QString &kind)
{
    return kind == u"fat" ? ffFat : kind == u"exfat" ? ffExFat : ffNtfs;
}

// Hidden and system entries count too, so probe files or temporaries left on a disk would show.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Packs a local time into the 32-bit DOS form: for 2024-10-27 10:00:00 the fields are year 44
// (from 1980), month 10, day 27, hour 10, minute 0 and 0 for the seconds, which are kept halved.
quint32 DosOf(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return quint32(d.year() - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16
        | quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
}

// Copies the file `source` into the folder `target` as `name`.
bool CopyInto(const QString &source, const QString &target, const QString &name, QString *why)
{
    const QFileInfo info(source);
    // The source is opened through a handle on its own folder, since the copy takes an opened
    // file, not a path.
    const TOpenedFile opened = TFolderHandle(info.path()).Open(info.fileName());
    const TFolderHandle folder(target);
    // The hint passed on is whether the name is missing in the target folder right now.
    return CopyFileReplacing(opened, folder, name, folder.IsMissing(name), nullptr, why);
}

// One row per foreign file system, used by every slot that mounts a loop disk.
void AddDiskKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fat", "exfat", "ntfs"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}
} // namespace

// Skips the slot, with the disk's own reason, when it could not be mounted, for example when not
// running as root.
#define MOUNT_OR_SKIP(disk)                                                                    \
    if (!(disk).IsMounted())                                                                   \
        QSKIP(qPrintable((disk).Why()))

class tst_ForeignDisks : public QObject {
    Q_OBJECT
private slots:
    void nameRules_data();
    void nameRules();
    void sizeAndTimeRules();
    void hourApart_data();
    void hourApart();
    void letterCaseOfLocalFolder();
    void unmountedDiskHasAnotherIdentity();

    void familyAndIdentity_data() { AddDiskKinds(); }
    void familyAndIdentity();
    void letterCase_data() { AddDiskKinds(); }
    void letterCase();
    void namesTheDiskRefuses_data() { AddDiskKinds(); }
    void namesTheDiskRefuses();
    void copyKeepsWhatTheDiskCan_data() { AddDiskKinds(); }
    void copyKeepsWhatTheDiskCan();
    void tooLargeForFat();
    void syncReachesTheDisk_data() { AddDiskKinds(); }
    void syncReachesTheDisk();
};

void tst_ForeignDisks::nameRules_data()
{
    // refusedOn: the families that refuse the name ("" for none); why: part of the reason.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusedOn");
    QTest::addColumn<QString>("why");
    QTest::newRow("plain") << u"report 2024.txt"_qs << u""_qs << u""_qs;
    QTest::newRow("question mark") << u"what?.txt"_qs << u"fat exfat"_qs << u"\"?\""_qs;
    // One row for each of the seven characters, with the character itself in quotes as part of the
    // expected reason.
    for (const QChar c : QStringView(u"\"*:<>\\|"))
        QTest::addRow("character %c", char(c.unicode())) << (u"a"_qs + c + u"b"_qs)
                                                         << u"fat exfat"_qs << (u"\""_qs + c + u'"');
    QTest::newRow("control character") << u"a\tb"_qs << u"fat exfat"_qs << u"control"_qs;
    QTest::newRow("trailing dot") << u"notes."_qs << u"fat exfat"_qs << u"ends with a dot"_qs;
    QTest::newRow("trailing space") << u"notes "_qs << u"fat exfat"_qs << u"ends with a space"_qs;
    QTest::newRow("dot inside") << u"a.b.c"_qs << u""_qs << u""_qs;
    // Reserved device names are refused on FAT only; exFAT and NTFS take them.
    QTest::newRow("device name") << u"CON"_qs << u"fat"_qs << u"reserved device name"_qs;
    QTest::newRow("device name, any case, extension") << u"lpt1.txt"_qs << u"fat"_qs
                                                      << u"\"lpt1\""_qs;
    QTest::newRow("device name, spaces before dot") << u"Aux .log"_qs << u"fat"_qs
                                                    << u"reserved"_qs;
    // COM10 is not a device name, and neither is CON as part of a longer stem.
    QTest::newRow("not a device name") << u"COM10"_qs << u""_qs << u""_qs;
    QTest::newRow("device name inside") << u"CONSOLE.txt"_qs << u""_qs << u""_qs;
}

void tst_ForeignDisks::nameRules()
{
    QFETCH(QString, name);
    QFETCH(QString, refusedOn);
    QFETCH(QString, why);
    // No row lists "other", so every name must be allowed there.
    const struct { TFileSystemFamily family; const char *kind; } families[] = {
        {ffFat, "fat"}, {ffExFat, "exfat"}, {ffNtfs, "ntfs"}, {ffOther, "other"}};
    for (const auto &f : families) {
        const QString reason = NameNotAllowedReason(name, f.family);
        // An empty refusedOn splits into one empty string, which matches no family.
        if (refusedOn.split(u' ').contains(QLatin1String(f.kind))) {
            // The reason must name the family as FamilyName spells it, and hold the row's own
            // words.
            QVERIFY2(reason.contains(u"not allowed on this disk ("_qs + FamilyName(f.family) + u')'),
                     qPrintable(reason));
            QVERIFY2(reason.contains(why), qPrintable(reason));
        } else {
            QVERIFY2(reason.isEmpty(), qPrintable(QLatin1String(f.kind) + u": "_qs + reason));
        }
    }
}

void tst_ForeignDisks::sizeAndTimeRules()
{
    // 2^32 - 1 bytes, 4294967295, is the largest size FAT takes; one byte more is refused.
    const qint64 fatLimit = (qint64(1) << 32) - 1;
    QCOMPARE(LargestFileSize(ffFat), std::optional<qint64>(fatLimit));
    QVERIFY(FileTooLargeReason(fatLimit, ffFat).isEmpty());
    QVERIFY(FileTooLargeReason(fatLimit + 1, ffFat).contains(u"too large for this disk (FAT"));
    // The other families have no limit: no largest size, and even 1 TiB is allowed.
    for (const TFileSystemFamily family : {ffExFat, ffNtfs, ffOther}) {
        QVERIFY(!LargestFileSize(family));
        QVERIFY(FileTooLargeReason(qint64(1) << 40, family).isEmpty());
    }
    // FAT is the only family that keeps local time only.
    QVERIFY(KeepsLocalTimeOnly(ffFat));
    for (const TFileSystemFamily family : {ffExFat, ffNtfs, ffOther})
        QVERIFY(!KeepsLocalTimeOnly(family));
}

void tst_ForeignDisks::hourApart_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<bool>("apart");
    // The comparison works on the DOS values themselves, so the hour must be found across day,
    // month and year changes in the packed fields.
    const QDateTime base(QDate(2024, 10, 27), QTime(10, 0, 0));
    QTest::newRow("one hour later") << base << base.addSecs(3600) << true;
    QTest::newRow("one hour earlier") << base << base.addSecs(-3600) << true;
    QTest::newRow("across midnight") << QDateTime(QDate(2024, 3, 31), QTime(23, 30, 0))
                                     << QDateTime(QDate(2024, 4, 1), QTime(0, 30, 0)) << true;
    QTest::newRow("across a year") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))
                                   << QDateTime(QDate(2024, 1, 1), QTime(0, 59, 58)) << true;
    QTest::newRow("same time") << base << base << false;
    // Exactly one hour counts: two seconds more or less, the smallest DOS step, is no longer one
    // hour apart.
    QTest::newRow("one hour and two seconds") << base << base.addSecs(3602) << false;
    QTest::newRow("two seconds short") << base << base.addSecs(3598) << false;
    QTest::newRow("two hours") << base << base.addSecs(7200) << false;
    QTest::newRow("one day and one hour") << base << base.addSecs(90000) << false;
}

void tst_ForeignDisks::hourApart()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(bool, apart);
    QCOMPARE(DosTimesOneHourApart(DosOf(first), DosOf(second)), apart);
    // The answer must not depend on which time comes first.
    QCOMPARE(DosTimesOneHourApart(DosOf(second), DosOf(first)), apart);
    // An impossible value (month 0) is apart from nothing.
    QVERIFY(!DosTimesOneHourApart(DosOf(first) & ~(quint32(0x0F) << 21), DosOf(second)));
}

void tst_ForeignDisks::letterCaseOfLocalFolder()
{
    TestFolders f;
    const QString folder = f.createDir(u"dst"_qs);
    int error = 0;
    // A local folder tells letters apart, and the probe leaves no file of its own behind.
    QCOMPARE(ProbeLetterCase(TFolderHandle(folder), &error), lcDistinct);
    QCOMPARE(EntriesOf(folder), QStringList());
    // A missing folder gives no answer, and ENOENT through the pointer.
    QCOMPARE(ProbeLetterCase(TFolderHandle(f.path(u"none"_qs)), &error), lcUnknown);
    QCOMPARE(error, ENOENT);

    // A folder that cannot be written to cannot be asked.
    DropFileAccessOverride();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    error = 0;
    QCOMPARE(ProbeLetterCase(TFolderHandle(folder), &error), lcUnknown);
    QCOMPARE(error, EACCES);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A disk mounted where the path has a space (the mount table escapes it),
// then unmounted: its empty mount point lies on the disk around it.
void tst_ForeignDisks::unmountedDiskHasAnotherIdentity()
{
    // Mounting is refused to other users, so the slot skips rather than fails.
    if (::geteuid() != 0)
        QSKIP("mounting a file system needs root");
    TestFolders f;
    const QString point = f.createDir(u"my disk"_qs);
    const QByteArray native = QFile::encodeName(point);
    // The mount point has a space in it, which the mount table writes escaped, so finding the disk
    // must undo that.
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("no tmpfs can be mounted here");
    const auto mounted = MountedDiskOf(point);
    const auto around = MountedDiskOf(f.path());
    ::umount2(native.constData(), MNT_DETACH);
    const auto unmounted = MountedDiskOf(point);
    QVERIFY(mounted && around && unmounted);
    QCOMPARE(mounted->mountPoint, point);
    QCOMPARE(mounted->type, u"tmpfs"_qs);
    QCOMPARE(mounted->family, ffOther);
    QVERIFY(mounted->IdentityKey() != around->IdentityKey());
    // Once unmounted the empty mount point belongs to the disk around it and has its identity.
    QCOMPARE(unmounted->IdentityKey(), around->IdentityKey());
}

void tst_ForeignDisks::familyAndIdentity()
{
    QFETCH(QString, kind);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    // The nested folder shows the disk is found from a path well below its mount point.
    QVERIFY(QDir().mkpath(disk.Path(u"sub/deeper"_qs)));

    const auto onDisk = MountedDiskOf(disk.Path(u"sub/deeper"_qs));
    QVERIFY(onDisk);
    QCOMPARE(onDisk->family, FamilyOf(kind));
    // Path() ends with a separator while the mount point does not.
    QCOMPARE(onDisk->mountPoint + u'/', disk.Path());
    // Scratch() lies beside the mounted disk, on a file system of no foreign family.
    const auto beside = MountedDiskOf(disk.Scratch());
    QVERIFY(beside);
    QCOMPARE(beside->family, ffOther);
    QVERIFY(onDisk->IdentityKey() != beside->IdentityKey());
    // The drivers of a block device get their volume's serial from it.
    if (onDisk->source.startsWith(u"/dev/"))
        QVERIFY2(!onDisk->serial.isEmpty(), qPrintable(onDisk->IdentityKey()));

    // Unplugged, its mount point is an empty folder of the system's disk:
    // another identity. Plugged in again, the same one as before.
    disk.Unmount();
    const auto unplugged = MountedDiskOf(disk.Path());
    QVERIFY(unplugged);
    QCOMPARE(unplugged->IdentityKey(), beside->IdentityKey());
    QVERIFY(disk.Mount());
    const auto again = MountedDiskOf(disk.Path());
    QVERIFY(again);
    QCOMPARE(again->IdentityKey(), onDisk->IdentityKey());
    // A path that does not exist gives no disk.
    QVERIFY(!MountedDiskOf(disk.Path(u"missing"_qs)));
}

void tst_ForeignDisks::letterCase()
{
    QFETCH(QString, kind);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    // NTFS keeps names that differ only in letter case apart; FAT and exFAT fold them.
    const TLetterCase expected = kind == u"ntfs" ? lcDistinct : lcFolded;
    QCOMPARE(ProbeLetterCase(TFolderHandle(disk.Path())), expected);
    // The probe leaves no entry of its own on the disk.
    QCOMPARE(EntriesOf(disk.Path()).filter(u"vantor"_qs, Qt::CaseInsensitive), QStringList());
}

void tst_ForeignDisks::namesTheDiskRefuses()
{
    QFETCH(QString, kind);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    // Scratch() ends with a separator, so the name is added directly.
    const QString source = disk.Scratch() + u"source.txt"_qs;
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("contents");
    file.close();
    const TFileSystemFamily family = FamilyOf(kind);
    for (const QString &name : {u"what?.txt"_qs, u"a:b.txt"_qs, u"trail."_qs, u"CON.txt"_qs}) {
        QString why;
        const bool copied = CopyInto(source, disk.Path(), name, &why);
        const QString expected = NameNotAllowedReason(name, family);
        // The expectation comes from the same rules as nameRules, so on NTFS all four names are
        // taken and copied.
        if (expected.isEmpty()) {
            // What the disk takes is copied as usual.
            QVERIFY2(copied, qPrintable(name + u": "_qs + why));
            QCOMPARE(TestFolders::read(disk.Path(name)), QByteArray("contents"));
            // Removed so that the next name starts from an empty disk.
            QVERIFY(QFile::remove(disk.Path(name)));
        } else {
            QVERIFY2(!copied, qPrintable(name));
            // The reason is exactly the rule's text, and the check below shows nothing was
            // written.
            QCOMPARE(why, expected);
        }
        QCOMPARE(EntriesOf(disk.Path()), QStringList());
    }
}

// Contents and time arrive, permission bits the disk cannot keep are no
// failure, and the copy's facts match the source's, so the next run finds
// nothing to do; a replacement works as well as a first copy.
void tst_ForeignDisks::copyKeepsWhatTheDiskCan()
{
    QFETCH(QString, kind);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    const QString sources = disk.Scratch() + u"src"_qs;
    QVERIFY(QDir().mkpath(sources));
    // Odd seconds: the disk's own rounding must not make the file look changed.
    const QDateTime winter(QDate(2024, 1, 15), QTime(10, 0, 3, 500));
    const QDateTime summer(QDate(2024, 7, 1), QTime(10, 0, 5, 500));
    for (const QDateTime &mtime : {winter, summer}) {
        // The second round writes far fewer bytes over the first copy, so the replacement must not
        // keep any of the old length.
        const QByteArray data = mtime == winter ? QByteArray(100000, 'a') : QByteArray("replaced");
        QFile file(sources + u"/a.bin"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.flush();
        QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
        file.close();
        // Permission bits these disks may not be able to keep, which must not make the copy fail.
        QVERIFY(::chmod(QFile::encodeName(file.fileName()).constData(), 0640) == 0);

        QString why;
        QVERIFY2(CopyInto(file.fileName(), disk.Path(), u"a.bin"_qs, &why), qPrintable(why));
        QCOMPARE(TestFolders::read(disk.Path(u"a.bin"_qs)), data);
        QCOMPARE(EntriesOf(disk.Path()), QStringList{u"a.bin"_qs});
        const TFileFacts copied = TFolderHandle(disk.Path()).StatFactsOf(u"a.bin"_qs);
        const TFileFacts original = TFolderHandle(sources).StatFactsOf(u"a.bin"_qs);
        QCOMPARE(copied.openedSize, original.openedSize);
        QVERIFY(copied.dosTime && original.dosTime);
        // Both sides give the same DOS time: 10:00:03.5 and 10:00:05.5 both lose the odd second,
        // so the copy does not look changed.
        QCOMPARE(copied.dosTime, original.dosTime);
    }
}

// A file FAT cannot hold is refused before a byte reaches the disk.
void tst_ForeignDisks::tooLargeForFat()
{
    LoopDisk disk(u"fat"_qs);
    MOUNT_OR_SKIP(disk);
    const QString source = disk.Scratch() + u"big.bin"_qs;
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte past 4 GiB, as a sparse file, so no real space is needed for the source.
    if (!file.resize((qint64(1) << 32) + 1))
        QSKIP("no sparse file of 4 GiB here");
    file.close();
    struct statvfs before, after;
    QCOMPARE(::statvfs(QFile::encodeName(disk.Path()).constData(), &before), 0);
    QString why;
    QVERIFY(!CopyInto(source, disk.Path(), u"big.bin"_qs, &why));
    QCOMPARE(why, FileTooLargeReason((qint64(1) << 32) + 1, ffFat));
    QCOMPARE(EntriesOf(disk.Path()), QStringList());
    QCOMPARE(::statvfs(QFile::encodeName(disk.Path()).constData(), &after), 0);
    // The free block count is unchanged, so no block was taken on the disk by the refused copy.
    QCOMPARE(after.f_bfree, before.f_bfree);
}

// What a run copied is on the disk itself once the run's sync returns, so
// that a disk pulled out after "Done" holds every copy.
void tst_ForeignDisks::syncReachesTheDisk()
{
    QFETCH(QString, kind);
    LoopDisk disk(kind);
    MOUNT_OR_SKIP(disk);
    // Opened before the write it answers for, as a run does.
    const TFolderHandle folder(disk.Path());
    const TFileSystemSync sync(folder);
    QVERIFY(sync.IsOpen());
    // QUuid::toByteArray gives 38 characters, so the pattern is 3800 bytes that cannot already be
    // in the image.
    const QByteArray pattern = QUuid::createUuid().toByteArray().repeated(100);
    const QString source = disk.Scratch() + u"unique.bin"_qs;
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pattern);
    file.close();
    QString why;
    QVERIFY2(CopyInto(source, disk.Path(), u"unique.bin"_qs, &why), qPrintable(why));
    // A sync that returns 0 must already have written the copy into the image file.
    QCOMPARE(sync.Sync(), 0);
    // The image is read as plain bytes, so the pattern is only found there if the data reached the
    // backing file.
    QVERIFY(TestFolders::read(disk.ImagePath()).contains(pattern));
}

QTEST_GUILESS_MAIN(tst_ForeignDisks)
#include "tst_ForeignDisks.moc"
