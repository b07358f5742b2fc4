// ut_caseFold: source files whose names a destination folder that does not
// tell letter case apart (FAT, exFAT, case-folding ext4 folders) would take
// for one and the same file.
#pragma once

#include <QHash>
#include <QString>

class TFencedFolder;
class TFolderHandle;

// The names of one source folder, as the copy walk meets them.
class TFoldedNames {
public:
    // The earlier name of the folder that differs from `name` only in letter
    // case; empty when there is none, and `name` is then recorded as the first.
    QString EarlierTwin(const QString &name);

private:
    QHash<QString, QString> FFirst;   // folded name -> the first name met
};

// One run's view of how the destination's folders fold names. Each folder is
// asked at most once, and only when a pair of names makes the answer matter,
// since asking means making and removing a probe file in it. Not thread-safe.
class TCaseFolding {
public:
    // Whether the destination folder `folder` (at `path`, with "/") takes
    // names that differ only in letter case for one. A folder not made yet
    // folds as the folder it would be made in. A folder that cannot be asked
    // counts as folding: refusing a second file or keeping one is safe,
    // overwriting or deleting a copy is not.
    bool Folds(TFencedFolder &folder, const QString &path);

    // For the check walk: whether the destination file `name` of `dest` (at
    // `destPath`), whose exact name the source folder `source` lacks, is the
    // copy of a source file whose name differs from it only in letter case
    // (Case.txt renamed case.txt on a folding disk), and so no orphan.
    bool IsCopyOfTwin(TFencedFolder &dest, const QString &destPath, const TFolderHandle &source,
                      const QString &name);
    // The same for a subfolder `name` of `dest` that the source folder
    // `source` lacks: the source's subfolder it is the copy of (renamed only
    // in letter case), or empty when there is none.
    QString SourceFolderTwin(TFencedFolder &dest, const QString &destPath, const TFolderHandle &source,
                             const QString &name);

private:
    bool ProbePath(const QString &path);
    // The name in `source` that folds as `name` but differs from it, among
    // its files or its folders; empty when there is none.
    QString TwinIn(const TFolderHandle &source, const QString &name, bool folders);
    QHash<QString, bool> FFolds;          // by the probed folder's path
    QString FSourceFolder;                // the folder the names below are of
    QHash<QString, QString> FSourceFiles;   // folded -> a file name of that folder
    QHash<QString, QString> FSourceFolders; // folded -> a subfolder name of it
};
