// FakeHost: a host for engine tests that keeps the log lines and the entry
// list and ignores everything a window would show.
#pragma once

#include <QStringList>
#include "TEntryList.h"
#include "VantorHost.h"

class FakeHost : public TVantorHost {
public:
    void AddLog(const QString &text) override { log << text; }
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    QStringList log;
    TEntryList list;
};
