// ut_preview: what a run of an entry would do now, found by the run's own
// decider and kept as a list instead of being acted on. A preview writes
// nothing: no folder, no file, no time stamp; it only lists folders and reads
// file facts, as the decider does for a run.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include "ut_runPlan.h"

// One action of the run, in the order the run would take it.
struct TPreviewAction {
    TFileAction action = faCopyNew;   // faCopyNew, faReplace or faDelete
    QString dest;                     // the file's full destination path
    QString source;                   // its full source path (the source's path for a deletion)
    TFileFacts sourceFacts;           // new and replace: as the change rule saw them
    TFileFacts destFacts;             // replace and delete: the destination file's facts
};

// Counts and bytes of one kind of action.
struct TPreviewKind {
    qint32 count = 0;
    qint64 bytes = 0;   // new and replace: bytes to copy; delete: bytes deleted
};

struct TPreviewResult {
    // Copies and replacements in walk order, then the deletions in the order
    // the check walk finds them: the run's own order.
    QList<TPreviewAction> actions;
    TPreviewKind copyNew;
    TPreviewKind replace;
    TPreviewKind deletes;
    qint32 unchanged = 0;
    qint32 unreadableFolders = 0;   // folders the run would fail to list
    // The guard's text when a run would be refused (no file handled, or
    // nothing deleted); empty otherwise. A run refused before its copy pass
    // lists no action; one refused before deleting lists its copies only.
    QString refusal;
    bool cancelled = false;          // stopped before the walks were over
    // The line of a run that would hold its deletions back as a mass deletion
    // (unless allowed: by hand, or vantor-run --yes); the deletions are still
    // listed. Empty otherwise.
    QString massDeletion;

    qint64 BytesToCopy() const { return copyNew.bytes + replace.bytes; }
};

// Not thread-safe, except RequestStop and Looked, which any thread may call
// while Execute runs on another.
class TPreview {
public:
    explicit TPreview(TRunSettings settings);
    TPreview(const TPreview &) = delete;
    TPreview &operator=(const TPreview &) = delete;

    // `gate` (may be empty) is called before every listing step, on the
    // thread of Execute.
    void SetGate(std::function<void()> gate) { FGate = std::move(gate); }
    // Walks both trees as a run of these settings would, on the calling thread.
    void Execute();
    void RequestStop() { FStop.store(true); }
    // How many files the walks have looked at so far.
    qint32 Looked() const { return FLooked.load(); }

    const TRunSettings &Settings() const { return FSettings; }
    const TPreviewResult &Result() const { return FResult; }

private:
    void Take(const TFolderPlan &plan);

    TRunSettings FSettings;
    std::function<void()> FGate;
    std::atomic<bool> FStop{false};
    std::atomic<qint32> FLooked{0};
    TPreviewResult FResult;
    QList<TPreviewAction> FDeletions;
    qint32 FChecked = 0;   // matching destination files the check walk saw
};
