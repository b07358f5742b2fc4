// frm_Main_Status: the main window's status bar panels, the runs' progress,
// the tray icon's animation and hint, and the status refresh.
#include "frm_Main.h"

#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "LocaleFormats.h"
#include "TEntryList.h"
#include "ut_General.h"
#include "ut_WindowTexts.h"

void TformMain::SetStatusPanel(int panel, const QString &text)
{
    if (panel >= 0 && panel < 3)
        sbPanel[panel]->setText(text);
}

void TformMain::SetTrayImageList(TTrayImageList list)
{
    if (list == FTrayList)
        return;
    FTrayList = list;
    FTrayFrame = 0;
    trayIcon->setIcon(FTrayImages[FTrayList].constFirst());
}

void TformMain::TrayTick()
{
    const QList<QIcon> &images = FTrayImages[FTrayList];
    if (images.size() < 2)
        return;
    FTrayFrame = (FTrayFrame + 1) % static_cast<int>(images.size());
    trayIcon->setIcon(images.at(FTrayFrame));
}

QString TformMain::TrayHint() const
{
    return FTrayHint;
}

void TformMain::BuildProgressPanel()
{
    sbProgress = new QLabel;
    sbProgress->setObjectName(QStringLiteral("sbProgress"));
    sbProgress->setFrameShape(QFrame::StyledPanel);
    sbProgress->setFrameShadow(QFrame::Sunken);
    sbProgress->hide();
    sb->addPermanentWidget(sbProgress);
}

void TformMain::EntryRunProgress(const TDataObject &entry, const TRunProgress &progress)
{
    FProgress.Update(&entry, progress);
    ShowRunProgressText();
}

void TformMain::ShowRunProgressText()
{
    const QString text = FProgress.StatusText();
    sbProgress->setText(text);
    sbProgress->setVisible(!text.isEmpty());
    // While runs copy the tray tells how far they are; afterwards it shows
    // its own hint again.
    trayIcon->setToolTip(text.isEmpty() ? FTrayHint : FProgress.TrayText());
}

void TformMain::RefreshStatus()
{
    TTrayImageList list = tiPassive;
    QString hint;
    if (RunningCount() > 0) {
        list = tiActive;
    } else if (FSchedulesDisabled.load()) {
        list = tiDisabled;
        hint = WindowText::sVantorDisabled;
    } else {
        hint = WindowText::sVantor;
    }
    if (!hint.isNull()) {
        // The tray shows at most 127 characters of its hint.
        FTrayHint = hint.left(127);
        if (FProgress.IsEmpty())
            trayIcon->setToolTip(FTrayHint);
    }
    SetTrayImageList(list);
    SetStatusPanel(0, FormatLongTime(CurrentDateTime().time()));
    SetStatusPanel(1, EngineText::sRunningOfRows.arg(RunningCount()).arg(FEntries->Count()));
}
