// MountTable: reading /proc/self/mountinfo.
#include "MountTable.h"

#include <QFile>

namespace {
// mountinfo writes space, tab, newline and backslash as octal escapes (\040).
QByteArray Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}
} // namespace

QList<TMountEntry> ParseMountTable(const QByteArray &text)
{
    QList<TMountEntry> table;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root point options [optional...] - type source super
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 6 || dash < 6 || dash + 1 >= fields.size())
            continue;
        bool ok = false;
        TMountEntry entry;
        entry.id = fields[0].toInt(&ok);
        if (!ok)
            continue;
        entry.device = fields[2];
        entry.point = Unescape(fields[4]);
        if (entry.point.size() > 1 && entry.point.endsWith('/'))
            entry.point.chop(1);
        entry.type = QString::fromUtf8(Unescape(fields[dash + 1]));
        if (dash + 2 < fields.size())
            entry.source = Unescape(fields[dash + 2]);
        table.append(entry);
    }
    return table;
}

QList<TMountEntry> ReadMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file of /proc: its size is not known ahead, so it is read to its end.
    return ParseMountTable(file.readAll());
}
