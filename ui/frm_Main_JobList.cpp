// frm_Main_JobList: job list files (*.vnt) and the File commands.
#include "frm_Main.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "ut_Dialogs.h"
#include "ut_General.h"
#include "ut_WindowTexts.h"
#include "TEntryList.h"
#include "TEntryListModel.h"
#include "ut_classes.h"
#include "ut_jobList.h"

using namespace Qt::StringLiterals;

namespace {

const QString cFilter = u"Vantor Configuration Files (*.vnt)"_s;

} // namespace

// Empties the file name, the default destination and the entries, and sets FModified, so a cleared
// list counts as unsaved until LoadJobList or SaveJobList clears the flag; status panel 2 then
// shows the empty name.
void TformMain::ClearJobList()
{
    FJobListFile.clear();
    FModified = true;
    edDef->clear();
    FEntries->Clear();
    SetStatusPanel(2, FJobListFile);
}

void TformMain::LoadJobList(const QString &Path)
{
    // Asked before any dialog: with a run in progress, or an unsaved list whose question is
    // cancelled, nothing is opened and the current list stays.
    if (!ConfirmDiscard())
        return;
    QString path = Path;
    // An empty path comes from miOpenClick: the dialog starts in the current list's folder, and
    // cancelling it leaves the list untouched.
    if (path.isEmpty()) {
        path = Dialogs().OpenFileName(this, u"Open"_s, QFileInfo(FJobListFile).path(), cFilter);
        if (path.isEmpty())
            return;
    }
    ClearJobList();
    FJobListFile = path;

    const TJobList list = ReadJobList(path);
    edDef->setText(list.DefaultDestination);
    // Each stored entry becomes a row through AddEntryRow; its two triggers are set on the
    // returned object afterwards.
    for (const TJobListEntry &e : list.Entries) {
        TDataObject *entry =
            AddEntryRow(e.Src, e.Dest, e.FileExt, e.Active, e.Schedule, e.ScheduleTime, e.LastRun, e.ActionBefore,
                        e.ActionAfter, e.CopyType, {e.DeleteLimit, e.Versions, e.VersionsFolder, e.KeepDays});
        entry->SetTriggers(e.RunOnConnect, e.RunOnChange);
    }
    SetStatusPanel(2, FJobListFile);
    // Cleared last, so the rows just added do not count as changes.
    FModified = false;
}

void TformMain::SaveJobList(const QString &Path)
{
    QString path = Path;
    // Empty for Save As, or for Save of a list never given a name; a cancelled dialog returns with
    // nothing written and FModified still set, which miExitClick checks.
    if (path.isEmpty()) {
        path = Dialogs().SaveFileName(this, u"Save As"_s, QFileInfo(FJobListFile).path(), cFilter, u"VNT"_s);
        if (path.isEmpty())
            return;
    }
    // Taken before writing: if WriteJobList throws, the list already carries the new name but
    // stays modified.
    FJobListFile = path;

    TJobList list;
    list.DefaultDestination = edDef->text();
    list.Entries.reserve(size_t(FEntries->Count()));
    for (int row = 0; row < FEntries->Count(); ++row) {
        const TDataObject *entry = FEntries->Entry(row);
        TJobListEntry &e = list.Entries.emplace_back();
        // Active comes from the row's check box in the list, not from the entry object.
        e.Active = FEntries->IsChecked(row);
        e.Src = entry->FSource;
        e.Dest = entry->FDest;
        e.FileExt = entry->FFileMask;
        e.Schedule = entry->FSchedule;
        e.ScheduleTime = entry->FScheduleTime;
        e.LastRun = entry->FLastRun;
        e.NextRun = entry->FNextRun;
        e.ActionBefore = entry->FActionBefore;
        e.ActionAfter = entry->FActionAfter;
        e.CopyType = entry->FCopyType;
        e.DeleteLimit = entry->FDeleteLimit;
        e.Versions = entry->FVersions;
        e.VersionsFolder = entry->FVersionsFolder;
        e.KeepDays = entry->FKeepDays;
        e.RunOnConnect = entry->FRunOnConnect;
        e.RunOnChange = entry->FRunOnChange;
    }
    WriteJobList(path, list);
    SetStatusPanel(2, FJobListFile);
    // Reached only when WriteJobList returns; a write that throws leaves FModified set.
    FModified = false;
}

bool TformMain::ConfirmDiscard()
{
    // Checked before the modified flag: while a run is in progress nothing is replaced, saved or
    // not.
    if (RunningCount() > 0) {
        ShowError(this, WindowText::sActiveCopy);
        return false;
    }
    if (!FModified)
        return true;
    // Yes saves and goes on, No goes on without saving, and Cancel or closing the box keeps the
    // list.
    switch (AskYesNoCancel(this, WindowText::sSaveChanges)) {
    case QMessageBox::Yes:
        // The list may be replaced (or the window closed) even when this save
        // asks for a name and is cancelled; a save that fails throws and so
        // keeps the list.
        miSaveClick();
        return true;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TformMain::miNewClick()
{
    // Entries in a run must outlive their worker: New waits for no run, it refuses.
    if (RunningCount() > 0) {
        ShowError(this, WindowText::sActiveCopy);
        return;
    }
    ClearJobList();
}

void TformMain::miOpenClick()
{
    LoadJobList(QString());
}

void TformMain::miSaveClick()
{
    SaveJobList(FJobListFile);
}

void TformMain::miSaveAsClick()
{
    SaveJobList(QString());
}
