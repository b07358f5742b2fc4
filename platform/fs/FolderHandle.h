// FolderHandle: a folder held open to look at, open, list and delete its
// items by name, and a file opened for reading through it.
#pragma once

#include "FileFacts.h"
#include "Listing.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names a folder holds (files and folders alike), from one listing.
// Kept in the system's form in one block, so a big folder costs no
// allocation per name.
class TFolderNames {
public:
    // Whether `name` was listed, exactly as it is (letter case included).
    bool Contains(const QString &name) const;
    qsizetype Size() const { return qsizetype(FSorted.size()); }
    // Where `name` stands among the names in sorted order (for facts kept
    // alongside); nullopt when it was not listed exactly so.
    std::optional<size_t> IndexOf(const QString &name) const;
    // The name at `index` of the sorted order, in the system's form and
    // ending in a NUL, for calls relative to the folder.
    const char *NativeAt(size_t index) const { return FSorted[index].data(); }
    // A name that Contains denies is certainly not in the folder: the
    // file system tells names apart by letter case and the folder does not
    // fold it. Otherwise (FAT, exFAT, a folding folder, a network share, a
    // file system that cannot be asked) such a name must still be looked up,
    // as it may be there in other letter case.
    bool exact = false;

private:
    friend class TFolderHandle;
    // The names one after the other, each ending in a NUL. A vector, since
    // moving it keeps its block where the views point (a short string's
    // bytes would move with it).
    std::vector<char> FBytes;
    std::vector<std::string_view> FSorted;    // views into FBytes, sorted
};

// A file opened for reading once, for the change rule and the copy that may
// follow it. Facts() holds its size as the open found it (none for a folder)
// and its time in DOS form. When the file could not be opened it is not open,
// ErrorText says why, and only its time may be known (from a stat, unless the
// file is missing).
class TOpenedFile {
public:
    TOpenedFile() = default;
    ~TOpenedFile();
    TOpenedFile(TOpenedFile &&other) noexcept;
    TOpenedFile &operator=(TOpenedFile &&other) noexcept;
    TOpenedFile(const TOpenedFile &) = delete;
    TOpenedFile &operator=(const TOpenedFile &) = delete;

    bool IsOpen() const { return FFd >= 0; }
    const TFileFacts &Facts() const { return FFacts; }
    // Why the file could not be opened (the system's text), empty when open.
    QString ErrorText() const;
    void Close();

private:
    friend class TFolderHandle;
    friend bool CopyFileReplacing(const TOpenedFile &, const class TFolderHandle &,
                                  const QString &, bool, const std::atomic<bool> *, QString *);
    friend class TPreparedCopy PrepareCopy(const TOpenedFile &, const class TFolderHandle &,
                                           const QString &, bool, const std::atomic<bool> *,
                                           std::atomic<qint64> *);
    int FFd = -1;
    bool FRegular = false;
    qint64 FSize = 0;
    quint32 FMode = 0;              // permission bits
    std::timespec FTimes[2] = {};   // access, modification
    std::timespec FChanged = {};    // status change time, to see a rewrite during the copy
    int FError = 0;                 // errno of the failed open
    TFileFacts FFacts;
};

// A folder held open to look at many of its items by name, sparing a walk of
// the whole path for each. When the folder could not be opened, a missing folder
// holds nothing (every name is missing) and an unreadable one tells nothing
// (no name is missing, no facts are known).
class TFolderHandle {
public:
    // Opens `folder`; see IsOpen and Error for how that went.
    explicit TFolderHandle(const QString &folder);
    // The subfolder `name` of `parent`, opened through the parent's handle, so
    // the depth of a tree has no limit; links are followed. A child of a
    // folder that is not open is not open either, for the parent's reason.
    TFolderHandle(const TFolderHandle &parent, const QString &name);
    // A handle of `folder` over `fd`, a descriptor of that very folder the
    // caller opened (O_PATH is enough); the handle owns it from now on.
    static TFolderHandle Adopting(const QString &folder, int fd);
    // A handle of `folder` that is not open, for the errno `error`; `missing`
    // says the folder was not there at all (every name in it is missing).
    static TFolderHandle NotOpened(const QString &folder, int error, bool missing);
    ~TFolderHandle();
    TFolderHandle(TFolderHandle &&other) noexcept;
    TFolderHandle &operator=(TFolderHandle &&other) noexcept;
    TFolderHandle(const TFolderHandle &) = delete;
    TFolderHandle &operator=(const TFolderHandle &) = delete;

