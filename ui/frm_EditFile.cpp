// frm_EditFile: the entry editor dialog.
#include "frm_EditFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

#include "LocaleFormats.h"
#include "ut_Dialogs.h"
#include "ut_General.h"
#include "ut_WindowTexts.h"
#include "ut_entryKinds.h"
#include "ut_schedule.h"

using namespace Qt::StringLiterals;

namespace {

// The separator PathTail splits on and edSrcChange adds to the default root.
constexpr QChar kSeparator = u'/';

void SetBoxDateTime(QDateTimeEdit *box, const QDateTime &value)
{
    // Signals are blocked, so setting a box never triggers a dt*Change handler; those handlers
    // call this on their own boxes and would otherwise recurse.
    const QSignalBlocker block(box);
    box->setDateTime(value);
}

} // namespace

// Gives the part of a source path that edSrcChange puts under the default root. Leading separators
// are stripped: "//server/share/x" gives "server/share/x". With a colon, the colon and the one
// character after it go: "C:/data/x" gives "data/x". Otherwise everything up to the first double
// separator goes: "a//b" gives "b". A path matching none of these gives an empty string.
QString PathTail(const QString &path)
{
    if (path.startsWith(kSeparator)) {
        qsizetype i = 0;
        while (i < path.size() && path.at(i) == kSeparator)
            ++i;
        return path.mid(i);
    }
    const qsizetype colon = path.indexOf(u':');
    if (colon >= 0)
        return path.mid(colon + 2);
    const qsizetype pair = path.indexOf(QString(2, kSeparator));
    if (pair >= 0)
        return path.mid(pair + 2);
    return QString();
}

// One editor per owner, found by object name among its direct children and made on the first call;
// owner must not be null.
TformEditFile *EntryEditor(QWidget *owner)
{
    if (auto *existing = owner->findChild<TformEditFile *>(u"formEditFile"_s, Qt::FindDirectChildrenOnly))
        return existing;
    return new TformEditFile(owner);
}

TOpenDialog::TOpenDialog(QWidget *owner)
    : QObject(owner), FOwner(owner)
{
}

bool TOpenDialog::Execute()
{
    // An empty pick means nothing was chosen, and FileName is then left as it was.
    const QString picked = Dialogs().OpenFileName(FOwner, QString(), InitialDir, QString());
    if (picked.isEmpty())
        return false;
    FileName = picked;
    return true;
}

