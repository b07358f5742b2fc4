// ut_caseFold: names that fold to one on the destination.
#include "ut_caseFold.h"

#include "FileSystem.h"
#include "ut_diskMarker.h"

namespace {
QString Folded(const QString &name)
{
    return name.toCaseFolded();
}
} // namespace

QString TFoldedNames::EarlierTwin(const QString &name)
{
    QString folded = Folded(name);
    const auto known = FFirst.constFind(folded);
    if (known != FFirst.cend())
        return known.value();
    FFirst.insert(std::move(folded), name);
    return QString();
}

bool TCaseFolding::ProbePath(const QString &path)
{
    const auto known = FFolds.constFind(path);
    if (known != FFolds.cend())
        return known.value();
    const bool folds = ProbeLetterCase(TFolderHandle(path)) != lcDistinct;
    FFolds.insert(path, folds);
    return folds;
}

bool TCaseFolding::Folds(TFencedFolder &folder, const QString &path)
{
    switch (folder.State()) {
    case TFencedFolder::fsOpen: {
        const auto known = FFolds.constFind(path);
        if (known != FFolds.cend())
            return known.value();
        const bool folds = ProbeLetterCase(folder.Handle()) != lcDistinct;
        FFolds.insert(path, folds);
        return folds;
    }
    case TFencedFolder::fsMissing: {
        // New folders take the rule of the folder they are made in (the whole
        // disk's on FAT, the parent's attribute on ext4).
        const QString existing = DeepestExistingFolder(path);
        return existing.isEmpty() || ProbePath(existing);
    }
    case TFencedFolder::fsRefused:
    case TFencedFolder::fsUnreadable:
        break;
    }
    return true;
}

bool TCaseFolding::IsCopyOfTwin(TFencedFolder &dest, const QString &destPath,
                                const TFolderHandle &source, const QString &name)
{
    if (FSourceFolder != source.Folder()) {
        FSourceFolder = source.Folder();
        FSourceNames.clear();
        if (const auto items = source.List(QStringLiteral("*.*"), false)) {
            for (const TFoundItem &item : *items) {
                if (!item.isFolder)
                    FSourceNames.insert(Folded(item.name), item.name);
            }
        }
    }
    const auto twin = FSourceNames.constFind(Folded(name));
    if (twin == FSourceNames.cend() || twin.value() == name)
        return false;
    return Folds(dest, destPath);
}
