// TerminalHost: the log of a run without a window, on standard output.
#include "TerminalHost.h"

#include "ut_General.h"

#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

TTerminalHost::TTerminalHost(int outFd)
    : FOutFd(outFd)
{
    FList.SetHost(this);
}

TTerminalHost::~TTerminalHost()
{
    // The workers report to this host: none may outlive it.
    FList.StopAllRuns();
}

void TTerminalHost::AddLog(const QString &text)
{
    // One write per line, unbuffered: a reader of a pipe or the journal sees
    // each line whole and at once.
    // Every handled file logs a line: the stamp (the same for a second) is
    // converted once, and the line is put together in one reused buffer.
    thread_local QString stamp;
    thread_local QByteArray stampUtf8;
    thread_local QByteArray line;
    if (const QString now = LogTimeStamp(); now != stamp) {
        stamp = now;
        stampUtf8 = now.toUtf8();
    }
    line.resize(0);   // keeps the buffer (clear would free it)
    line.append(stampUtf8).append(' ').append(text.toUtf8()).append('\n');
    const char *at = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(FOutFd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        at += written;
        left -= written;
    }
}
