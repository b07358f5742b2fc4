// ut_diskMarker: the remembered disks of an entry's folders.
#include "ut_diskMarker.h"

#include "FileSystem.h"
#include "ut_classes.h"
#include "ut_runPlan.h"
#include "ut_runTexts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace {
const QString kSourceKey = QStringLiteral("Source=");
const QString kDestKey = QStringLiteral("Dest=");
const QString kSourceDiskKey = QStringLiteral("SourceDisk=");
const QString kDestDiskKey = QStringLiteral("DestDisk=");

struct TRemembered {
    QString sourceDisk;
    QString destDisk;
};

// One file per pair of folders, named after them: the folders themselves may
// be longer than a file name and hold any character.
QString StateFileOf(const TRunSettings &settings)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(NativePath(settings.source));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(NativePath(settings.dest));
    return DiskStateFolder() + QString::fromLatin1(hash.result().toHex());
}

// The values are on one line each; a folder or mount point holding a line
// break would run into the next line, so every value is written escaped.
QString Escaped(const QString &value)
{
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    return out;
}

QString Unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            out += value[i] == u'n' ? QChar(u'\n') : value[i];
        } else {
            out += value[i];
        }
    }
    return out;
}

std::optional<TRemembered> ReadRemembered(const TRunSettings &settings)
{
    QFile file(StateFileOf(settings));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    TRemembered remembered;
    QString source;
    QString dest;
    for (const QString &line : lines) {
        if (line.startsWith(kSourceKey))
            source = Unescaped(QStringView(line).mid(kSourceKey.size()));
        else if (line.startsWith(kDestKey))
            dest = Unescaped(QStringView(line).mid(kDestKey.size()));
        else if (line.startsWith(kSourceDiskKey))
            remembered.sourceDisk = Unescaped(QStringView(line).mid(kSourceDiskKey.size()));
        else if (line.startsWith(kDestDiskKey))
            remembered.destDisk = Unescaped(QStringView(line).mid(kDestDiskKey.size()));
    }
    // A file of another pair of folders with the same name is not this entry's.
    if (source != settings.source || dest != settings.dest)
        return std::nullopt;
    return remembered;
}

} // namespace

QString DeepestExistingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty()) {
        struct stat st;
        if (::stat(NativePath(path).constData(), &st) == 0)
            return path;
        if (path == u"/")
            break;
        const qsizetype slash = path.lastIndexOf(u'/');
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
    return QString();
}

namespace {
// Missing, unreadable or without a single item: how the mount point of a disk
// that is not plugged in looks.
bool LooksEmpty(const QString &folder)
{
    const TFolderHandle handle(folder);
    const auto items = handle.List(QStringLiteral("*.*"), false);
    return !items || items->isEmpty();
}
} // namespace

QString DiskStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vantor/Disks/");
}

QString DiskIdentityOf(const QString &folder)
{
    const QString existing = DeepestExistingFolder(folder);
    if (existing.isEmpty())
        return QString();
    const auto disk = MountedDiskOf(existing);
    return disk ? disk->IdentityKey() : QString();
}

TFileSystemFamily FamilyOfFolder(const QString &folder)
{
    const QString existing = DeepestExistingFolder(folder);
    const auto disk = existing.isEmpty() ? std::nullopt : MountedDiskOf(existing);
    return disk ? disk->family : ffOther;
}

QString TDiskVerdict::Line() const
{
    switch (state) {
    case dsAsRemembered:
        break;
    case dsDestChanged:
        return RunText::sDestDiskMissing.arg(folder, remembered, now);
    case dsSourceChanged:
        return RunText::sSourceDiskMissing.arg(folder, remembered, now);
    }
    return QString();
}

TDiskVerdict CheckDisks(const TRunSettings &settings)
{
    TDiskVerdict verdict;
    if (settings.source.isEmpty() || settings.dest.isEmpty())
        return verdict;
    verdict.sourceDisk = DiskIdentityOf(settings.source);
    verdict.destDisk = DiskIdentityOf(settings.dest);
    const auto remembered = ReadRemembered(settings);
    if (!remembered)
        return verdict;
    // A disk that cannot be found out now (no mount table) is not taken for
    // another one: that would refuse every run on such a system.
    const QString &destNow = verdict.destDisk;
    if (!remembered->destDisk.isEmpty() && !destNow.isEmpty() && destNow != remembered->destDisk) {
        verdict.state = TDiskVerdict::dsDestChanged;
        verdict.folder = settings.dest;
        verdict.remembered = remembered->destDisk;
        verdict.now = destNow;
        return verdict;
    }
    // A source on another disk is fine as long as it holds something: only an
    // empty one is the look of a disk that is not there.
    const QString &sourceNow = verdict.sourceDisk;
    if (!remembered->sourceDisk.isEmpty() && !sourceNow.isEmpty()
        && sourceNow != remembered->sourceDisk && LooksEmpty(settings.source)) {
        verdict.state = TDiskVerdict::dsSourceChanged;
        verdict.folder = settings.source;
        verdict.remembered = remembered->sourceDisk;
        verdict.now = sourceNow;
    }
    return verdict;
}

bool DisksAsRemembered(const TDataObject &entry, QString *why)
{
    const TDiskVerdict verdict = CheckDisks(TRunSettings::Of(entry));
    if (why)
        *why = verdict.Line();
    return verdict.AsRemembered();
}

bool RememberDisks(const TRunSettings &settings, const TDiskVerdict &atStart, QString *why)
{
    const QString sourceDisk = DiskIdentityOf(settings.source);
    const QString destDisk = DiskIdentityOf(settings.dest);
    if (destDisk.isEmpty()) {
        if (why)
            *why = SystemErrorText(ENOENT);
        return false;
    }
    // A disk pulled out during the run leaves its mount point on another disk:
    // remembering that one would let the next run write onto it.
    if (destDisk != atStart.destDisk || sourceDisk != atStart.sourceDisk) {
        if (why)
            *why = RunText::sDiskChangedDuringRun;
        return false;
    }
    const auto remembered = ReadRemembered(settings);
    if (remembered && remembered->sourceDisk == sourceDisk && remembered->destDisk == destDisk)
        return true;
    if (!QDir().mkpath(DiskStateFolder())) {
        if (why)
            *why = SystemErrorText(EACCES);
        return false;
    }
    QSaveFile file(StateFileOf(settings));
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const QString text = kSourceKey + Escaped(settings.source) + u'\n' + kDestKey
        + Escaped(settings.dest) + u'\n' + kSourceDiskKey + Escaped(sourceDisk) + u'\n' + kDestDiskKey
        + Escaped(destDisk) + u'\n';
    file.write(text.toUtf8());
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}
