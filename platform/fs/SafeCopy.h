// SafeCopy: copying a file over its target so that the old target stays whole
// until the new copy is complete, and a failed copy leaves nothing behind.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <ctime>

class TOpenedFile;
class TFolderHandle;

// Called after every piece of a copy's contents is written, before the copy
// checks whether it is stopped or its source changed: lets tests act in the
// middle of a copy. Null (the default) calls nothing.
using TCopyStepHook = void (*)(void *context);
void SetCopyStepHook(TCopyStepHook hook, void *context);

// Copies the opened `source` into the item `name` of the open `folder`,
// replacing it, with contents, permission bits and modification time. The
// copy is written as an unnamed file in the folder where the file system has
// them (else as a temporary name, short enough for any target name) and put
// in place only when complete, so the old target stays intact until then and
// a crash leaves no partial file. `targetMissing` says the caller found no
// target: the new file is then linked straight into place. It is a hint only:
// a target that exists after all is replaced as above.
// Permission bits the disk cannot keep (a FAT or other foreign disk whose
// driver refuses the chmod) are no failure.
// Returns false, leaving neither a partial target nor a temporary file, when
// the source is not open (for the reason it could not be opened) or not a
// regular file, the folder is not open, the folder's disk cannot take the
// name or the size (see DiskRules.h; checked before any byte is written), the copy fails, the source changed
// while it was copied (size, modification or change time), or `stop` becomes
// true while it runs; `error` (when given) then receives the reason.
bool CopyFileReplacing(const TOpenedFile &source, const TFolderHandle &folder,
                       const QString &name, bool targetMissing,
                       const std::atomic<bool> *stop = nullptr, QString *error = nullptr);

// The same copy between two paths: the source's folder and the target's are
// opened for it (a path without "/" is in the current folder). Fails as above,
// also when either folder cannot be opened.
bool CopyFileReplacing(const QString &source, const QString &target,
                       const std::atomic<bool> *stop = nullptr, QString *error = nullptr);

// A copy written in full beside its target, not in place yet: PrepareCopy
// makes it on any thread, its owner puts it in place or throws it away. Until
// then the target is untouched. The target folder's descriptor it was made in
// is not its own: the folder must stay open until Commit or Discard (or its
// end, which discards). Not thread-safe; movable.
class TPreparedCopy {
public:
    TPreparedCopy() = default;
    ~TPreparedCopy();
    TPreparedCopy(TPreparedCopy &&other) noexcept;
    TPreparedCopy &operator=(TPreparedCopy &&other) noexcept;
    TPreparedCopy(const TPreparedCopy &) = delete;
    TPreparedCopy &operator=(const TPreparedCopy &) = delete;

    // Complete and waiting to be put in place.
    bool IsReady() const { return FReady; }
    // Why the copy could not be made (or put in place); empty while it is ready.
    const QString &Error() const { return FError; }
    // Puts the copy in place over its target (an unnamed copy is linked
    // straight into place when the target was missing). False, leaving the
    // old target and no temporary, when it is not ready or that fails;
    // `error` then says why.
    bool Commit(QString *error = nullptr);
    // Throws the copy away: nothing of it stays on the disk.
    void Discard();

private:
    friend TPreparedCopy PrepareCopy(const TOpenedFile &, const TFolderHandle &, const QString &,
                                     bool, const std::atomic<bool> *, std::atomic<qint64> *);
    bool CommitOrWhy(QString *why);
    int FDirFd = -1;             // the target folder's, not owned
    int FFd = -1;                // the unnamed copy, owned until it is named
    QByteArray FName;            // the target's name
    QByteArray FTemp;            // the named temporary, closed, when there is no unnamed copy
    QString FError;
    bool FTargetMissing = false;
    bool FForeign = false;       // a disk that may stamp the file when it is renamed
    bool FReady = false;
    std::timespec FTimes[2] = {};
    quint32 FMode = 0;
    qint64 FSize = 0;
};

// The permission bits new files get in one folder, as far as copies made
// there have found out: the system takes away the bits of the process's
// umask (or of the folder's default access list) from those a new file asks
// for, the same bits for every file of the folder. A copy that asks for bits
// all known to stay needs no change of mode afterwards. Shared by the copies
// into one folder; any thread.
class TNewFileModes {
public:
    // Whether a new file that asks for `mode` certainly gets it.
    bool Keeps(quint32 mode) const { return (mode & ~FKept.load(std::memory_order_relaxed)) == 0; }
    // Whether a new file that asks for `mode` certainly does not get it.
    bool Loses(quint32 mode) const { return (mode & FLost.load(std::memory_order_relaxed)) != 0; }
    // A new file asked for `asked` and got `got`. Only a system that takes
    // bits away and adds none teaches anything.
    void Learn(quint32 asked, quint32 got);

private:
    std::atomic<quint32> FKept{0};
    std::atomic<quint32> FLost{0};
};

// The first half of CopyFileReplacing: the copy made complete beside the
// target, with the same checks and failures (IsReady false and Error() says
// why, nothing left behind). Safe to call on several threads at once for
// different targets. `written` (when given) grows by every byte as it is
// written, also in the middle of a large file.
TPreparedCopy PrepareCopy(const TOpenedFile &source, const TFolderHandle &folder,
                          const QString &name, bool targetMissing,
                          const std::atomic<bool> *stop = nullptr,
                          std::atomic<qint64> *written = nullptr);
// The same, for one of many copies into `folder`: `modes` (not owned, may be
// null) is what the copies into that folder know of its new files' modes.
// An unnamed copy is then made with the source's permission bits from the
// start, and their change afterwards is spared when they are known to stay.
TPreparedCopy PrepareCopy(const TOpenedFile &source, const TFolderHandle &folder,
                          const QString &name, bool targetMissing,
                          const std::atomic<bool> *stop, std::atomic<qint64> *written,
                          TNewFileModes *modes);

// Whether new targets may be written as unnamed files at all (on by default;
// where the file system has none the copy falls back to a named temporary by
// itself). Any thread; it takes effect for copies that start afterwards.
void UseUnnamedTemporaries(bool on);
