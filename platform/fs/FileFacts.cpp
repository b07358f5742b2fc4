// FileFacts: identity of a file by its path.
#include "FileFacts.h"
#include "PosixDetail.h"

std::optional<TFileId> FileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(NativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}
