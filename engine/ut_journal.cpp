// ut_journal: writing and reading a run's journal.
#include "ut_journal.h"

#include "FileSystem.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every journal starts with this line, and ReadJournal treats a file that does not start with it
// as no journal.
const QByteArray kFirstLine = "Vantor journal 1\n";

const char *KindName(TJournalEntry::TKind kind)
{
    switch (kind) {
    case TJournalEntry::jkCreated:
        return "created";
    case TJournalEntry::jkReplaced:
        return "replaced";
    case TJournalEntry::jkDeleted:
        return "deleted";
    case TJournalEntry::jkFolder:
        return "folder";
    }
    return "";
}

// Reverses KindName by trying the four kinds in turn; an unknown word gives nullopt, and
// ReadJournal then skips that line.
std::optional<TJournalEntry::TKind> KindOf(const QByteArray &name)
{
    for (auto kind : {TJournalEntry::jkCreated, TJournalEntry::jkReplaced,
                      TJournalEntry::jkDeleted, TJournalEntry::jkFolder}) {
        if (name == KindName(kind))
            return kind;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::pair<qint64, qint64>> FileStampOf(const QString &path)
{
    struct stat st;
    // lstat stamps a link itself, not its target; a folder counts as no file.
    if (::lstat(NativePath(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds merge into one count: 2 s and 5 ns give 2000000005.
    return std::pair<qint64, qint64>(qint64(st.st_size),
                                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

bool AppendJournal(const QString &runFolder, const TJournalEntry &entry)
{
    const QByteArray path = NativePath(runFolder + kJournalName);
    // O_APPEND puts every write at the current end, and O_CREAT makes the file on the first entry.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QByteArray line;
    struct stat st;
    // An empty file gets the first line in the same single write as its first entry.
    if (::fstat(fd, &st) == 0 && st.st_size == 0)
        line = kFirstLine;
    line += KindName(entry.kind);
    line += '\t' + QByteArray::number(entry.size) + '\t' + QByteArray::number(entry.mtimeNs) + '\t';
    // Percent-encoding escapes tabs and line ends, so the field and line splits in ReadJournal
    // stay exact; "/" is left as it is.
    line += NativePath(entry.path).toPercentEncoding("/") + '\n';
    // One write per line: a line is in the journal whole or not at all.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    // Close is checked even when the write failed; both must succeed.
    return ::close(fd) == 0 && written;
}

std::optional<QList<TJournalEntry>> ReadJournal(const QString &runFolder)
{
    QFile file(runFolder + kJournalName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = file.readAll();
    if (!all.startsWith(kFirstLine))
        return std::nullopt;
    QList<TJournalEntry> entries;
    // The piece after the last line end is empty: it has one field and is skipped.
    for (const QByteArray &line : all.mid(kFirstLine.size()).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // A last line cut short by a crash is no entry.
        const auto kind = fields.size() == 4 ? KindOf(fields[0]) : std::nullopt;
        if (!kind)
            continue;
        TJournalEntry entry;
        entry.kind = *kind;
        entry.size = fields[1].toLongLong();
        entry.mtimeNs = fields[2].toLongLong();
        const QByteArray native = QByteArray::fromPercentEncoding(fields[3]);
        entry.path = PathFromNative(native.constData(), native.size());
        entries << entry;
    }
    return entries;
}
