// LetterCase: probing a folder for how it compares names.
#include "LetterCase.h"
#include "FolderHandle.h"
#include "PosixDetail.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

using namespace FsDetail;

namespace {
// Removes the probe file when the probe ends, however it ends.
class TProbeRemover {
public:
    TProbeRemover(int dirFd, const QByteArray &name) : FDirFd(dirFd), FName(name) {}
    ~TProbeRemover() { ::unlinkat(FDirFd, FName.constData(), 0); }
    TProbeRemover(const TProbeRemover &) = delete;
    TProbeRemover &operator=(const TProbeRemover &) = delete;
private:
    int FDirFd;
    QByteArray FName;
};

bool WriteAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

TLetterCase ProbeLetterCase(const TFolderHandle &folder, int *error)
{
    const auto fail = [error](int why) {
        if (error)
            *error = why;
        return lcUnknown;
    };
    if (!folder.IsOpen())
        return fail(folder.Error() ? folder.Error() : ENOENT);
    const int dirFd = folder.Descriptor();
    QRandomGenerator *random = QRandomGenerator::global();
    // Lower-case letters and digits only, so that the upper-case form differs.
    QByteArray name;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        name = ".vantor-case-" + QByteArray::number(random->generate64(), 36) + "-probe";
        fd = ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    const TProbeRemover remover(dirFd, name);
    const QByteArray token = QByteArray::number(random->generate64(), 16);
    {
        FdCloser out(fd);
        if (!WriteAll(out.Get(), token))
            return fail(errno ? errno : EIO);
        if (::close(out.Release()) != 0)
            return fail(errno);
    }
    // A name that differs only in case either finds our probe (folded) or
    // nothing (distinct); the token tells our probe from any other file.
    const QByteArray other = name.toUpper();
    FdCloser in(::openat(dirFd, other.constData(), kReadOpenFlags));
    if (in.Get() < 0) {
        if (errno == ENOENT)
            return lcDistinct;
        return fail(errno);
    }
    char read[64];
    const ssize_t n = ::pread(in.Get(), read, sizeof read, 0);
    if (n < 0)
        return fail(errno);
    const bool same = n == token.size() && std::memcmp(read, token.constData(), size_t(n)) == 0;
    return same ? lcFolded : lcDistinct;
}
