// ut_journal: what a run that keeps versions did to its destination, written
// into its run folder as it goes, so that the run can be undone exactly.
//
// One line per event, UTF-8, fields separated by tabs: the first line is
// "Vantor journal 1", then "created", "replaced" or "deleted" lines with the
// size and the modification time in nanoseconds of the file the run left
// ("-1 0" for a deletion) and the path below the destination, and "folder"
// lines for the folders the run made. Paths are percent-encoded bytes, so
// that any name (tabs, line ends, bytes that are not UTF-8) survives.
#pragma once

#include <QList>
#include <QString>
#include <optional>

inline const QString kJournalName = QStringLiteral(".vantor-journal");

struct TJournalEntry {
    enum TKind : quint8 { jkCreated, jkReplaced, jkDeleted, jkFolder };
    TKind kind = jkCreated;
    QString path;          // below the destination, "a/b.txt" or "a/b" for a folder
    qint64 size = -1;      // of the file the run left; -1 for none
    qint64 mtimeNs = 0;
    friend bool operator==(const TJournalEntry &, const TJournalEntry &) = default;
};

// Size and modification time (nanoseconds) of the file at `path`, not
// following a last link; nullopt when there is no such file.
std::optional<std::pair<qint64, qint64>> FileStampOf(const QString &path);

// Appends `entry` to the journal of `runFolder` (made with its first line
// when it is not there yet). False when it could not be written.
bool AppendJournal(const QString &runFolder, const TJournalEntry &entry);
// The journal of `runFolder`, in the order it was written; nullopt when the
// folder has none or it cannot be read.
std::optional<QList<TJournalEntry>> ReadJournal(const QString &runFolder);
