// frm_Options: the Options dialog.
#include "frm_Options.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frm_Main.h"
#include "ut_Autostart.h"
#include "ut_Dialogs.h"
#include "ut_General.h"
#include "ut_WindowTexts.h"
#include "ut_inFlight.h"

using namespace Qt::StringLiterals;

// Only builds the controls and the layout; their values are filled in each time the dialog is
// shown, by FormShow.
TFormOptions::TFormOptions(TformMain *owner)
    : QDialog(owner), FOwner(owner)
{
    setObjectName(u"FormOptions"_s);
    setWindowTitle(WindowText::sOptions);
    setModal(true);

    cbOptStartDisabled = new QCheckBox(WindowText::sStartDisabled, this);
    cbOptStartDisabled->setObjectName(u"cbOptStartDisabled"_s);
    cbOptStartMinimized = new QCheckBox(WindowText::sStartMinimized, this);
    cbOptStartMinimized->setObjectName(u"cbOptStartMinimized"_s);
    cbOptStartAtLogin = new QCheckBox(WindowText::sStartAtLogin, this);
    cbOptStartAtLogin->setObjectName(u"cbOptStartAtLogin"_s);

    // 0 shows the special text instead of a number; the top of the range is
    // TCopyHelpers::kMaxInFlight.
    seOptCopiesAtOnce = new QSpinBox(this);
    seOptCopiesAtOnce->setObjectName(u"seOptCopiesAtOnce"_s);
    seOptCopiesAtOnce->setRange(0, TCopyHelpers::kMaxInFlight);
    seOptCopiesAtOnce->setSpecialValueText(WindowText::sAutomatic);
    auto *copiesLabel = new QLabel(WindowText::sCopiesAtOnce, this);
    copiesLabel->setObjectName(u"lblOptCopiesAtOnce"_s);
    copiesLabel->setBuddy(seOptCopiesAtOnce);

    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(u"Cancel"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s); // Escape cancels any QDialog
    connect(btnOK, &QPushButton::clicked, this, &TFormOptions::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(16, 16, 16, 12);
    top->addWidget(cbOptStartDisabled);
    top->addWidget(cbOptStartMinimized);
    top->addWidget(cbOptStartAtLogin);
    auto *copies = new QHBoxLayout;
    copies->addWidget(copiesLabel);
    copies->addWidget(seOptCopiesAtOnce);
    copies->addStretch(1);
    top->addLayout(copies);
    top->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);

    // Fixed size, then centred on the primary screen's available area; without a primary screen it
    // keeps its default position.
    setFixedSize(424, 226);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormOptions::showEvent(QShowEvent *event)
{
    // FormShow runs before the base class shows the dialog, so the controls hold the current
    // options when it appears; because OptionsDialog reuses one dialog, edits cancelled last time
    // are replaced.
    FormShow();
    QDialog::showEvent(event);
}

void TFormOptions::FormShow()
{
    cbOptStartDisabled->setChecked(FOwner->FStartDisabled);
    cbOptStartMinimized->setChecked(FOwner->FStartMinimized);
    // Reflects whether the autostart entry exists now, not a stored setting.
    cbOptStartAtLogin->setChecked(AutostartEnabled());
    seOptCopiesAtOnce->setValue(TCopyHelpers::OperationsInFlight());
}

void TFormOptions::btnOKClick()
{
    // The autostart entry is touched only when the box differs from its current state; if writing
    // it fails, no other option is taken over and the dialog stays open.
    if (cbOptStartAtLogin->isChecked() != AutostartEnabled() && !SetAutostart(cbOptStartAtLogin->isChecked())) {
        ShowError(this, WindowText::sUnableToWrite.arg(AutostartFileName()));
        return;
    }
    FOwner->FStartDisabled = cbOptStartDisabled->isChecked();
    FOwner->FStartMinimized = cbOptStartMinimized->isChecked();
    // Acts in the process at once; SaveSettings then stores it with the start options and the
    // window placement.
    TCopyHelpers::SetOperationsInFlight(seOptCopiesAtOnce->value());
    FOwner->SaveSettings();
    accept();
}

TFormOptions *OptionsDialog(TformMain *owner)
{
    // Only a direct child named FormOptions counts; the dialog is made with owner as parent, so
    // later calls find it and reuse it.
    if (auto *existing = owner->findChild<TFormOptions *>(u"FormOptions"_s, Qt::FindDirectChildrenOnly))
        return existing;
    return new TFormOptions(owner);
}
