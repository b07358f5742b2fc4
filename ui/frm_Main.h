// frm_Main: the main window: the entry list, the log, menus, toolbar, status
// bar and tray icon, the job list file commands and the run commands.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <atomic>
#include <functional>

#include "VantorHost.h"
#include "ut_EntryProtection.h"
#include "ut_HelpViewer.h"
#include "ut_RunProgress.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;
class QModelIndex;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeView;
class TDataObject;
class TEntryList;
class TEntryListModel;
class TLogView;
class TMainThread;
class MLanguage;
struct TMassDeletion;
struct TDiskVerdict;

class TformPreview;

class TformMain : public QMainWindow, public TVantorHost
{
    Q_OBJECT

public:
    explicit TformMain(QWidget *parent = nullptr);
    ~TformMain() override;

    // --- entry list -------------------------------------------------------
    // Appends a row with a new entry made from these values (folders get their
    // trailing separator, the next run is computed) and sets FModified.
    // Returns the new entry, owned by the list.
    TDataObject *AddEntryRow(const QString &Src, const QString &Dest, const QString &FileMask, bool Active,
                             int Schedule, double ScheduleTime, double LastRun, const QString &ActionBefore,
                             const QString &ActionAfter, quint8 CopyType,
                             const TEntryProtection &Protection = {});
    // Removes the row of `entry` (nothing when null) and sets FModified. An
    // entry whose run is in progress is stopped first and freed only once its
    // worker has ended.
    void DeleteEntry(TDataObject *entry);
    // Rows selected in lvMain, in list order.
    QList<TDataObject *> SelectedEntries() const;
    // The entry of the current (focused) selected row, or null.
    TDataObject *SelectedEntry() const;
    int EntryCount() const;
    TDataObject *EntryAt(int row) const;

    // Appends "<short date> <long time> <Text>" to the log. UI thread only.
    void AddLog(const QString &Text) override;

    // Entry editor and standard folders (filled in with the entry editor).
    void AddEntry();
    void EditEntry();
    void ImportShellFolders();

    // --- job list file ----------------------------------------------------
    void ClearJobList();
    // Both throw EProfileWriteError ("Unable to write to %s") when the file cannot be written.
    void LoadJobList(const QString &Path);
    void SaveJobList(const QString &Path);
    // Asked before the job list is replaced and before the window closes:
    // false while a run is in progress ("Active copy. Can not close.") or when
    // "Save Changes?" is answered Cancel; Yes saves first. Throws
    // EProfileWriteError when that save fails (the list is then kept).
    bool ConfirmDiscard();

    // --- run control and status -------------------------------------------
    // Throws std::runtime_error when no thread can be had for the run.
    void RunEntry(TDataObject *entry);
    void StopEntry(TDataObject *entry);
    void PauseEntry(TDataObject *entry);
    void RefreshStatus();

    // The tray image list in use and the image shown of it.
    TTrayImageList TrayList() const { return FTrayList; }
    int TrayFrame() const { return FTrayFrame; }
    // The hint the status refresh set; while runs copy the tray shows their progress instead.
    QString TrayHint() const;

    // --- TVantorHost --------------------------------------------------------
    bool Modified() const override { return FModified; }
    void SetModified(bool modified) override { FModified = modified; }
    bool SchedulesDisabled() const override { return FSchedulesDisabled.load(); }
    void SetStatusPanel(int panel, const QString &text) override;
    void SetTrayImageList(TTrayImageList list) override;
    TEntryList &EntryList() override { return *FEntries; }
    // A tray message when the window is hidden in the tray (nothing otherwise).
    void RunProblem(const QString &text) override;
    // What the entries report goes to their rows in lvMain.
    void EntryStatusChanged(const TDataObject &entry, const QString &status) override;
    void EntryProcessedChanged(const TDataObject &entry, int count) override;
    void EntryRefreshed(const TDataObject &entry, const TEntryFacts &facts) override;
    void EntryRunningChanged(const TDataObject &entry, bool running) override;
    // A run's progress: files and bytes copied of its totals.
    void EntryRunProgress(const TDataObject &entry, const TRunProgress &progress) override;

    // --- settings and start-up ----------------------------------------------
    // Reads the placement, the last job list, the language and the two start
    // options from the user's settings; what is missing keeps its default.
    void LoadSettings();
    // Writes all of them at once; what cannot be written is skipped silently.
    void SaveSettings();
    // The steps of the first showing (reopening the last job list), run once:
    // from the first show, or at start when the window starts hidden in the tray.
    void FormShow();
    // Whether the program is to start without its window: "Start Minimized"
    // is set and settings were stored before (a first start always shows the
    // window, so a new user sees the program).
    bool StartsMinimized() const { return FStartMinimized && FHadSettings; }

