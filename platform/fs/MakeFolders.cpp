// MakeFolders: creating a folder with its missing parents.
#include "MakeFolders.h"
#include "PosixDetail.h"

#include <cerrno>

bool ForceFolders(const QString &path)
{
    if (path.isEmpty())
        return false;
    QByteArray native = NativePath(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    // Makes each missing step from the top down.
    for (qsizetype at = native.startsWith('/') ? 1 : 0; at <= native.size(); ++at) {
        if (at < native.size() && native[at] != '/')
            continue;
        const QByteArray step = native.left(at);
        if (!step.isEmpty() && ::mkdir(step.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
