// FakeHost: a host for engine tests that keeps the log lines and the entry
// list and ignores everything a window would show.
#pragma once

#include <QStringList>
#include "TEntryList.h"
#include "VantorHost.h"
#include "ut_classes.h"

class FakeHost : public TVantorHost {
public:
    void AddLog(const QString &text) override { log << text; }
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool SchedulesDisabled() const override { return false; }
    void SetStatusPanel(int, const QString &) override {}
    void SetTrayImageList(TTrayImageList) override {}
    TEntryList &EntryList() override { return list; }
    // A new entry of the list copying `source` into `dest` (both ending in a
    // separator) for the files `mask` matches.
    TDataObject *AddEntry(const QString &source, const QString &dest, const QString &mask, TCopyType type)
    {
        TDataObject *entry = list.AddRow();
        entry->FSource = source;
        entry->FDest = dest;
        entry->FFileMask = mask;
        entry->FCopyType = type;
        return entry;
    }
    QStringList log;
    TEntryList list;
};
