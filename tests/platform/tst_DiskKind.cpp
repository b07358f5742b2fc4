// Which disks count as seeking ones: judged from a device tree of the
// test's own, laid out as the system lays out its own.
#include <QTest>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include "fs/DiskKind.h"
#include "fs/FolderHandle.h"
#include "../engine/TestFolders.h"

using namespace Qt::StringLiterals;

namespace {
// A device tree with a paravirtual disk (3254:0, partition 3254:1), a SATA
// disk that spins (3008:0, partition 3008:1), a flash disk (3259:0), a loop
// device (3007:0) whose backing file is `backing`, and two mappings: one over
// the SATA partition (3253:0), one over the paravirtual one (3253:1). The
// numbers are made up, so that none is the backing file's real device, which
// is linked to `backingDisk` (a folder of the tree).
class FakeSysfs {
public:
    FakeSysfs(const TestFolders &f, const QString &backingDisk)
        : FRoot(f.path(u"sys"_s))
    {
        const QString vda = u"devices/pci0000:00/0000:00:02.0/virtio1/block/vda"_s;
        const QString sda = u"devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda"_s;
        const QString nvme = u"devices/pci0000:00/0000:00:03.0/nvme/nvme0/nvme0n1"_s;
        Disk(f, vda, "1");
        Partition(f, vda + u"/vda1"_s);
        Disk(f, sda, "1");
        Partition(f, sda + u"/sda1"_s);
        Disk(f, nvme, "0");
        // Set up over a file on the paravirtual disk, it said "rotational" too.
        const QString loop = u"devices/virtual/block/loop0"_s;
        Disk(f, loop, "1");
        backing = f.createFile(u"images/disk.img"_s, "image");
        f.createFile(u"sys/"_s + loop + u"/loop/backing_file"_s, QFile::encodeName(backing) + '\n');
        for (const auto &[dm, over] : {std::pair{u"dm-0"_s, sda + u"/sda1"_s},
                                       std::pair{u"dm-1"_s, vda + u"/vda1"_s}}) {
            const QString mapped = u"devices/virtual/block/"_s + dm;
            Disk(f, mapped, "1");
            f.createDir(u"sys/"_s + mapped + u"/slaves"_s);
            Link(u"../../../../../"_s + over, mapped + u"/slaves/"_s + over.section(u'/', -1));
        }
        f.createDir(u"sys/dev/block"_s);
        for (const auto &[number, folder] :
             {std::pair{u"3254:0"_s, vda}, std::pair{u"3254:1"_s, vda + u"/vda1"_s},
              std::pair{u"3008:0"_s, sda}, std::pair{u"3008:1"_s, sda + u"/sda1"_s},
              std::pair{u"3259:0"_s, nvme}, std::pair{u"3007:0"_s, loop},
              std::pair{u"3253:0"_s, u"devices/virtual/block/dm-0"_s},
              std::pair{u"3253:1"_s, u"devices/virtual/block/dm-1"_s}})
            Link(u"../../"_s + folder, u"dev/block/"_s + number);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(backing).constData(), &st), 0);
        Link(u"../../"_s + backingDisk,
             u"dev/block/%1:%2"_s.arg(major(st.st_dev)).arg(minor(st.st_dev)));
    }
    const QString &Root() const { return FRoot; }
    QString backing;

private:
    void Disk(const TestFolders &f, const QString &folder, const QByteArray &rotational)
    {
        f.createFile(u"sys/"_s + folder + u"/queue/rotational"_s, rotational + '\n');
    }
    void Partition(const TestFolders &f, const QString &folder)
    {
        f.createFile(u"sys/"_s + folder + u"/partition"_s, "1\n");
    }
    void Link(const QString &target, const QString &at)
    {
        QVERIFY(QFile::link(target, FRoot + u'/' + at));
    }
    QString FRoot;
};
} // namespace

class tst_DiskKind : public QObject {
    Q_OBJECT
private slots:
    void seekingDisks_data();
    void seekingDisks();
    void memoryFileSystem();
};

void tst_DiskKind::seekingDisks_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("backingDisk");
    QTest::addColumn<bool>("seeks");
    const QString onVirtio = u"devices/pci0000:00/0000:00:02.0/virtio1/block/vda/vda1"_s;
    const QString onSata = u"devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1"_s;
    QTest::newRow("spinning disk") << u"3008:0"_s << onSata << true;
    QTest::newRow("spinning partition") << u"3008:1"_s << onSata << true;
    QTest::newRow("flash disk") << u"3259:0"_s << onSata << false;
    QTest::newRow("paravirtual disk") << u"3254:0"_s << onSata << false;
    QTest::newRow("paravirtual partition") << u"3254:1"_s << onSata << false;
    QTest::newRow("loop on a paravirtual disk") << u"3007:0"_s << onVirtio << false;
    QTest::newRow("loop on a spinning disk") << u"3007:0"_s << onSata << true;
    QTest::newRow("mapped over a spinning disk") << u"3253:0"_s << onSata << true;
    QTest::newRow("mapped over a paravirtual disk") << u"3253:1"_s << onSata << false;
    QTest::newRow("not in the tree") << u"3065:3"_s << onSata << false;
}

void tst_DiskKind::seekingDisks()
{
    QFETCH(QString, device);
    QFETCH(QString, backingDisk);
    QFETCH(bool, seeks);
    TestFolders f;
    const FakeSysfs sysfs(f, backingDisk);
    const dev_t number = makedev(device.section(u':', 0, 0).toUInt(), device.section(u':', 1).toUInt());
    QCOMPARE(BlockDeviceSeeks(number, sysfs.Root()), seeks);
}

void tst_DiskKind::memoryFileSystem()
{
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)   // tmpfs
        QSKIP("no file system in memory at /dev/shm");
    QCOMPARE(DiskKindOf(TFolderHandle(u"/dev/shm"_s)), dkMemory);
}

QTEST_GUILESS_MAIN(tst_DiskKind)
#include "tst_DiskKind.moc"
