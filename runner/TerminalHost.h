// TerminalHost: what the engine needs of its owner, for a run without a window.
// The log goes to standard output, one line at a time as it happens; there is
// no status bar, tray or job list to mark as changed.
#pragma once

#include "TEntryList.h"
#include "VantorHost.h"

class TTerminalHost : public TVantorHost {
public:
    // `outFd`: where the log lines go (standard output).
    explicit TTerminalHost(int outFd = 1);
    ~TTerminalHost() override;

    // "<short date> <long time> <text>", as the window's log shows it, written
    // and flushed at once. A failed write (a closed pipe) is ignored: the run
    // goes on and ends as it would.
    void AddLog(const QString &text) override;
    bool Modified() const override { return FModified; }
    void SetModified(bool modified) override { FModified = modified; }
    bool SchedulesDisabled() const override { return true; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return FList; }

private:
    int FOutFd;
    bool FModified = false;
    TEntryList FList;
};