TformEditFile::TformEditFile(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"formEditFile"_s);
    setWindowTitle(u"Edit"_s);
    setModal(true);

    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    auto edit = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    auto browse = [this](const QString &name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(u"..."_s);
        b->setFocusPolicy(Qt::NoFocus); // like the small browse buttons: never in the tab order
        return b;
    };
    // One line of a grid: the caption, its box and the box's browse button.
    auto line = [](QGridLayout *grid, int row, QLabel *caption, QLineEdit *box, QToolButton *button) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(button, row, 2);
    };

    // Two pages over the OK and Cancel buttons: the entry itself, and how its
    // runs protect the destination (frm_EditFile_Protection.cpp).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(2);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(u"pcPages"_s);
    // The page area takes all spare height; the button row gets none.
    outer->addWidget(pcPages, 1);
    tsEntry = new QWidget;
    tsEntry->setObjectName(u"tsEntry"_s);
    pcPages->addTab(tsEntry, u"Entry"_s);
    // Compact spacing, so everything fits the dialog's fixed 532 by 508.
    auto *top = new QVBoxLayout(tsEntry);
    top->setContentsMargins(4, 2, 4, 0);
    top->setSpacing(2);
    auto *folders = new QGridLayout;
    folders->setVerticalSpacing(3);
    top->addLayout(folders);

    Label1 = label(u"Label1"_s, u"Source:"_s);
    edSrc = edit(u"edSrc"_s);
    edSrc->setProperty("helpContext", 1);
    SpeedButton1 = browse(u"SpeedButton1"_s);
    Label2 = label(u"Label2"_s, u"Source Files Mask:"_s);
    edSrcFileMask = edit(u"edSrcFileMask"_s);
    SpeedButton3 = browse(u"SpeedButton3"_s);
    Label3 = label(u"Label3"_s, u"Destination:"_s);
    edDest = edit(u"edDest"_s);
    SpeedButton2 = browse(u"SpeedButton2"_s);
    line(folders, 0, Label1, edSrc, SpeedButton1);
    line(folders, 1, Label2, edSrcFileMask, SpeedButton3);
    line(folders, 2, Label3, edDest, SpeedButton2);

    GroupBox1 = new QGroupBox(u"Schedule:"_s, this);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    top->addWidget(GroupBox1);
    auto *sched = new QGridLayout(GroupBox1);
    sched->setContentsMargins(8, 4, 8, 4);
    sched->setVerticalSpacing(2);

    Label4 = label(u"Label4"_s, u"Period:"_s);
    cbSchedule = new QComboBox(this);
    cbSchedule->setObjectName(u"cbSchedule"_s);
    // Item positions are the Period values compared with skFixed, skDaily and the rest, so this
    // order must match those constants.
    cbSchedule->addItems({u"No Schedule"_s, u"Fixed"_s, u"Daily"_s, u"Hourly"_s, u"Weekly"_s, u"Monthly"_s});
    // No Period chosen yet: Period() is -1, and UpdateScheduleControls disables every
    // Period-specific box.
    cbSchedule->setCurrentIndex(-1);
    Label5 = label(u"Label5"_s, u"Fixed at:"_s);
    dtFixedDate = MakeDateBox(u"dtFixedDate"_s);
    dtFixedTime = MakeTimeBox(u"dtFixedTime"_s);
    Label6 = label(u"Label6"_s, u"Daily at:"_s);
    dtDailyTime = MakeTimeBox(u"dtDailyTime"_s);
    Label7 = label(u"Label7"_s, u"Hourly:"_s);
    seHour = new QSpinBox(this);
    seHour->setObjectName(u"seHour"_s);
    seHour->setRange(INT_MIN, INT_MAX); // no bound is enforced on the hour count
    Label8 = label(u"Label8"_s, u"Weekly:"_s);
    cbWeekly = new QComboBox(this);
    cbWeekly->setObjectName(u"cbWeekly"_s);
    // Editable so a day can be typed; NoInsert keeps typed text out of the list, and ListPosition
    // maps it back to an item.
    cbWeekly->setEditable(true);
    cbWeekly->setInsertPolicy(QComboBox::NoInsert);
    dtWeekly = MakeTimeBox(u"dtWeekly"_s);
    Label9 = label(u"Label9"_s, u"Monthly - every:"_s);
    cbMonthly = new QComboBox(this);
    cbMonthly->setObjectName(u"cbMonthly"_s);
    cbMonthly->setEditable(true);
    cbMonthly->setInsertPolicy(QComboBox::NoInsert);
    // Days 1 to 31 sit at positions 0 to 30.
    for (int day = 1; day <= 31; ++day)
        cbMonthly->addItem(QString::number(day));
    // The 32nd item: stored as day 32, which the monthly schedule turns into the
    // last day of each month.
    cbMonthly->addItem(u"\t"_s);
    dtMonthly = MakeTimeBox(u"dtMonthly"_s);
    Label10 = label(u"Label10"_s, u"Last Finished:"_s);
    dtLastDate = MakeDateBox(u"dtLastDate"_s);
    dtLastTime = MakeTimeBox(u"dtLastTime"_s);
    Label11 = label(u"Label11"_s, u"Next Copy:"_s);
    dtNextDate = MakeDateBox(u"dtNextDate"_s);
    dtNextTime = MakeTimeBox(u"dtNextTime"_s);

    const QList<std::pair<QLabel *, QList<QWidget *>>> rows = {
        {Label4, {cbSchedule}},
        {Label5, {dtFixedDate, dtFixedTime}},
        {Label6, {dtDailyTime}},
        {Label7, {seHour}},
        {Label8, {cbWeekly, dtWeekly}},
        {Label9, {cbMonthly, dtMonthly}},
        {Label10, {dtLastDate, dtLastTime}},
        {Label11, {dtNextDate, dtNextTime}},
    };
    // Each caption's buddy is the first control of its row, and the row's controls fill columns 1
    // and up.
    for (int r = 0; r < rows.size(); ++r) {
        sched->addWidget(rows[r].first, r, 0);
        rows[r].first->setBuddy(rows[r].second.constFirst());
        for (int c = 0; c < rows[r].second.size(); ++c)
            sched->addWidget(rows[r].second[c], r, c + 1);
    }
    // The two value columns share spare width equally.
    sched->setColumnStretch(1, 1);
    sched->setColumnStretch(2, 1);

    GroupBox2 = new QGroupBox(u"Actions"_s, this);
    GroupBox2->setObjectName(u"GroupBox2"_s);
    top->addWidget(GroupBox2);
    auto *actions = new QVBoxLayout(GroupBox2);
    actions->setContentsMargins(8, 2, 8, 2);
    actions->setSpacing(0);
    rbnothing = new QRadioButton(u"Do Not Copy or Replicate"_s, this);
    rbnothing->setObjectName(u"rbnothing"_s);
    rbreplicate = new QRadioButton(u"Replicate (copy new or changed;delete deleted)"_s, this);
    rbreplicate->setObjectName(u"rbreplicate"_s);
    rbcopy = new QRadioButton(u"Copy Only (copy new or changed)"_s, this);
    rbcopy->setObjectName(u"rbcopy"_s);
    actions->addWidget(rbnothing);
    actions->addWidget(rbreplicate);
    actions->addWidget(rbcopy);
    // Replicate is the copy type of a fresh dialog.
    rbreplicate->setChecked(true);

    auto *runs = new QGridLayout;
    runs->setVerticalSpacing(3);
    top->addLayout(runs);
    Label12 = label(u"Label12"_s, u"Action Before Run:"_s);
    edRunBefore = edit(u"edRunBefore"_s);
    SpeedButton4 = browse(u"SpeedButton4"_s);
    Label13 = label(u"Label13"_s, u"Action After Run:"_s);
    edRunAfter = edit(u"edRunAfter"_s);
    SpeedButton5 = browse(u"SpeedButton5"_s);
    line(runs, 0, Label12, edRunBefore, SpeedButton4);
    line(runs, 1, Label13, edRunAfter, SpeedButton5);

    // The folder captions and the run captions sit in two separate grids; giving the upper three
    // Label12's width lines up the boxes of both grids.
    for (QLabel *l : {Label1, Label2, Label3})
        l->setMinimumWidth(Label12->sizeHint().width());
    Label1->setBuddy(edSrc);
    Label2->setBuddy(edSrcFileMask);
    Label3->setBuddy(edDest);
    Label12->setBuddy(edRunBefore);
    Label13->setBuddy(edRunAfter);

    top->addStretch(1);
    // Built before the tab order is set, since its list also names controls of the other pages,
    // such as seDeleteLimit and cbRunOnChange.
    BuildProtectionPage();
    BuildTriggersPage();

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    buttons->addStretch(1);
    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(u"Cancel"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s); // Escape cancels any QDialog
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    // One file dialog serves the mask button and both run buttons; each click resets its fields
    // first.
    dlgFileMask = new TOpenDialog(this);
    dlgFileMask->setObjectName(u"dlgFileMask"_s);

    // Tab order top to bottom; the navigation keys follow it.
    const QList<QWidget *> order = {edSrc,       edSrcFileMask, edDest,     cbSchedule, dtFixedDate, dtFixedTime,
                                    dtDailyTime, seHour,        cbWeekly,   dtWeekly,   cbMonthly,   dtMonthly,
                                    dtLastDate,  dtLastTime,    dtNextDate, dtNextTime, rbnothing,   rbreplicate,
                                    rbcopy,      edRunBefore,   edRunAfter, seDeleteLimit, cbVersions,
                                    edVersionsFolder, seKeepDays, cbRunOnConnect, cbRunOnChange,
                                    seRunOnChange, btnOK,    btnCancel};
    // Chains each control to the next, from edSrc to btnCancel.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The boxes start at the moment the dialog is made; the daily, weekly and
    // monthly ones hold a time of day only.
    const QDateTime now = CurrentDateTime();
    for (QDateTimeEdit *box : {dtFixedDate, dtFixedTime, dtLastDate, dtLastTime, dtNextDate, dtNextTime})
        SetBoxDateTime(box, now);
    for (QDateTimeEdit *box : {dtDailyTime, dtWeekly, dtMonthly})
        SetBoxDateTime(box, QDateTime(OleEpochDate(), now.time()));

    connect(edSrc, &QLineEdit::textChanged, this, &TformEditFile::edSrcChange);
    // Only a choice made by the user counts as a change of the Period.
    connect(cbSchedule, &QComboBox::activated, this, &TformEditFile::cbScheduleChange);
    // Each time edit is copied into its paired date box or re-pinned to the epoch date by the
    // handlers below.
    connect(dtFixedTime, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtFixedTimeChange);
    connect(dtNextTime, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtNextTimeChange);
    connect(dtLastTime, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtLastTimeChange);
    connect(dtDailyTime, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtDailyTimeChange);
    connect(dtWeekly, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtWeeklyChange);
    connect(dtMonthly, &QDateTimeEdit::dateTimeChanged, this, &TformEditFile::dtMonthlyChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TformEditFile::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TformEditFile::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TformEditFile::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TformEditFile::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TformEditFile::SpeedButton5Click);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    HookNavigationKeys();
    // Filled before item 0 is chosen, so the weekly list has its seven days.
    FillWeekdays();
    cbWeekly->setCurrentIndex(0);
    cbMonthly->setCurrentIndex(0);
    // With no Period chosen, this disables the Period boxes and leaves FPrevPeriod at -1.
    UpdateScheduleControls();
    // -1 makes the first UpdateScheduleControls at show time keep the weekly and monthly dates,
    // including values set since construction.
    FPrevPeriod = -1;

    resize(532, 508);
}

