// ut_sourceWatch: watching one source tree for changes with inotify: one watch
// per folder, folders that appear are watched as they appear, and folders the
// entry's own runs write into (a destination or versions folder inside the
// source) are left out, so that a run never wakes its own entry.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class TSourceWatch {
public:
    // What Read() found.
    enum TReadResult {
        rrNothing,   // no event that counts (or only events in ignored folders)
        rrChanged,   // something in the tree changed
        rrFailed,    // the watch no longer covers the tree: FailureText() says why
    };

    TSourceWatch() = default;
    ~TSourceWatch();
    TSourceWatch(const TSourceWatch &) = delete;
    TSourceWatch &operator=(const TSourceWatch &) = delete;

    // Watches `source` and every folder below it, except those below (or
    // equal to) one of `ignored` (paths that need not exist yet). Symbolic
    // links are not followed. Returns false with FailureText() when the tree
    // cannot be watched as a whole: the folder is missing, its file system does
    // not report changes, or a limit of the system is reached. Then nothing is
    // watched. Folders below the source that cannot be read are skipped.
    bool Start(const QString &source, const QStringList &ignored);
    void Stop();
    bool Watching() const { return FFd >= 0; }
    // Poll this for POLLIN; -1 when not watching.
    int Fd() const { return FFd; }
    // Reads the events that are waiting, watching new folders among them.
    TReadResult Read();
    QString FailureText() const { return FFailure; }
    // The failure was that the source folder is missing or went away (a disk
    // that is not connected): worth trying again when something is mounted.
    bool SourceMissing() const { return FSourceMissing; }
    // Folders watched now.
    int WatchCount() const { return int(FPaths.size()); }

    // For tests: at most this many watches per tree, as if the system's limit
    // were reached there; 0 (the default) for the system's own limit.
    static void SetWatchLimitForTests(int watches);

private:
    // Watches `folder` and the folders below it. False with FFailure set when
    // a limit is reached.
    bool AddTree(const QByteArray &folder);
    // -1 for a folder that could not be watched but may be skipped; -2 when a
    // limit was reached (FFailure set).
    int AddOne(const QByteArray &folder);
    bool Ignored(const QByteArray &path) const;
    bool Fail(const QString &why, bool sourceMissing = false);

    int FFd = -1;
    int FRootWd = -1;
    QByteArray FRoot;
    QList<QByteArray> FIgnored;
    QHash<int, QByteArray> FPaths;   // watch descriptor -> folder
    QString FFailure;
    bool FSourceMissing = false;
};
