// FencedFolder: the folders of a tree the program writes into, reached so
// that no write can land outside the tree or inside the run's source.
#pragma once

#include "FileFacts.h"
#include "FolderHandle.h"

#include <QString>
#include <optional>

// A folder of a tree the program writes into (a run's destination), reached
// from the tree's root one name at a time and opened only when first needed.
// A link met on the way is taken only when it leads back into the root's tree;
// a folder that is, or lies inside, the `avoid` folder (the run's source) is
// refused. So nothing handed out by it lies outside the root or inside
// `avoid`, whatever links the tree holds or gains during the run.
class TFencedFolder {
public:
    enum TState { fsOpen, fsMissing, fsRefused, fsUnreadable };
    // The root, by its path; links to it are followed (the root is the user's choice).
    TFencedFolder(const QString &rootPath, std::optional<TFileId> avoid);
    // The subfolder `name` of `parent`; `parent` must outlive it.
    TFencedFolder(TFencedFolder &parent, const QString &name);
    TFencedFolder(const TFencedFolder &) = delete;
    TFencedFolder &operator=(const TFencedFolder &) = delete;

    // Opens the folder on the first call; later calls answer from memory.
    TState State();
    // Creates the folder, and its missing parents, when it is missing. True
    // when it is open afterwards; otherwise `why` says why not.
    bool Make(QString *why);
    // Why the folder is not open (the system's text or the fence's reason).
    QString Reason();
    // The open folder (only meaningful when State() is fsOpen).
    const TFolderHandle &Handle() const { return FHandle; }
    const QString &Folder() const { return FHandle.Folder(); }
    // Identity of the tree's root, once it is open.
    std::optional<TFileId> RootId() const;

private:
    void Open();
    // Records that the folder is not open, in `state`, for `error` and `why`.
    void NotOpen(TState state, int error, const QString &why);
    bool LeadsIntoRoot(int fd, QString *why) const;
    TFencedFolder *FParent = nullptr;
    TFencedFolder *FRoot = nullptr;
    QString FName;
    TFolderHandle FHandle;
    std::optional<TFileId> FAvoid;   // root only
    bool FOpened = false;
    TState FState = fsMissing;
    QString FWhy;
};