QDateTimeEdit *TformEditFile::MakeDateBox(const QString &name)
{
    // Date boxes use the short date format and open a calendar on demand.
    auto *box = new QDateTimeEdit(this);
    box->setObjectName(name);
    box->setDisplayFormat(ShortDateFormat());
    box->setCalendarPopup(true);
    return box;
}

QDateTimeEdit *TformEditFile::MakeTimeBox(const QString &name)
{
    auto *box = new QDateTimeEdit(this);
    box->setObjectName(name);
    box->setDisplayFormat(LongTimeFormat());
    // Without date sections Qt pins the box to the date of each value it is
    // given, so the box still carries a full date-time value; the user's edits
    // change its time only.
    return box;
}

void TformEditFile::HookNavigationKeys()
{
    // These line edits and lists get the Enter, Up and Down handling of eventFilter; date, spin
    // and radio controls keep their own keys.
    for (QWidget *w : std::initializer_list<QWidget *>{edSrc, edSrcFileMask, edDest, edRunBefore, edRunAfter,
                                                       cbSchedule, cbWeekly, cbMonthly})
        w->installEventFilter(this);
}

bool TformEditFile::eventFilter(QObject *watched, QEvent *event)
{
    // NavKeyDown: Enter and Down go to the next control, Up to the previous one.
    // The key is used up, so Enter never presses OK from these boxes and the
    // arrows never change a list's choice.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            focusNextPrevChild(true);
            return true;
        }
        if (key == Qt::Key_Up) {
            focusNextPrevChild(false);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TformEditFile::FillWeekdays()
{
    // Cleared first, so a second call doesn't double the list; position 0 is ISO day 1 (Monday)
    // and position 6 is Sunday.
    cbWeekly->clear();
    for (int isoDay = 1; isoDay <= 7; ++isoDay)
        cbWeekly->addItem(LongDayName(isoDay));
}

TDateTime TformEditFile::BoxValue(const QDateTimeEdit *box)
{
    // Box values travel as OLE date-times (TDateTime).
    return OleFromDateTime(box->dateTime());
}

void TformEditFile::SetBoxValue(QDateTimeEdit *box, TDateTime value)
{
    // Goes through SetBoxDateTime, so loading a value fires no change handler.
    SetBoxDateTime(box, DateTimeFromOle(value));
}

int TformEditFile::ListPosition(const QComboBox *box)
{
    // In an editable box this is what the user sees, whether typed or chosen.
    const QString shown = box->currentText();
    // The current item wins while its text still matches; otherwise a typed "15" in cbMonthly
    // finds position 14, and text matching no item gives -1.
    if (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) == shown)
        return box->currentIndex();
    return box->findText(shown); // exact, case-sensitive
}

