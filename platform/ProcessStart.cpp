// ProcessStart: open-file limit and Qt's translations at program start.
#include "ProcessStart.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <limits>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// The kernel refuses a limit above fs.nr_open, and an unlimited hard limit
// cannot be the soft limit of open files.
rlim_t KernelOpenFileCeiling()
{
    // Read once per call; a missing, unreadable or zero value falls back to 1048576.
    QFile file(u"/proc/sys/fs/nr_open"_s);
    bool ok = false;
    qulonglong value = 0;
    if (file.open(QIODevice::ReadOnly))
        value = file.readAll().trimmed().toULongLong(&ok);
    return ok && value > 0 ? static_cast<rlim_t>(value) : static_cast<rlim_t>(1048576);
}

} // namespace

quint64 RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    rlim_t target = limit.rlim_max;
    if (target == RLIM_INFINITY)
        target = KernelOpenFileCeiling();
    // The limit is only raised: an unlimited soft limit, or one already at the target, is left as
    // it is.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        rlimit raised = limit;
        raised.rlim_cur = target;
        // On failure `limit` keeps the values read, so the return reports the limit really in
        // force.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An unlimited soft limit is reported as the largest quint64.
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<quint64>::max()
                                           : static_cast<quint64>(limit.rlim_cur);
}

bool InstallQtTranslations(const QLocale &locale)
{
    if (!QCoreApplication::instance())
        return false;
    // Parented to the application so it lives as long as the application; when loading fails it is
    // deleted here, since it was never installed.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void PrepareProcess()
{
    // Both results are ignored: a limit that stays low or missing translations leave the process
    // running as before.
    RaiseOpenFileLimit();
    InstallQtTranslations();
}
