// frm_EditFile_Triggers: the entry editor's third page, runs that start by
// themselves: when the entry's disk is connected, and when its source changes.
#include "frm_EditFile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Builds the page and appends it to pcPages as a further tab. It ends with SetTriggers({}), so the
// page opens with both boxes unticked and the seconds box showing kRunOnChangeDefault, disabled.
void TformEditFile::BuildTriggersPage()
{
    tsTriggers = new QWidget;
    tsTriggers->setObjectName(u"tsTriggers"_s);
    pcPages->addTab(tsTriggers, u"Triggers"_s);
    auto *top = new QVBoxLayout(tsTriggers);
    top->setContentsMargins(6, 6, 6, 6);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    top->addLayout(grid);

    const auto note = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, tsTriggers);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setEnabled(false);   // shown in the muted colour of a hint
        return l;
    };

    cbRunOnConnect = new QCheckBox(u"Run when its disk is connected"_s, tsTriggers);
    cbRunOnConnect->setObjectName(u"cbRunOnConnect"_s);
    grid->addWidget(cbRunOnConnect, 0, 0, 1, 2);
    grid->addWidget(note(u"cbRunOnConnectNote"_s,
                         u"When a disk is mounted and both folders of the entry are there, the entry runs at "
                         "once if it is due or fell due while the disk was away, and otherwise at its next "
                         "scheduled time. Without a schedule it runs at every connection. A due entry whose "
                         "disk is not connected waits for it instead of running."_s),
                    1, 0, 1, 2);
    // An empty 8-pixel row separates the connect trigger from the change trigger.
    grid->setRowMinimumHeight(2, 8);

    cbRunOnChange = new QCheckBox(u"Run when the source changes, after"_s, tsTriggers);
    cbRunOnChange->setObjectName(u"cbRunOnChange"_s);
    seRunOnChange = new QSpinBox(tsTriggers);
    seRunOnChange->setObjectName(u"seRunOnChange"_s);
    // The standard range. SetTriggers works out both bounds again on each call, so a range widened
    // for one entry does not carry over to the next.
    seRunOnChange->setRange(kRunOnChangeMin, kRunOnChangeMax);
    seRunOnChange->setSuffix(u" seconds of quiet"_s);
    grid->addWidget(cbRunOnChange, 3, 0);
    grid->addWidget(seRunOnChange, 3, 1);
    grid->addWidget(note(u"cbRunOnChangeNote"_s,
                         u"The source folder and every folder below it are watched; once nothing has changed "
                         "there for this long, the entry runs. Changes during a run bring one more run after "
                         "it. Where the source cannot be watched (a network share, the system's limit on "
                         "watched folders) the log says so, and the entry runs by its schedule only."_s),
                    4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *held = note(u"lbTriggersHeld"_s,
                      u"Both run only while the program's window is open, and \"Disable All Schedules\" "
                      "holds them too."_s);
    top->addSpacing(8);
    top->addWidget(held);
    top->addStretch(1);

    // Follows only real changes of the tick; setChecked with the state the box already has emits
    // nothing, which is why SetTriggers also sets the enabled state itself.
    connect(cbRunOnChange, &QCheckBox::toggled, seRunOnChange, &QWidget::setEnabled);
    SetTriggers({});
}

TEntryTriggers TformEditFile::Triggers() const
{
    // Unticked always gives 0, whatever the spin box shows. Ticked gives the spin box value, for
    // example 10.
    return {cbRunOnConnect->isChecked(), cbRunOnChange->isChecked() ? seRunOnChange->value() : 0};
}

void TformEditFile::SetTriggers(const TEntryTriggers &triggers)
{
    cbRunOnConnect->setChecked(triggers.RunOnConnect);
    cbRunOnChange->setChecked(triggers.RunOnChange > 0);
    // A count from a job list edited by hand is shown and kept as it is.
    seRunOnChange->setRange(triggers.RunOnChange > 0 ? qMin(kRunOnChangeMin, triggers.RunOnChange) : kRunOnChangeMin,
                            qMax(kRunOnChangeMax, triggers.RunOnChange));
    // With the trigger off, the box shows kRunOnChangeDefault, so ticking it later starts at 10
    // seconds.
    seRunOnChange->setValue(triggers.RunOnChange > 0 ? triggers.RunOnChange : kRunOnChangeDefault);
    seRunOnChange->setEnabled(triggers.RunOnChange > 0);
}