int TformEditFile::Period() const
{
    // -1 while no Period has been chosen.
    return cbSchedule->currentIndex();
}

quint8 TformEditFile::CopyType() const
{
    // When neither Nothing nor Copy is checked the result is Replicate, the constructor's default.
    if (rbnothing->isChecked())
        return ctNothing;
    if (rbcopy->isChecked())
        return ctCopy;
    return ctReplicate;
}

void TformEditFile::SetCopyType(int copyType)
{
    switch (copyType) {
    case ctNothing:
        rbnothing->setChecked(true);
        break;
    case ctReplicate:
        rbreplicate->setChecked(true);
        break;
    case ctCopy:
        rbcopy->setChecked(true);
        break;
    // An unknown copy type leaves the radio buttons as they are.
    default:
        break;
    }
}

bool TformEditFile::ScheduleValue(TDateTime *value) const
{
    // Only the boxes of the chosen Period are read.
    const int period = Period();
    TScheduleFields fields;
    switch (period) {
    case skFixed:
        // Only the date box is read: dtFixedTimeChange copies each time edit into it, so it holds
        // the full date-time.
        fields.When = BoxValue(dtFixedDate);
        break;
    case skDaily:
        // The whole value: the epoch date plus the chosen time of day.
        fields.When = BoxValue(dtDailyTime);
        break;
    case skHourly:
        fields.Hours = seHour->value();
        break;
    case skWeekly:
        fields.ListPosition = ListPosition(cbWeekly);
        // The time becomes a fraction of a day, stored beside the chosen list position.
        fields.TimeOfDay = OleDayFraction(dtWeekly->time());
        break;
    case skMonthly:
        fields.ListPosition = ListPosition(cbMonthly);
        fields.TimeOfDay = OleDayFraction(dtMonthly->time());
        break;
    // No Schedule or no choice: every field keeps its default.
    default:
        break;
    }
    return EncodeSchedule(period, fields, value);
}