    // The help file in use; a language may bring its own. InitialHelpFile is
    // the program's own, "help/Vantor.html" in the program folder.
    QString HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString &fileName);
    static QString InitialHelpFile();
    // Opens the help viewer at the topic of a help context (0: the start).
    // Returns true: the request is always handled here.
    bool HelpHandler(int context);

    bool FStartDisabled = true;
    bool FStartMinimized = true;
    // The language file stored at the last save, read at start.
    QString FLanguageFile;
    // The language file applied last in this run, stored at the next save
    // (set by the Language menu); empty until a language was applied.
    QString FAppliedLanguageFile;
    QString FHelpFile;

    // --- state ------------------------------------------------------------
    TEntryList *FEntries = nullptr;   // the entries (the engine's list)
    TEntryListModel *FRows = nullptr; // the rows lvMain shows of them
    TMainThread *FScheduler = nullptr;
    QString FJobListFile;
    bool FModified = false;
    std::atomic<bool> FSchedulesDisabled{false};

    // --- controls (objectName = member name) ------------------------------
    QMenuBar *menuMain = nullptr;
    QMenu *miFile = nullptr, *miView = nullptr, *miTools = nullptr, *miHelp = nullptr, *miLanguages = nullptr;
    QAction *miNew = nullptr, *miOpen = nullptr, *miSave = nullptr, *miSaveAs = nullptr, *miExit = nullptr;
    QAction *Hide1 = nullptr;
    QAction *miAddEntry = nullptr, *miDeleteEntries = nullptr, *miEditEntry = nullptr, *miGetWindowsFolders = nullptr;
    QAction *ExecuteSelectedEntryNow1 = nullptr, *StopRunningNow1 = nullptr, *PauseRunning1 = nullptr;
    QAction *ExportCurrentLanguage1 = nullptr, *LoadOriginalLanguage1 = nullptr, *Options1 = nullptr;
    QAction *miIndex = nullptr, *Update1 = nullptr, *miAbout = nullptr;
    QAction *miPreview = nullptr;

    QToolBar *tbMain = nullptr;
    QAction *tbOpen = nullptr, *tbSave = nullptr, *tbStart = nullptr, *tbStop = nullptr, *tbPause = nullptr;
    QAction *tbAdd = nullptr, *tbDelete = nullptr, *tbEdit = nullptr, *tbWindowsFolders = nullptr;
    QAction *ToolButton3 = nullptr, *tbHelp = nullptr;
    QAction *tbPreview = nullptr;
    QLineEdit *edDef = nullptr;
    QCheckBox *cbSuspend = nullptr;

    QTreeView *lvMain = nullptr;
    QSplitter *splitter = nullptr;
    TLogView *memo = nullptr;
    QStatusBar *sb = nullptr;
    QLabel *sbPanel[3] = {nullptr, nullptr, nullptr};
    QLabel *sbProgress = nullptr;   // what the runs in progress have copied, and the time left
    QMenu *pmList = nullptr;   // lvMain's context menu

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *pmTray = nullptr;
    QAction *miShow = nullptr, *miTrayExit = nullptr;

    // --- handlers ---------------------------------------------------------
    void miNewClick();
    void miOpenClick();
    void miSaveClick();
    void miSaveAsClick();
    void miExitClick();
    void Hide1Click();
    void miShowClick();
    void tbAddClick();
    void DeleteSelectedClick();
    void lvMainDblClick();
    void miGetWindowsFoldersClick();
    void tbStartClick();
    void tbStopClick();
    void tbPauseClick();
    void cbSuspendClick();
    void ToolButton3Click();
    void miIndexClick();
    void Update1Click();
    void tbAboutClick();
    void Options1Click();

    // --- preview (frm_Main_Preview.cpp) ---------------------------------------
    void PreviewClick();
    // Opens the preview window of `entry` (nothing when null) and starts its
    // preview; the window frees itself when closed.
    TformPreview *OpenPreview(TDataObject *entry);

    // --- language (frm_Main_Language.cpp) ------------------------------------
    // The translation engine (objectName "MLanguage"); it walks this window and
    // every window it owns.
    MLanguage *FLanguage = nullptr;
    // Fills Tools > Language with the language files found; the entries
    // themselves are not collected into language files.
    void BuildLanguageMenu();
    // Writes the built-in texts file from the texts shown, then applies the
    // stored language (FLanguageFile). Run once every window exists, so both
    // cover every window. Errors are shown, not thrown.
    void ApplySavedLanguage();
    void ExportCurrentLanguage1Click();
    void LoadOriginalLanguage1Click();

    // --- run protection (frm_Main_Protect.cpp) -------------------------------
    // Undo Last Run (Tools menu and the list's context menu), enabled while the
    // selected entry is not running.
    QAction *miUndoLastRun = nullptr;
    // Puts the destination of the selected entry back to how it was before its
    // last run that kept versions; what it did goes to the log.
    void miUndoLastRunClick();
    // The question before a run started here deletes more than its entry's
    // delete limit allows; true lets it delete.
    bool AskMassDeletion(const TMassDeletion &deletion);
    // The question before a run started here writes to a folder whose disk
    // is not the one of its last run; true accepts the new disk.
    bool AskAcceptDisk(const TDiskVerdict &verdict);
    void UpdateProtectionCommands();

signals:
    // The program is to end now (after a close that passed the close rules, or Exit).
    void Terminated();
    // A run's problem was shown as a tray message.
    void TrayMessageShown(const QString &text);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildProtectionCommands();
    void CreateLanguageEngine();
    // Runs a language command through Guarded and keeps FAppliedLanguageFile
    // up to date with the language that is now applied.
    void LanguageCommand(const std::function<void()> &command);
    bool FormCloseQuery();
    void BuildMenus();
    void BuildToolBar();
    void BuildTray();
    void BuildProgressPanel();
    // The runs' progress in the status bar and, while runs copy, the tray hint.
    void ShowRunProgressText();
    // Preview in the menu and on the toolbar, and lvMain's context menu.
    void BuildPreviewCommands();
    // Runs a command; an exception it throws is shown in an error box.
    void Guarded(const std::function<void()> &command);

    void FormCreate();
    void FormClose();
    void FormDestroy();
    void InitHelp();
    void TrayTick();

    TTrayImageList FTrayList = tiPassive;
    int FTrayFrame = 0;
    QTimer *FTrayTimer = nullptr;
    QList<QIcon> FTrayImages[3];
    QString FTrayHint;
    TRunProgressBoard FProgress;
    bool FExiting = false;
    bool FShown = false;
    bool FHadSettings = false;
    THelpRequestHandler FPreviousHelpHandler;
};
