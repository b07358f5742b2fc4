// ShellOpen: detached start of programs, xdg-open for everything else.
#include "ShellOpen.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {
std::mutex handlerMutex;
ShellOpenHandler handlerOverride;

bool isProgramFile(const QFileInfo &info)
{
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The execute bit alone says little: some file systems set it on every
    // file, and a document so marked must still open with its application.
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return IsProgramHead(file.read(4));
}

bool startDetached(const QString &program, const QStringList &arguments, QString *why)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return true;
    if (why)
        *why = process.errorString();
    return false;
}

bool openReally(const QString &target, const QString &parameters, QString *why)
{
    // A target without a scheme (or a file: address) is a path on this
    // machine: one that is not there cannot be opened by anything. Other
    // addresses are the handler's to judge.
    const QUrl url(target);
    const bool local = url.scheme().isEmpty() || url.isLocalFile();
    const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : target);
    if (local && !info.exists()) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    if (isProgramFile(info))
        return startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters), why);
    // Documents, folders and addresses: the desktop's default handler. The
    // parameters have no meaning for a document, as with a shell open.
    return startDetached(QStringLiteral("xdg-open"), {target}, why);
}
} // namespace

bool IsProgramHead(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("\x7f" "ELF", 4)) || head.startsWith(QByteArrayView("#!", 2));
}

bool OpenWithShell(const QString &target, const QString &parameters, QString *why)
{
    if (target.isEmpty())
        return true;
    ShellOpenHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = handlerOverride;
    }
    if (!handler)
        return openReally(target, parameters, why);
    handler(target, parameters);
    return true;
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(handler, handlerOverride);
    return handler;
}
