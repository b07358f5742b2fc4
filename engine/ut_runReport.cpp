// ut_runReport: the file line put together, and the report that acts at once.
#include "ut_runReport.h"

#include "VantorHost.h"
#include "ut_classes.h"

#include <algorithm>

namespace {
// `pattern` with "%1" and "%2" filled as pattern.arg(first, second) fills
// them, each argument given as a folder and a name, built in one allocation:
// every handled file logs such a line.
QString FormatPair(const QString &pattern, QStringView folder1, QStringView name1,
                   QStringView folder2, QStringView name2)
{
    const qsizetype at1 = pattern.indexOf(u"%1");
    const qsizetype at2 = pattern.indexOf(u"%2");
    if (at1 < 0 || at2 < at1 + 2 || pattern.count(u'%') != 2) {
        return pattern.arg(folder1.toString().append(name1), folder2.toString().append(name2));
    }
    const QStringView text(pattern);
    QString line(pattern.size() - 4 + folder1.size() + name1.size() + folder2.size()
                     + name2.size(),
                 Qt::Uninitialized);
    QChar *at = line.data();
    for (const QStringView part : {text.left(at1), folder1, name1, text.mid(at1 + 2, at2 - at1 - 2),
                                   folder2, name2, text.mid(at2 + 2)})
        at = std::copy(part.begin(), part.end(), at);
    return line;
}

} // namespace

QString TFileLine::Text() const
{
    return pattern ? FormatPair(*pattern, first, name, second, name) : text;
}

void TVantorHost::AddFileLog(const TFileLine &line)
{
    AddLog(line.Text());
}

void TDirectReport::SetStatus(const QString &text)
{
    FEntry->SetStatus(text);
}

void TDirectReport::ShowProgress(qint32 count, const TFileLine &line)
{
    FEntry->SetProcessed(count);
    if (!line.IsEmpty() && FHost)
        FHost->AddFileLog(line);
}

void TDirectReport::AddLog(const QString &text)
{
    if (FHost)
        FHost->AddLog(text);
}

void TDirectReport::RunProgress(const TRunProgress &progress)
{
    if (FHost && FEntry)
        FHost->EntryRunProgress(*FEntry, progress);
}