    // Size and time from one stat (links followed), without opening the file:
    // the size of any item that is not a folder, the local modification time in
    // DOS form when it fits that form; nothing for an item that is missing or
    // cannot be examined.
    TFileFacts StatFactsOf(const QString &name) const;
    // The same for a name already in the system's form.
    TFileFacts StatFactsOfNative(const char *name) const;
    // Reads the folder's list of names once; IsMissing then answers from it
    // (a name listed as a folder, or not listed, is missing). When the folder
    // cannot be listed IsMissing goes on asking the file system for each name.
    void ListNames();
    // As ListNames, from a listing of this folder (every name, without
    // attributes) the caller has already made.
    void UseNames(const QList<TFoundItem> &items);
    // True only when the file is certainly not there (ENOENT, ENOTDIR, or a
    // folder of that name). An item that cannot be examined (no access) is not
    // missing.
    bool IsMissing(const QString &name) const;
    // Opens the item for reading; see TOpenedFile.
    TOpenedFile Open(const QString &name) const;

    const QString &Folder() const { return FFolder; }
    bool IsOpen() const { return FFd >= 0; }
    // errno of the failed open; 0 when open.
    int Error() const { return FError; }
    // The open descriptor, for the file layer's own calls relative to the
    // folder; -1 when not open. It stays the handle's: never closed by the caller.
    int Descriptor() const { return FFd; }
    // Identity of the open folder; nullopt when it is not open.
    std::optional<TFileId> Id() const;

    // Lists the open folder as ListFolder does; nullopt (and `error` set to
    // the errno) when it cannot be listed.
    std::optional<QList<TFoundItem>> List(const QString &mask, bool withAttributes,
                                          int *error = nullptr) const;
    // Every name of the open folder, from one listing; nullopt (and `error`
    // set to the errno) when it cannot be listed. On a network file system
    // the listing also fills the client's cache, which then answers lookups
    // of these names without asking the server again.
    // `tellExact` false leaves TFolderNames::exact false without asking the
    // file system (which on a share costs another round trip).
    std::optional<TFolderNames> ListAllNames(int *error = nullptr, bool tellExact = true) const;
    // Whether the folder certainly tells names apart by letter case: on a
    // file system known to, and not folding case itself. False when it cannot
    // be told (or the folder is not open).
    bool TellsCaseApart() const;
    // Whether a lookup by name in this folder may cost a round trip to
    // another machine or process (a network file system, a FUSE driver), so
    // that one listing of the folder first is worth it. False when not open.
    bool LooksUpSlowly() const;
    // Deletes the file `name` of this folder itself (a link is deleted, not
    // what it points to; never a folder). 0 on success, else the errno.
    int DeleteFile(const QString &name) const;

private:
    TFolderHandle() = default;
    static QString WithSlash(const QString &folder);
    void Release();
    QString FFolder;   // with its trailing "/"
    int FFd = -1;
    int FError = 0;
    bool FWasMissing = false;   // the folder itself was not there (ENOENT, ENOTDIR)
    bool FNamesListed = false;
    // Once listed: the listing, and a table of the places in it of the items
    // that are not folders, by a hash of their names (-1: free). Open
    // addressing over the listing's own strings: no allocation per name.
    QList<TFoundItem> FListed;
    std::vector<qint32> FFileSlots;
};
