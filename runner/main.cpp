// vantor-run: runs the entries of a job list without a window.
#include "VantorVersion.h"
#include <QCoreApplication>
#include <cstdio>

#include "JobRunner.h"
#include "RunnerOptions.h"

using namespace Qt::StringLiterals;

namespace {
void Print(FILE *stream, const QString &text)
{
    // Converts to the locale's encoding and flushes at once, so the text is out before anything
    // written later.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vantor-run"_s);
    // mid(1) drops the program name.
    const TRunnerOptions options = ParseRunnerOptions(QCoreApplication::arguments().mid(1));
    if (options.Help) {
        Print(stdout, RunnerUsage());
        return reDone;
    }
    if (options.Version) {
        // The product's version, from the build.
        Print(stdout, u"vantor-run %1\n"_s.arg(QStringLiteral(VANTOR_VERSION_STRING)));
        return reDone;
    }
    // Reached only without --help or --version, since the parser leaves Error empty for those.
    if (!options.Error.isEmpty()) {
        Print(stderr, u"vantor-run: %1\n"_s.arg(options.Error) + RunnerUsageLines()
                          + u"Try 'vantor-run --help' for more.\n"_s);
        return reUsage;
    }
    TJobRunner runner;
    // Run reads the list and runs the entries, and its result is the process's exit status.
    return runner.Run(options);
}
