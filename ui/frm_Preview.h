// frm_Preview: what a run of one entry would do now, listed before it runs:
// files to copy new, to replace and to delete, with counts and bytes. The
// list is made on a worker thread; Cancel stops it, Run starts the entry.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "ut_preview.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QThread;
class QTimer;
class QTreeView;
class TDataObject;
class TformMain;

class TformPreview : public QDialog
{
    Q_OBJECT

public:
    // The columns of lvPreview.
    enum TColumn { pcAction, pcDest, pcSourceSize, pcSourceTime, pcDestSize, pcDestTime, pcCount };

    // `entry` belongs to `main`'s list; the window takes its settings now.
    TformPreview(TformMain *main, TDataObject *entry);
    ~TformPreview() override;

    // Starts the preview on its worker thread. `gate` (may be empty) is called
    // on the worker before every folder is listed.
    void Start(std::function<void()> gate = {});
    // From Start until the preview has ended and the list is filled.
    bool Busy() const;
    // The finished preview's result (empty while it runs).
    const TPreviewResult &Result() const { return FResult; }

    QTreeView *lvPreview = nullptr;
    QComboBox *cbKind = nullptr;      // All, New, Replace, Delete
    QLabel *lblProgress = nullptr;
    QLabel *lblTotals = nullptr;
    QLabel *lblRefusal = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnRun = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    // The preview ended (finished or cancelled) and the list is filled.
    void Finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnCancelClick();
    void btnRunClick();
    void cbKindChange();
    void ShowProgress();
    void WorkerDone();
    void Fill();
    void StopWorker();

    QPointer<TformMain> FMain;
    TDataObject *FEntry;
    std::unique_ptr<TPreview> FPreview;
    QThread *FWorker = nullptr;
    QTimer *FProgressTimer = nullptr;
    TPreviewResult FResult;
    QStandardItemModel *FItems = nullptr;
    QSortFilterProxyModel *FShown = nullptr;
};
