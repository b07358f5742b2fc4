// TerminalHost: what the engine needs of its owner, for a run without a window.
// The log goes to standard output; there is no status bar, tray or job list to
// mark as changed.
#pragma once

#include "TEntryList.h"
#include "VantorHost.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TTerminalHost : public TVantorHost {
public:
    // `outFd`: where the log lines go (standard output).
    explicit TTerminalHost(int outFd = 1);
    ~TTerminalHost() override;

    // "<short date> <long time> <text>", as the window's log shows it. Lines are
    // gathered and written whole, a batch at a time: at the latest kFlushDelayMs
    // after the first of a batch, or at once when a batch fills kFlushBytes.
    // Every handled file logs a line, and a write() for each of them cost a run
    // with nothing to do a good part of its time. A failed write (a closed pipe)
    // is ignored: the run goes on and ends as it would.
    void AddLog(const QString &text) override;
    void AddFileLog(const TFileLine &line) override;
    // Writes out what is gathered; returns once it is written. Called before
    // anything else goes to the terminal (an error on standard error) and at
    // the end of each run.
    void Flush();

    bool Modified() const override { return FModified; }
    void SetModified(bool modified) override { FModified = modified; }
    bool SchedulesDisabled() const override { return true; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return FList; }

    static constexpr int kFlushDelayMs = 50;
    static constexpr qsizetype kFlushBytes = 64 * 1024;

private:
    // Starts a line in FPending: the stamp and a space; true when it is the
    // batch's first. Under FMutex.
    bool BeginLine();
    // Ends the line; writes the batch out when it is full.
    void EndLine(std::unique_lock<std::mutex> &lock, bool first);
    void FlushLoop();
    void WriteOut(std::unique_lock<std::mutex> &lock);

    int FOutFd;
    bool FModified = false;
    TEntryList FList;

    std::mutex FMutex;             // guards the members below
    std::condition_variable FWake;
    QByteArray FPending;           // whole lines not yet written
    QByteArray FWriting;           // the batch being written (its buffer reused)
    bool FWriteUnderWay = false;   // one writer at a time keeps the lines' order
    bool FQuit = false;
    std::int64_t FStampSecond = -1;
    QByteArray FStamp;             // "<short date> <long time>" of FStampSecond
    QStringEncoder FUtf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::thread FFlusher;
    // Where "%1" and "%2" lie in the last file line's pattern (UI thread only).
    const QChar *FSplitOf = nullptr;
    qsizetype FSplitSize = 0;
    qsizetype FAt1 = -1;
    qsizetype FAt2 = -1;
};
