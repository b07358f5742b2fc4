// ut_versions: what a run keeps of the files it replaces or deletes. Each
// run that keeps anything gets a folder of its own below the entry's versions
// folder, named after the run's start ("YYYY-MM-DD HHMMSS", local time), with
// every kept file at its path relative to the destination, its contents,
// permission bits and modification time unchanged. Old run folders go by
// retention.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include "FileSystem.h"
#include "ut_journal.h"

// The entry's versions setting, stored as a number in job lists.
enum TVersionsMode : qint32 {
    vmOff = 0,     // replaced and deleted files are gone
    vmKeep = 1,    // kept in the versions folder
    vmTrash = 2,   // moved to the desktop Trash
};

// The name of the versions folder made inside the destination when none is set.
inline const QString kDefaultVersionsName = QStringLiteral(".vantor-versions");

// The versions folder of an entry (with a trailing "/"): `folder` as set, or
// the default name directly inside `dest`. Empty when `dest` is empty too.
QString VersionsFolderOf(const QString &dest, const QString &folder);
// "YYYY-MM-DD HHMMSS" of `start` in local time.
QString RunFolderName(const QDateTime &start);
// The start a run folder's name stands for; nullopt for a name that is not one.
std::optional<QDateTime> RunFolderStart(const QString &name);
// The run folders of `versionsFolder`, oldest first.
QStringList RunFolders(const QString &versionsFolder);

// Keeps the versions of one run. Not thread-safe: used on the run's thread.
// Every operation either keeps a whole version and then lets the file go, or
// fails and leaves the file where it was: a file is never lost in between,
// not even by a crash.
class TVersionKeeper {
public:
    // `versionsFolder` with a trailing "/"; the run folder is made only when
    // the first version is kept.
    TVersionKeeper(TVersionsMode mode, const QString &versionsFolder, const QDateTime &runStart);

    TVersionsMode Mode() const { return FMode; }
    // Before the file `name` of the open destination folder `folder`
    // (`relative` below the destination root, "" or "a/b/") is replaced: a
    // version of it is kept (a hard link in the run folder, or where the run
    // folder is on another file system a complete copy; in the Trash, the
    // file itself moves there). False, with the reason in `why`, when no
    // version could be kept: the file must not be replaced then.
    bool KeepBeforeReplace(const TFolderHandle &folder, const QString &relative,
                           const QString &name, QString *why);
    // The replacement after KeepBeforeReplace failed and the old file is
    // still in place: its version is dropped again (from the Trash it comes
    // back). Returns false when that did not work.
    bool ReplaceFailed(const TFolderHandle &folder, const QString &relative, const QString &name);
    // Instead of deleting the file: moves it into the run folder (a rename
    // on the same file system, else a complete copy and then the removal),
    // or to the Trash. False, with the reason, when it stays where it is.
    bool MoveAway(const TFolderHandle &folder, const QString &relative, const QString &name,
                  QString *why);

    // Appends `entry` to the run's journal (making the run folder when it is
    // the first thing kept). Only while versions go to the versions folder:
    // runs that keep nothing, or use the Trash, cannot be undone. False, with
    // the reason, when it could not be written.
    bool Record(const TJournalEntry &entry, QString *why);

    // The run folder (with a trailing "/"); empty until the first version is
    // kept in it (never with the Trash).
    const QString &RunFolder() const { return FRunFolder; }

private:
    // Makes the run folder and `relative` below it; the folder's path, empty
    // (and `why`) when it could not be made.
    QString FolderFor(const QString &relative, QString *why);
    // The open destination folder again, by its path, for calls that need a
    // descriptor: only when it is still the very folder of `folder`.
    int OpenSame(const TFolderHandle &folder, QString *why) const;
    // Keeps `name` in the run folder or the Trash: as a second name (`move`
    // false, the file stays) or moved there (`move` true). A complete copy,
    // synced, where a link or rename cannot reach.
    bool PutAway(const TFolderHandle &folder, const QString &relative, const QString &name,
                 bool move, QString *why);
    bool ToTrash(const TFolderHandle &folder, const QString &name, QString *why);

    TVersionsMode FMode;
    QString FVersionsFolder;
    QDateTime FRunStart;
    QString FRunFolder;
    QString FTrashed;   // where the last file moved to the Trash lies now
};

// Removes the run folders of `versionsFolder` that started more than
// `keepDays` days before `now`; 0 keeps them for ever. The newest run folder
// always stays. Returns the names of the folders removed.
QStringList ApplyRetention(const QString &versionsFolder, int keepDays, const QDateTime &now);
