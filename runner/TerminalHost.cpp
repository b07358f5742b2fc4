// TerminalHost: the log of a run without a window, on standard output.
#include "TerminalHost.h"

#include "ut_General.h"
#include "ut_runReport.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <unistd.h>

using namespace Qt::StringLiterals;

TTerminalHost::TTerminalHost(int outFd)
    : FOutFd(outFd)
{
    FList.SetHost(this);
    // Both buffers keep their room: they trade places at every write.
    FPending.reserve(kFlushBytes + 4096);
    FWriting.reserve(kFlushBytes + 4096);
    FFlusher = std::thread([this] { FlushLoop(); });
}

TTerminalHost::~TTerminalHost()
{
    // The workers report to this host: none may outlive it.
    FList.StopAllRuns();
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    FFlusher.join();
    Flush();
}

bool TTerminalHost::BeginLine()
{
    const bool first = FPending.isEmpty();
    // The stamp changes once a second: it is formatted and converted then only.
    const std::int64_t second = std::time(nullptr);
    if (second != FStampSecond) {
        FStampSecond = second;
        FStamp = LogTimeStamp().toUtf8();
    }
    FPending.append(FStamp).append(' ');
    return first;
}

void TTerminalHost::EndLine(std::unique_lock<std::mutex> &lock, bool first)
{
    FPending.append('\n');
    if (FPending.size() >= kFlushBytes) {
        WriteOut(lock);
    } else if (first) {
        FWake.notify_all();   // the flusher's delay starts with a batch's first line
    }
}

void TTerminalHost::AddLog(const QString &text)
{
    std::unique_lock lock(FMutex);
    const bool first = BeginLine();
    FPending.append(text.toUtf8());
    EndLine(lock, first);
}

void TTerminalHost::AddFileLog(const TFileLine &line)
{
    if (line.IsEmpty())
        return;
    if (!line.pattern) {
        AddLog(line.text);
        return;
    }
    // The pattern's parts and the names go into the batch as UTF-8 at once,
    // with no line put together in between.
    const QString &pattern = *line.pattern;
    // A run uses a few patterns, each for many lines: the last one's split is kept.
    if (pattern.constData() != FSplitOf || pattern.size() != FSplitSize) {
        FSplitOf = pattern.constData();
        FSplitSize = pattern.size();
        FAt1 = pattern.indexOf(u"%1");
        FAt2 = pattern.indexOf(u"%2");
        if (FAt1 < 0 || FAt2 < FAt1 + 2 || pattern.count(u'%') != 2)
            FAt1 = -1;
    }
    const qsizetype at1 = FAt1;
    const qsizetype at2 = FAt2;
    if (at1 < 0) {
        AddLog(line.Text());
        return;
    }
    const QStringView text(pattern);
    const QStringView parts[] = {text.left(at1), line.first, line.name, text.mid(at1 + 2, at2 - at1 - 2),
                                 line.second, line.name, text.mid(at2 + 2)};
    qsizetype length = 0;
    for (const QStringView part : parts)
        length += part.size();
    std::unique_lock lock(FMutex);
    const bool first = BeginLine();
    const qsizetype start = FPending.size();
    FPending.resize(start + FUtf8.requiredSpace(length));
    char *out = FPending.data() + start;
    for (const QStringView part : parts)
        out = FUtf8.appendToBuffer(out, part);
    FPending.resize(out - FPending.constData());
    EndLine(lock, first);
}

void TTerminalHost::Flush()
{
    std::unique_lock lock(FMutex);
    WriteOut(lock);
}

void TTerminalHost::WriteOut(std::unique_lock<std::mutex> &lock)
{
    // Another writer first: its batch holds earlier lines.
    FWake.wait(lock, [this] { return !FWriteUnderWay; });
    if (FPending.isEmpty())
        return;
    FWriteUnderWay = true;
    FWriting.resize(0);
    FWriting.swap(FPending);
    lock.unlock();
    const char *at = FWriting.constData();
    qsizetype left = FWriting.size();
    while (left > 0) {
        const ssize_t written = ::write(FOutFd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        at += written;
        left -= written;
    }
    lock.lock();
    FWriteUnderWay = false;
    FWake.notify_all();
}

void TTerminalHost::FlushLoop()
{
    std::unique_lock lock(FMutex);
    while (!FQuit) {
        FWake.wait(lock, [this] { return FQuit || !FPending.isEmpty(); });
        if (FQuit)
            break;
        // Lines that come meanwhile join the batch; a full batch is written by
        // whoever filled it.
        FWake.wait_for(lock, std::chrono::milliseconds(kFlushDelayMs), [this] { return FQuit; });
        WriteOut(lock);
    }
}
