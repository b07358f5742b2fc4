// frm_EditFile_Protection: the entry editor's second page, how the entry's runs
// protect the destination: the limit on mass deletions, versions of what a
// run replaces or deletes, and how long they are kept.
#include "frm_EditFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ut_Dialogs.h"
#include "ut_versions.h"

using namespace Qt::StringLiterals;

// Builds the page and appends it to pcPages as a further tab, so pcPages must exist before this
// runs. It ends with SetProtection({}), so the page opens showing a default TEntryProtection, with
// the folder controls already enabled or disabled to match.
void TformEditFile::BuildProtectionPage()
{
    tsProtection = new QWidget;
    tsProtection->setObjectName(u"tsProtection"_s);
    pcPages->addTab(tsProtection, u"Protection"_s);
    auto *top = new QVBoxLayout(tsProtection);
    top->setContentsMargins(6, 6, 6, 6);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    top->addLayout(grid);

    // The next free grid row. Each add call takes three rows: caption and control, the note under
    // them, and an empty spacer. The first call uses rows 0 to 2, the second starts at 3, and so
    // on.
    int row = 0;
    // A caption and its control on one line, the explanation below the control.
    const auto add = [&](QLabel *caption, QWidget *box, QWidget *button, const QString &explanation) {
        caption->setBuddy(box);
        grid->addWidget(caption, row, 0);
        grid->addWidget(box, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        auto *note = new QLabel(explanation, tsProtection);
        // The note's name comes from its caption's name, so lbKeepDays gets the note
        // lbKeepDaysNote.
        note->setObjectName(caption->objectName() + u"Note"_s);
        note->setWordWrap(true);
        note->setEnabled(false);   // shown in the muted colour of a hint
        grid->addWidget(note, row + 1, 1, 1, 2);
        // The third row stays empty but keeps at least 8 pixels, which separates one setting from
        // the next.
        grid->setRowMinimumHeight(row + 2, 8);
        row += 3;
    };
    const auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, tsProtection);
        l->setObjectName(name);
        return l;
    };

    lbDeleteLimit = label(u"lbDeleteLimit"_s, u"Delete limit:"_s);
    seDeleteLimit = new QSpinBox(tsProtection);
    seDeleteLimit->setObjectName(u"seDeleteLimit"_s);
    // 0 is the minimum, so the spin box shows the special text "No limit" in place of "0 %".
    seDeleteLimit->setRange(0, 100);
    seDeleteLimit->setSuffix(u" %"_s);
    seDeleteLimit->setSpecialValueText(u"No limit"_s);
    add(lbDeleteLimit, seDeleteLimit, nullptr,
        u"A replicate run that would delete more than 10 files and more than this share of the "
        "destination's files asks first when started by hand; started by the schedule it deletes "
        "nothing. 0 means no limit."_s);

    lbVersions = label(u"lbVersions"_s, u"Keep versions:"_s);
    cbVersions = new QComboBox(tsProtection);
    cbVersions->setObjectName(u"cbVersions"_s);
    // In the order of the versions modes.
    cbVersions->addItems({u"Off"_s, u"In a versions folder"_s, u"To the Trash"_s});
    add(lbVersions, cbVersions, nullptr,
        u"What a run replaces or deletes in the destination is kept instead of lost. Only runs "
        "that keep versions in a folder can be undone."_s);

    lbVersionsFolder = label(u"lbVersionsFolder"_s, u"Versions folder:"_s);
    edVersionsFolder = new QLineEdit(tsProtection);
    edVersionsFolder->setObjectName(u"edVersionsFolder"_s);
    edVersionsFolder->setPlaceholderText(u".vantor-versions in the destination"_s);
    btnVersionsFolder = new QToolButton(tsProtection);
    btnVersionsFolder->setObjectName(u"btnVersionsFolder"_s);
    btnVersionsFolder->setText(u"..."_s);
    // Tab moves straight from the folder box to the next control; the button is reached only by
    // mouse.
    btnVersionsFolder->setFocusPolicy(Qt::NoFocus);
    add(lbVersionsFolder, edVersionsFolder, btnVersionsFolder,
        u"Each run keeps its files in a folder of its own, named after its start. Empty: the "
        "folder .vantor-versions directly inside the destination. It must not lie in the source."_s);

    lbKeepDays = label(u"lbKeepDays"_s, u"Keep for:"_s);
    seKeepDays = new QSpinBox(tsProtection);
    seKeepDays->setObjectName(u"seKeepDays"_s);
    // Up to 36500 days; at 0 the box shows "For ever".
    seKeepDays->setRange(0, 36500);
    seKeepDays->setSuffix(u" days"_s);
    seKeepDays->setSpecialValueText(u"For ever"_s);
    add(lbKeepDays, seKeepDays, nullptr,
        u"After each run, its older run folders are removed; the newest one always stays. "
        "0 keeps them for ever."_s);

    grid->setColumnStretch(1, 1);
    top->addStretch(1);

    // Keeps the folder and keep-days controls in step with each change of the versions choice.
    connect(cbVersions, &QComboBox::currentIndexChanged, this, &TformEditFile::UpdateProtectionControls);
    connect(btnVersionsFolder, &QToolButton::clicked, this,
            [this] { edVersionsFolder->setText(BrowseForFolder(this, edVersionsFolder->text())); });
    // Resets every field to TEntryProtection's defaults and sets the enabled states to match.
    SetProtection({});
}

TEntryProtection TformEditFile::Protection() const
{
    TEntryProtection protection;
    protection.DeleteLimit = seDeleteLimit->value();
    // currentIndex is -1 when no item is current, and qMax turns that into 0.
    protection.Versions = qMax(0, cbVersions->currentIndex());
    // Trimmed, so a folder typed as spaces only comes back empty.
    protection.VersionsFolder = edVersionsFolder->text().trimmed();
    protection.KeepDays = seKeepDays->value();
    return protection;
}

void TformEditFile::SetProtection(const TEntryProtection &protection)
{
    seDeleteLimit->setValue(protection.DeleteLimit);
    // A mode outside vmOff..vmTrash, such as one from a job list edited by hand, is shown as
    // vmOff.
    cbVersions->setCurrentIndex(protection.Versions >= vmOff && protection.Versions <= vmTrash ? protection.Versions
                                                                                                  : vmOff);
    edVersionsFolder->setText(protection.VersionsFolder);
    seKeepDays->setValue(protection.KeepDays);
    // Called here as well because setCurrentIndex emits no change signal when the index is already
    // the one set, and then the enabled states would not be refreshed.
    UpdateProtectionControls();
}

void TformEditFile::UpdateProtectionControls()
{
    // Only the vmKeep choice enables the folder and keep-days controls; every other choice
    // disables all five.
    const bool folder = cbVersions->currentIndex() == vmKeep;
    for (QWidget *w : std::initializer_list<QWidget *>{lbVersionsFolder, edVersionsFolder, btnVersionsFolder,
                                                       lbKeepDays, seKeepDays})
        w->setEnabled(folder);
}