void TformEditFile::UpdateScheduleControls()
{
    const int period = Period();
    // Runs whenever the previous call saw a chosen Period; after construction FPrevPeriod is -1,
    // so the first call keeps the boxes' dates.
    if (FPrevPeriod >= 0) {
        // The user switched from one Period to another: start the weekly and
        // monthly boxes on fresh dates, keeping their times.
        SetBoxDateTime(dtWeekly, QDateTime(OleEpochDate(), dtWeekly->time()));
        // The monthly box goes one day past the epoch date; the weekly box goes onto it.
        SetBoxDateTime(dtMonthly, QDateTime(OleEpochDate().addDays(1), dtMonthly->time()));
    }
    dtFixedDate->setEnabled(period == skFixed);
    dtFixedTime->setEnabled(period == skFixed);
    dtDailyTime->setEnabled(period == skDaily);
    seHour->setEnabled(period == skHourly);
    cbWeekly->setEnabled(period == skWeekly);
    dtWeekly->setEnabled(period == skWeekly);
    cbMonthly->setEnabled(period == skMonthly);
    dtMonthly->setEnabled(period == skMonthly);
    // Last Finished is shown but never edited here, while Next Copy can always be edited.
    dtLastDate->setEnabled(false);
    dtLastTime->setEnabled(false);
    dtNextDate->setEnabled(true);
    dtNextTime->setEnabled(true);
    // Remembered for the reset test of the next call.
    FPrevPeriod = period;
}

