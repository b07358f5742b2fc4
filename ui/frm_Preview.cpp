// frm_Preview: the preview window of one entry.
#include "frm_Preview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "OleDateTime.h"
#include "TEntryList.h"
#include "frm_Main.h"
#include "ut_Dialogs.h"
#include "ut_Images.h"
#include "ut_classes.h"

using namespace Qt::StringLiterals;

namespace {
// Filter values of cbKind, in its order; -1 shows every kind.
constexpr int kKinds[] = {-1, faCopyNew, faReplace, faDelete};

// Any action other than faCopyNew and faReplace is shown as Delete.
QString KindText(TFileAction action)
{
    switch (action) {
    case faCopyNew:
        return u"New"_s;
    case faReplace:
        return u"Replace"_s;
    default:
        return u"Delete"_s;
    }
}

// An empty optional gives an empty cell, not 0; the size goes into the display role as a number,
// so sorting puts 900 before 1000 rather than comparing text.
QStandardItem *SizeItem(const std::optional<qint64> &size)
{
    auto *item = new QStandardItem;
    if (size)
        item->setData(qlonglong(*size), Qt::DisplayRole);   // sorts as a number
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The DOS date-time goes through the OLE date form; an absent value, or one that gives an invalid
// QDateTime, leaves the cell empty.
QStandardItem *TimeItem(const std::optional<quint32> &dosTime)
{
    auto *item = new QStandardItem;
    if (dosTime) {
        const QDateTime time = DateTimeFromOle(DosDateTimeToOle(*dosTime));
        if (time.isValid())
            item->setData(time, Qt::DisplayRole);   // sorts by time
    }
    return item;
}

// For example, a count of 3 with 4096 bytes and "new" gives "3 new (4,096 bytes)" in an English
// locale.
QString KindTotal(const QString &what, const TPreviewKind &kind)
{
    return u"%1 %2 (%3 bytes)"_s.arg(kind.count).arg(what, QLocale().toString(kind.bytes));
}
} // namespace

// FMain is checked with isNull before use, so the window notices when the main window is gone;
// FEntry is a plain pointer, checked against the list in btnRunClick before a run.
TformPreview::TformPreview(TformMain *main, TDataObject *entry)
    : QDialog(main)
    , FMain(main)
    , FEntry(entry)
    , FPreview(std::make_unique<TPreview>(TRunSettings::Of(*entry)))
{
    setObjectName(u"formPreview"_s);
    // The window deletes itself once closed; closeEvent and the destructor both stop a scan that
    // is still running.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Preview: %1"_s.arg(entry->FSource));
    setWindowIcon(ProgramIcon());
    resize(760, 460);

    // FItems holds every action; FShown filters on the Action column's UserRole, which holds the
    // action number as text, for cbKind, and sorts on the display values.
    FItems = new QStandardItemModel(0, pcCount, this);
    FItems->setObjectName(u"lvPreviewItems"_s);
    FItems->setHorizontalHeaderLabels({u"Action"_s, u"Destination"_s, u"Source Size"_s, u"Source Modified"_s,
                                       u"Destination Size"_s, u"Destination Modified"_s});
    FShown = new QSortFilterProxyModel(this);
    FShown->setSourceModel(FItems);
    FShown->setFilterKeyColumn(pcAction);
    FShown->setFilterRole(Qt::UserRole);
    FShown->setSortRole(Qt::DisplayRole);

    lvPreview = new QTreeView;
    lvPreview->setObjectName(u"lvPreview"_s);
    lvPreview->setModel(FShown);
    lvPreview->setRootIsDecorated(false);
    lvPreview->setUniformRowHeights(true);
    lvPreview->setAllColumnsShowFocus(true);
    lvPreview->setSortingEnabled(true);
    // -1 keeps the rows in the order Fill appended them.
    lvPreview->sortByColumn(-1, Qt::AscendingOrder);   // the run's own order until a column is clicked
    lvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPreview->setColumnWidth(pcAction, 70);
    lvPreview->setColumnWidth(pcDest, 300);

    cbKind = new QComboBox;
    cbKind->setObjectName(u"cbKind"_s);
    cbKind->addItems({u"All"_s, u"New"_s, u"Replace"_s, u"Delete"_s});
    connect(cbKind, &QComboBox::currentIndexChanged, this, &TformPreview::cbKindChange);
    auto *lblKind = new QLabel(u"&Show:"_s);
    lblKind->setObjectName(u"lblKind"_s);
    lblKind->setBuddy(cbKind);

    lblProgress = new QLabel;
    lblProgress->setObjectName(u"lblProgress"_s);
    lblTotals = new QLabel;
    lblTotals->setObjectName(u"lblTotals"_s);
    lblRefusal = new QLabel;
    lblRefusal->setObjectName(u"lblRefusal"_s);
    lblRefusal->setWordWrap(true);
    lblRefusal->hide();

    btnCancel = new QPushButton(u"&Cancel"_s);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnRun = new QPushButton(u"&Run"_s);
    btnRun->setObjectName(u"btnRun"_s);
    // WorkerDone enables it once the scan's result is in.
    btnRun->setEnabled(false);
    btnClose = new QPushButton(u"C&lose"_s);
    btnClose->setObjectName(u"btnClose"_s);
    connect(btnCancel, &QPushButton::clicked, this, &TformPreview::btnCancelClick);
    connect(btnRun, &QPushButton::clicked, this, &TformPreview::btnRunClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto *top = new QHBoxLayout;
    top->addWidget(lblKind);
    top->addWidget(cbKind);
    top->addStretch();
    top->addWidget(lblProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblTotals, 1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnRun);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvPreview, 1);
    layout->addWidget(lblRefusal);
    layout->addLayout(buttons);

    FProgressTimer = new QTimer(this);
    // Every 100 ms while the worker runs, the count of files looked at is drawn again.
    FProgressTimer->setInterval(100);
    connect(FProgressTimer, &QTimer::timeout, this, &TformPreview::ShowProgress);
}

TformPreview::~TformPreview()
{
    StopWorker();
}

// A second call while a worker exists does nothing. The gate is handed to the preview before the
// thread starts, and the thread runs Execute on the preview object this window owns; because the
// window is the connection's context, finished reaches WorkerDone in the window's thread.
void TformPreview::Start(std::function<void()> gate)
{
    if (FWorker)
        return;
    FPreview->SetGate(std::move(gate));
    TPreview *preview = FPreview.get();
    FWorker = QThread::create([preview] { preview->Execute(); });
    FWorker->setObjectName(u"PreviewWorker"_s);
    connect(FWorker, &QThread::finished, this, &TformPreview::WorkerDone);
    lblProgress->setText(u"Looking at the folders..."_s);
    btnCancel->setEnabled(true);
    FProgressTimer->start();
    FWorker->start(QThread::LowPriority);
}

bool TformPreview::Busy() const
{
    // Until its end is handled and the list filled.
    return FWorker != nullptr;
}

void TformPreview::ShowProgress()
{
    lblProgress->setText(u"%1 files looked at"_s.arg(FPreview->Looked()));
}

// Called from closeEvent and from the destructor; a later call finds FWorker null and returns at
// once.
void TformPreview::StopWorker()
{
    if (!FWorker)
        return;
    // The walks end at their next step; nothing is left half done, as
    // nothing is written.
    FPreview->RequestStop();
    // Waits before deleting, because a QThread must not be destroyed while its thread still runs.
    FWorker->wait();
    delete FWorker;
    FWorker = nullptr;
}

void TformPreview::WorkerDone()
{
    FProgressTimer->stop();
    // FWorker is null here if StopWorker already took the thread.
    if (FWorker) {
        // finished is emitted from the ending thread, so waiting makes sure the thread has fully
        // returned before deleteLater.
        FWorker->wait();
        FWorker->deleteLater();
        FWorker = nullptr;
    }
    // Read only after the thread has ended, so the two threads never touch the result at the same
    // time.
    FResult = FPreview->Result();
    Fill();
    btnCancel->setEnabled(false);
    // Run stays disabled when the main window is gone, since btnRunClick would have no list to run
    // the entry in.
    btnRun->setEnabled(!FMain.isNull());
    emit Finished();
}

void TformPreview::Fill()
{
    // The rows are rebuilt from scratch, so filling a second time does not duplicate them.
    FItems->removeRows(0, FItems->rowCount());
    for (const TPreviewAction &action : std::as_const(FResult.actions)) {
        auto *kind = new QStandardItem(KindText(action.action));
        kind->setData(QString::number(action.action), Qt::UserRole);
        // Source columns stay empty for deletions and destination columns for new copies, because
        // that side has no file.
        const bool copies = action.action != faDelete;
        QList<QStandardItem *> row{kind, new QStandardItem(action.dest),
                                   SizeItem(copies ? action.sourceFacts.openedSize : std::nullopt),
                                   TimeItem(copies ? action.sourceFacts.dosTime : std::nullopt),
                                   SizeItem(action.action != faCopyNew ? action.destFacts.openedSize : std::nullopt),
                                   TimeItem(action.action != faCopyNew ? action.destFacts.dosTime : std::nullopt)};
        FItems->appendRow(row);
    }
    lblTotals->setText(u"%1, %2, %3"_s.arg(KindTotal(u"new"_s, FResult.copyNew),
                                           KindTotal(u"to replace"_s, FResult.replace),
                                           KindTotal(u"to delete"_s, FResult.deletes)));
    // A cancelled scan still lists what was found, and says that the list is incomplete.
    lblProgress->setText(FResult.cancelled ? u"Cancelled after %1 files: the list is incomplete"_s.arg(FPreview->Looked())
                                           : u"%1 files looked at"_s.arg(FPreview->Looked()));
    lblRefusal->setText(FResult.refusal.isEmpty() ? QString() : u"The run would be refused: %1"_s.arg(FResult.refusal));
    lblRefusal->setVisible(!FResult.refusal.isEmpty());
}

void TformPreview::cbKindChange()
{
    // The index is clamped into kKinds, so an index of -1 from an empty combo box picks All.
    const int kind = kKinds[qBound(0, cbKind->currentIndex(), int(std::size(kKinds)) - 1)];
    FShown->setFilterFixedString(kind < 0 ? QString() : QString::number(kind));
}

void TformPreview::btnCancelClick()
{
    // Only asks the scan to stop: the worker ends at its next step, and WorkerDone then shows the
    // partial result.
    FPreview->RequestStop();
    btnCancel->setEnabled(false);
}

void TformPreview::btnRunClick()
{
    // The entry may have been removed from the list since the preview began.
    if (FMain.isNull() || FMain->EntryList().RowOf(FEntry) < 0) {
        ShowError(this, u"The entry is no longer in the list"_s);
        return;
    }
    try {
        // RunEntry throws when no thread can start; the message is shown here and the preview
        // stays open.
        FMain->RunEntry(FEntry);
    } catch (const std::exception &error) {
        ShowError(this, QString::fromUtf8(error.what()));
        return;
    }
    close();
}

void TformPreview::closeEvent(QCloseEvent *event)
{
    // Blocks until the scan's thread has ended, so the window is not deleted while its worker
    // still runs.
    StopWorker();
    event->accept();
}
