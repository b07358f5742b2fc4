// frm_Main_Preview: the Preview command (menu, toolbar, the list's context
// menu) and the list's context menu itself.
#include "frm_Main.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>

#include "frm_Preview.h"
#include "ut_Images.h"

using namespace Qt::StringLiterals;

// Makes one Preview action for the Tools menu, inserted before StopRunningNow1, and a second one
// for the toolbar, inserted before tbStop, both with the same icon; it also builds the list's
// context menu.
void TformMain::BuildPreviewCommands()
{
    const QIcon icon = QIcon::fromTheme(u"document-print-preview"_s, MainImage(imRun));
    miPreview = new QAction(icon, u"Pre&view Selected Entry"_s, this);
    miPreview->setObjectName(u"miPreview"_s);
    // Ctrl+P is Pause: Preview sits next to Run (Ctrl+R).
    miPreview->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    miTools->insertAction(StopRunningNow1, miPreview);

    const QString hint = u"Preview Selected Entry (CTRL+SHIFT+R)"_s;
    tbPreview = new QAction(icon, hint, this);
    tbPreview->setObjectName(u"tbPreview"_s);
    tbPreview->setToolTip(hint);
    tbPreview->setStatusTip(hint);
    tbMain->insertAction(tbStop, tbPreview);
    // The toolbar's button widget gets the action's object name and a fixed 27 by 29 size.
    if (QWidget *widget = tbMain->widgetForAction(tbPreview)) {
        widget->setObjectName(tbPreview->objectName());
        widget->setFixedSize(27, 29);
    }

    pmList = new QMenu(this);
    pmList->setObjectName(u"pmList"_s);
    pmList->addAction(miPreview);
    pmList->addAction(ExecuteSelectedEntryNow1);
    pmList->addAction(StopRunningNow1);
    pmList->addSeparator();
    pmList->addAction(miEditEntry);
    lvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in viewport coordinates, so it is mapped from the viewport to place the
    // menu.
    connect(lvMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmList->popup(lvMain->viewport()->mapToGlobal(at)); });

    for (QAction *action : {miPreview, tbPreview})
        connect(action, &QAction::triggered, this, [this] { Guarded([this] { PreviewClick(); }); });
}

void TformMain::PreviewClick()
{
    // With no selection the entry is null, and OpenPreview then opens no window.
    OpenPreview(SelectedEntry());
}

TformPreview *TformMain::OpenPreview(TDataObject *entry)
{
    if (!entry)
        return nullptr;
    // Each call makes a new window, even for an entry already previewed; Start begins the scan
    // once the window is shown.
    auto *window = new TformPreview(this, entry);
    window->show();
    window->Start();
    return window;
}
