// ut_caseFold: names that fold to one on the destination.
#include "ut_caseFold.h"

#include "FileSystem.h"
#include "ut_diskMarker.h"

namespace {
// Folding with toCaseFolded gives names that differ only in letter case one key, so "Case.txt" and
// "case.txt" meet in the same hash slot.
QString Folded(const QString &name)
{
    return name.toCaseFolded();
}
} // namespace

// The first name met under a folded key stays recorded: after "Case.txt", asking for "case.txt"
// returns "Case.txt". Asking again with "Case.txt" itself also returns "Case.txt", since only the
// key is compared.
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
    // Any probe result other than lcDistinct counts as folding, and it is cached by path so each
    // folder is probed once.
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
        // An open folder is probed through its own handle, but the answer is cached under `path`,
        // so ProbePath later finds it too.
        const bool folds = ProbeLetterCase(folder.Handle()) != lcDistinct;
        FFolds.insert(path, folds);
        return folds;
    }
    case TFencedFolder::fsMissing: {
        // New folders take the rule of the folder they are made in (the whole
        // disk's on FAT, the parent's attribute on ext4).
        const QString existing = DeepestExistingFolder(path);
        // With no existing folder above `path`, there is nothing to ask, and it counts as folding.
        return existing.isEmpty() || ProbePath(existing);
    }
    // A folder that cannot be asked falls through to true.
    case TFencedFolder::fsRefused:
    case TFencedFolder::fsUnreadable:
        break;
    }
    return true;
}

QString TCaseFolding::TwinIn(const TFolderHandle &source, const QString &name, bool folders)
{
    // Asked only for names the source lacks, which are few: one listing of
    // the folder answers for all of them.
    if (FSourceFolder != source.Folder()) {
        FSourceFolder = source.Folder();
        // Only one folder's listing is kept; moving to another folder drops it. A failed listing
        // leaves both maps empty, so no twin is found there.
        FSourceFiles.clear();
        FSourceFolders.clear();
        if (const auto items = source.List(QStringLiteral("*.*"), false)) {
            for (const TFoundItem &item : *items)
                (item.isFolder ? FSourceFolders : FSourceFiles).insert(Folded(item.name), item.name);
        }
    }
    const QHash<QString, QString> &names = folders ? FSourceFolders : FSourceFiles;
    const auto twin = names.constFind(Folded(name));
    // A source name equal to `name` is the file itself, not a twin.
    return twin == names.cend() || twin.value() == name ? QString() : twin.value();
}

bool TCaseFolding::IsCopyOfTwin(TFencedFolder &dest, const QString &destPath,
                                const TFolderHandle &source, const QString &name)
{
    // The source listing is checked first: the `&&` skips Folds, and with it the probe file, when
    // no twin exists.
    return !TwinIn(source, name, false).isEmpty() && Folds(dest, destPath);
}

QString TCaseFolding::SourceFolderTwin(TFencedFolder &dest, const QString &destPath,
                                       const TFolderHandle &source, const QString &name)
{
    const QString twin = TwinIn(source, name, true);
    return !twin.isEmpty() && Folds(dest, destPath) ? twin : QString();
}
