// LanguageFile: the language file format.
#include "LanguageFile.h"

#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// The message is converted with toStdString, which yields UTF-8, so Message() can decode what()
// back into the same text.
ELanguageError::ELanguageError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace LanguageFile {

QStringList SplitLines(const QByteArray &data)
{
    // A NUL ends the text: everything from the first zero byte on is ignored, so "a\nb\0c" gives
    // the lines "a" and "b".
    QByteArray text = data;
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // QString::fromUtf8 drops a byte-order mark at the start of what it
    // decodes, but a mark in front of "menuname:" is part of the first line and
    // keeps the file out of the Language menu: it stays in the text.
    const auto decode = [&text](qsizetype from, qsizetype length) {
        QString line = QString::fromUtf8(text.constData() + from, length);
        if (from == 0 && text.startsWith("\xEF\xBB\xBF") && !line.startsWith(QChar::ByteOrderMark))
            line.prepend(QChar::ByteOrderMark);
        return line;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines << decode(start, i - start);
        // CR followed by LF counts as one line end, while two CRs end two lines: "a\r\rb" gives
        // "a", "" and "b".
        if (c == '\r' && i + 1 < size && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // A text ending in a line end adds no empty last line: "a\n" gives just "a".
    if (start < size)
        lines << decode(start, size - start);
    return lines;
}

namespace {

[[noreturn]] void CannotOpen(const QString &path, const QString &reason)
{
    throw ELanguageError(u"Cannot open file \"%1\". %2"_s.arg(path, reason));
}

// A negative `limit` reads the whole file; any other reads at most that many bytes from the start.
QByteArray ReadAll(const QString &path, qint64 limit = -1)
{
    // QFile opens a folder without complaint; it is no text file.
    if (QFileInfo(path).isDir())
        CannotOpen(path, u"Is a directory"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        CannotOpen(path, file.errorString());
    QByteArray data = limit < 0 ? file.readAll() : file.read(limit);
    if (file.error() != QFileDevice::NoError)
        CannotOpen(path, file.errorString());
    return data;
}

} // namespace

QStringList ReadLines(const QString &path)
{
    return SplitLines(ReadAll(path));
}

QString ReadFirstLine(const QString &path)
{
    // A first line is short; reading in pieces spares reading a large file whole.
    QByteArray data;
    // Each pass reopens the file and reads again from its start with four times the limit (4096,
    // 16384, 65536, ...). It stops once the read came up short, so the whole file is in, or once a
    // CR, LF or NUL shows that the first line has ended.
    for (qint64 limit = 4096;; limit *= 4) {
        data = ReadAll(path, limit);
        if (data.size() < limit || data.indexOf('\r') >= 0 || data.indexOf('\n') >= 0 || data.indexOf('\0') >= 0)
            break;
    }
    const QStringList lines = SplitLines(data);
    return lines.isEmpty() ? QString() : lines.constFirst();
}

void WriteLines(const QString &path, const QStringList &lines)
{
    QByteArray data;
    for (const QString &line : lines) {
        QString text = line;
        // Every kind of break inside a line is first made LF and then CR LF, so "a\rb" is written
        // as "a\r\nb\r\n" and a CR LF already in the text is not doubled.
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
        data += text.toUtf8();
        data += "\r\n";
    }
    QString why;
    if (!SaveWholeFile(path, data, &why))
        throw ELanguageError(u"Cannot create file \"%1\". %2"_s.arg(path, why));
}

QString MenuName(const QString &firstLine)
{
    if (!firstLine.startsWith(kMenuNamePrefix, Qt::CaseSensitive))
        return QString();
    QString name = firstLine.mid(kMenuNamePrefix.size());
    // The text after the prefix is made non-null even when empty, so a first line of just
    // "menuname:" still returns a non-null name.
    if (name.isNull())
        name = u""_s;
    return name;
}

QString HelpFile(const QString &secondLine)
{
    if (!secondLine.startsWith(kHelpFilePrefix, Qt::CaseSensitive))
        return QString();
    return secondLine.mid(kHelpFilePrefix.size());
}

QString Lookup(const QStringList &lines, const QString &key, const QString &fallback)
{
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        // Only the first '=' splits a line, and the key part is compared untrimmed: "Key =x" does
        // not match "Key", while "KEY=x" does.
        if (equals < 0 || QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString text = line.mid(equals + 1);
        // A matching line with nothing after its '=' gives `fallback` and ends the search; later
        // lines with the same key are never read.
        return text.isEmpty() ? fallback : text;
    }
    return fallback;
}

QString IconPath(const QString &languageFile)
{
    // The path is cut by four characters however it ends: "English.bab" gives "English.ico", and a
    // path shorter than four characters gives just ".ico".
    return languageFile.left(qMax<qsizetype>(0, languageFile.size() - 4)) + u".ico"_s;
}

} // namespace LanguageFile
