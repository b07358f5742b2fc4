// ut_runPlan: what a run decided to do, as plain values: the run's settings,
// and per folder of the walk the action for each of its files with the facts
// it was decided on. The decider fills it, the executor and a preview read it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>
#include "FileSystem.h"

class TDataObject;

// The settings of one run, copied from its entry when the run is made, so
// that the run never reads entry fields the window may edit meanwhile.
struct TRunSettings {
    QString source;      // ends with "/" when not empty
    QString dest;        // ends with "/" when not empty
    QString mask;
    quint8 copyType = 0; // TCopyType
    qint32 versions = 0;     // TVersionsMode
    QString versionsFolder;  // the versions folder in full, with "/" (empty when versions is 0)
    qint32 keepDays = 30;
    qint32 deleteLimit = 50; // percent; 0 no limit
    static TRunSettings Of(const TDataObject &entry);
};

enum TFileAction : quint8 {
    faCopyNew,     // the destination has no such file (or its folder could not be looked into)
    faReplace,     // the destination's file differs in size or time
    faUnchanged,   // equal size and time: nothing to write
    faDelete,      // replicate: the source file is certainly gone
    faKeep,        // replicate: the source file is there (or cannot be seen)
    faRefused,     // the destination cannot take it as it is: `refusal` says why
};

// One file of a folder, by its name, which is the same on both sides.
struct TPlannedFile {
    QString name;
    TFileAction action = faUnchanged;
    // Size and DOS time as the change rule saw them. The check pass looks
    // only at whether the source exists: its files carry no facts.
    TFileFacts source;
    TFileFacts dest;
    QString refusal;   // faRefused: the reason for the failure line
};

// One folder of a walk: the copy walk goes over the source, the check walk
// over the destination. Both name each side plainly.
struct TFolderPlan {
    enum TWalk : quint8 { wkCopy, wkCheck };
    TWalk walk = wkCopy;
    QString relative;     // below the roots, "" or "a/b/"
    QString sourcePath;   // the folder's full path in the source, with "/"
    QString destPath;     // the folder's full path in the destination, with "/"
    QList<TPlannedFile> files;   // matching files, in the order they were listed
    // A folder that could not be listed holds no files here. Whether that is
    // a failure of the run, and whether it is logged with `failureReason`
    // (the system's text): a folder that vanished since its parent was
    // listed, say, is neither.
    enum TListFailure : quint8 { lfNone, lfCounted, lfLogged };
    TListFailure listFailure = lfNone;
    QString failureReason;

    // Valid only while the decider hands this plan out: the folders as the
    // walk holds them open, for acting on the plan at once.
    const TFolderHandle *sourceFolder = nullptr;
    TFencedFolder *destFolder = nullptr;
};

// What the run did, read by the end handling once the passes are over.
struct TRunOutcome {
    qint32 Copied = 0;   // files copied
    qint32 Deleted = 0;  // files deleted
    qint32 Failed = 0;   // file operations that failed (copy, delete, a file or folder that could not be read)
    QString Refused;     // the guard's log text when a guard kept the run from handling files
                         // or from deleting (empty folder, mask leaving the folder, no or
                         // relative folder, unreadable or lost source); empty otherwise
};

// A destination file the check walk found without its source.
struct TDeletion {
    QString relative;   // its folder below the destination root, "" or "a/b/"
    QString name;
};

// The folders below a fenced root down to one relative folder, opened one
// name at a time and kept, so that the next folder asked for reuses the
// common part of the chain.
class TFencedChain {
public:
    // The folder `relative` ("a/b/" or "") below `root`; valid until the next call.
    TFencedFolder &At(TFencedFolder &root, const QString &relative);
    void Clear();

private:
    std::vector<std::unique_ptr<TFencedFolder>> FChain;
    QStringList FNames;
};
