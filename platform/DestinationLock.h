// DestinationLock: a lock per destination folder, shared by every process of
// the user (the window, any number of command-line runs), so that two runs
// never write into the same folder at once.
#pragma once

#include <QString>

// An advisory lock (flock) on a file in the user's runtime folder
// ($XDG_RUNTIME_DIR/vantor, or /tmp/vantor-<uid> without one), named after
// the destination's canonical path: two spellings of one folder (a symbolic
// link, "..", a trailing separator) share the lock. The lock belongs to this
// object and is released when it is destroyed or Unlock()ed, also when the
// process dies. Not thread-safe: one object per run.
class TDestinationLock
{
public:
    enum TResult {
        lrLocked,    // this object holds the lock now
        lrBusy,      // another run holds it
        lrFailed,    // it cannot be told: ErrorText() says why
    };

    TDestinationLock() = default;
    ~TDestinationLock();
    TDestinationLock(const TDestinationLock &) = delete;
    TDestinationLock &operator=(const TDestinationLock &) = delete;

    // Tries once to take the lock of `folder` (an absolute path; it need not
    // exist yet). Never blocks.
    TResult TryLock(const QString &folder);
    void Unlock();
    bool Locked() const { return FFd >= 0; }
    // Why the last TryLock failed (lrFailed).
    const QString &ErrorText() const { return FError; }

    // The canonical form of `folder`: its deepest existing ancestor resolved
    // (links, "." and ".."), the missing rest appended as given, no trailing
    // separator except for "/".
    static QString CanonicalFolder(const QString &folder);
    // The folder the lock files live in; empty with `error` set when no
    // private folder can be had.
    static QString LockFolder(QString *error);
    // The lock file of `folder`; empty with `error` set when there is no lock folder.
    static QString LockFilePath(const QString &folder, QString *error);

private:
    int FFd = -1;
    QString FError;
};