void TformEditFile::accept()
{
    // An hourly entry due every 0 hours (or fewer) would start again the moment
    // each run ends, for ever. The dialog stays open so the count can be put right.
    if (Period() == skHourly && seHour->value() <= 0) {
        ShowError(this, WindowText::sHoursTooFew);
        seHour->setFocus();
        seHour->selectAll();
        return;
    }
    QDialog::accept();
}

void TformEditFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base class, so values set before showing decide which boxes are enabled.
    UpdateScheduleControls();
    edSrc->setFocus();
}

void TformEditFile::edSrcChange()
{
    // Without a default root the destination is left to the user.
    if (!FDefaultRoot)
        return;
    QString root = FDefaultRoot->text();
    if (root.isEmpty())
        return;
    if (!root.endsWith(kSeparator)) {
        root += kSeparator;
        FDefaultRoot->setText(root);
    }
    // Example: root "D:/backup" was completed to "D:/backup/", and source "C:/data/x" gives
    // destination "D:/backup/data/x".
    edDest->setText(root + PathTail(edSrc->text()));
    setWindowTitle(edSrc->text());
}

void TformEditFile::cbScheduleChange()
{
    UpdateScheduleControls();
}

void TformEditFile::dtFixedTimeChange()
{
    // Keeps the date box's date but takes the time box's time, so dtFixedDate alone holds the
    // fixed date-time that ScheduleValue reads.
    SetBoxDateTime(dtFixedDate, QDateTime(dtFixedDate->date(), dtFixedTime->time()));
}

void TformEditFile::dtNextTimeChange()
{
    // The same pairing for Next Copy: the date box carries the full value.
    SetBoxDateTime(dtNextDate, QDateTime(dtNextDate->date(), dtNextTime->time()));
}

void TformEditFile::dtLastTimeChange()
{
    SetBoxDateTime(dtLastDate, QDateTime(dtLastDate->date(), dtLastTime->time()));
}

void TformEditFile::dtDailyTimeChange()
{
    // Re-pins the box to the epoch date whatever date the edit left, so only its time of day
    // carries meaning.
    SetBoxDateTime(dtDailyTime, QDateTime(OleEpochDate(), dtDailyTime->time()));
}

void TformEditFile::dtWeeklyChange()
{
    SetBoxDateTime(dtWeekly, QDateTime(OleEpochDate(), dtWeekly->time()));
}

void TformEditFile::dtMonthlyChange()
{
    // Re-pinned to the epoch date itself here, while a Period switch puts it one day later.
    SetBoxDateTime(dtMonthly, QDateTime(OleEpochDate(), dtMonthly->time()));
}

void TformEditFile::SpeedButton1Click()
{
    const QString chosen = BrowseForFolder(this, edSrc->text());
    // A new folder resets the mask to every file; the same folder changes nothing.
    if (chosen != edSrc->text()) {
        edSrc->setText(chosen);
        edSrcFileMask->setText(u"*.*"_s);
    }
}

void TformEditFile::SpeedButton2Click()
{
    // Whatever BrowseForFolder returns replaces the destination.
    edDest->setText(BrowseForFolder(this, edDest->text()));
}

void TformEditFile::SpeedButton3Click()
{
    dlgFileMask->FileName.clear();
    // The picker opens in the current source folder.
    dlgFileMask->InitialDir = edSrc->text();
    if (!dlgFileMask->Execute())
        return;
    // Example: "C:/data/report.txt" sets the mask to "report.txt" and the source to "C:/data".
    const QFileInfo picked(dlgFileMask->FileName);
    edSrcFileMask->setText(picked.fileName());
    // The folder without its trailing separator, except for the root itself.
    edSrc->setText(picked.path());
}

void TformEditFile::SpeedButton4Click()
{
    dlgFileMask->FileName.clear();
    // Clears the source folder that SpeedButton3 may have left in the shared dialog.
    dlgFileMask->InitialDir.clear();
    if (dlgFileMask->Execute())
        edRunBefore->setText(dlgFileMask->FileName);
}

void TformEditFile::SpeedButton5Click()
{
    dlgFileMask->FileName.clear();
    dlgFileMask->InitialDir.clear();
    if (dlgFileMask->Execute())
        edRunAfter->setText(dlgFileMask->FileName);
}
