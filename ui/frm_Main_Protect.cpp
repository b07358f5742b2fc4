// frm_Main_Protect: the window's side of run protection: the questions before a
// mass deletion and before writing to another disk, and the Undo Last Run command.
#include "frm_Main.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTreeView>

#include "TEntryList.h"
#include "ut_Dialogs.h"
#include "ut_WindowTexts.h"
#include "ut_classes.h"
#include "ut_copyThread.h"
#include "ut_diskMarker.h"
#include "ut_runPlan.h"
#include "ut_undo.h"

using namespace Qt::StringLiterals;

void TformMain::BuildProtectionCommands()
{
    miUndoLastRun = new QAction(WindowText::sUndoLastRun, this);
    miUndoLastRun->setObjectName(u"miUndoLastRun"_s);
    // No shortcut: putting a destination back is never to happen by a slip.
    // After the run commands, before the separator that ends them.
    const QList<QAction *> tools = miTools->actions();
    miTools->insertAction(tools.value(tools.indexOf(PauseRunning1) + 1), miUndoLastRun);
    // The list's context menu (made with the preview's commands) offers it too.
    pmList->addAction(miUndoLastRun);
    connect(miUndoLastRun, &QAction::triggered, this, [this] { Guarded([this] { miUndoLastRunClick(); }); });

    connect(lvMain->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TformMain::UpdateProtectionCommands);
    connect(lvMain->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TformMain::UpdateProtectionCommands);
    // Queued: the list tells of a run's start while it holds its lock.
    connect(FEntries, &TEntryList::runsChanged, this, &TformMain::UpdateProtectionCommands, Qt::QueuedConnection);
    UpdateProtectionCommands();

    // Runs started here ask before a mass deletion; the window may go before
    // the program does (tests make several), and then nobody is asked.
    TCopyThread::SetMassDeletionQuestion([window = QPointer<TformMain>(this)](const TMassDeletion &deletion) {
        return window && window->AskMassDeletion(deletion);
    });
    TCopyThread::SetDiskQuestion([window = QPointer<TformMain>(this)](const TDiskVerdict &verdict) {
        return window && window->AskAcceptDisk(verdict);
    });
}

void TformMain::UpdateProtectionCommands()
{
    const TDataObject *entry = SelectedEntry();
    miUndoLastRun->setEnabled(entry && !entry->Running());
}

bool TformMain::AskMassDeletion(const TMassDeletion &deletion)
{
    const QString text = WindowText::sMassDeletionQuestion.arg(QString::number(deletion.deletes),
                                                              QString::number(deletion.files), deletion.folder,
                                                              QString::number(deletion.limit));
    return Dialogs().Message(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool TformMain::AskAcceptDisk(const TDiskVerdict &verdict)
{
    const QString text = WindowText::sAcceptDiskQuestion.arg(verdict.folder, verdict.remembered, verdict.now);
    return Dialogs().Message(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void TformMain::miUndoLastRunClick()
{
    TDataObject *entry = SelectedEntry();
    if (!entry)
        return;
    // The shortcut may come before the command is disabled again.
    if (entry->Running()) {
        ShowError(this, WindowText::sUndoWhileRunning);
        return;
    }
    QString said;
    const TUndoResult result = UndoLastRun(TRunSettings::Of(*entry), [this, &said](const QString &line) {
        said = line;
        AddLog(line);
    });
    entry->RefreshRow();
    // Nothing undone: say so where the user looks, not only in the log.
    if (result.state == TUndoResult::usNoVersions || result.state == TUndoResult::usNothing)
        Dialogs().Message(this, QMessageBox::Information, said, QMessageBox::Ok);
}
