// DryRun: the plan as vantor-run prints it.
#include "DryRun.h"

#include <cstdio>

#include "RunnerOptions.h"
#include "ut_diskMarker.h"
#include "ut_preview.h"

using namespace Qt::StringLiterals;

namespace {
void Write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}
} // namespace

QStringList DryRunLines(const TPreviewResult &result)
{
    QStringList lines;
    lines.reserve(result.actions.size() + 1);
    for (const TPreviewAction &action : result.actions) {
        const char *kind = action.action == faCopyNew ? "new" : action.action == faReplace ? "replace" : "delete";
        lines << u"%1: %2"_s.arg(QLatin1StringView(kind), action.dest);
    }
    lines << u"Plan: %1 new, %2 replaced, %3 deleted, %4 bytes to copy"_s.arg(result.copyNew.count)
                 .arg(result.replace.count)
                 .arg(result.deletes.count)
                 .arg(result.BytesToCopy());
    return lines;
}

int DryRunEntry(const TRunSettings &settings, bool massDeletionAllowed, bool diskAccepted)
{
    // A disk that is not plugged in refuses the run before it looks at a file.
    const TDiskVerdict disks = CheckDisks(settings);
    if (!disks.AsRemembered() && !diskAccepted) {
        Write(stdout, DryRunLines(TPreviewResult{}).join(u'\n') + u'\n');
        std::fflush(stdout);
        Write(stderr, u"vantor-run: refused: %1\n"_s.arg(disks.Line()));
        std::fflush(stderr);
        return reRefused;
    }
    TPreview preview(settings);
    preview.Execute();
    const TPreviewResult &result = preview.Result();
    Write(stdout, DryRunLines(result).join(u'\n') + u'\n');
    std::fflush(stdout);
    // A mass deletion refuses the run as its guards do, unless --yes allows it.
    const QString refusal = !result.refusal.isEmpty() ? result.refusal
        : massDeletionAllowed ? QString() : result.massDeletion;
    if (refusal.isEmpty())
        return reDone;
    Write(stderr, u"vantor-run: refused: %1\n"_s.arg(refusal));
    std::fflush(stderr);
    return reRefused;
}
