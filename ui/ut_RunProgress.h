// ut_RunProgress: what the status bar and the tray hint say while runs copy:
// the files and bytes copied of what the runs will copy, and the time left,
// measured from the rate the runs actually reach.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include "VantorHost.h"

// The time left of one run. The work is its bytes plus a fixed cost for each
// file, so that a tree of small files and one large file both give a fair
// figure; the rate is the one measured since copying began.
class TTimeLeft {
public:
    // Takes a reading; returns the milliseconds left, or -1 while there is
    // no honest figure yet (totals not final, too little measured).
    qint64 Update(const TRunProgress &figures);

    // What a file costs beside its bytes.
    static constexpr double kFileCost = 32.0 * 1024;
    // How long the rate is measured before a time left is shown.
    static constexpr qint64 kMeasureMs = 2000;

private:
    qint64 FStartMs = -1;     // the first reading with work done
    double FStartUnits = 0;
};

// The runs in progress, each by its entry, and their combined text.
class TRunProgressBoard {
public:
    // A run starts: it counts from nothing.
    void Begin(const void *run);
    // Takes a run's new figures (ignored for runs not begun, or ended).
    // Totals shown never shrink.
    void Update(const void *run, const TRunProgress &figures);
    void Remove(const void *run);
    bool IsEmpty() const { return FRuns.isEmpty(); }

    // For the status bar, e.g. "Copied 120 of 500 files, 3.4 MB of 40.0 MB,
    // about 2 min left".
    QString StatusText() const;
    // For the tray hint: at most 127 characters.
    QString TrayText() const;

    // "about 45 s left", "about 3 min left", "about 1 h 10 min left".
    static QString TimeLeftText(qint64 ms);

private:
    struct TRun {
        TRunProgress shown;
        TTimeLeft timeLeft;
        qint64 msLeft = -1;
    };
    // The runs summed up; -1 as time left unless every run has one.
    TRunProgress Sum(qint64 *msLeft) const;
    QString Figures(const TRunProgress &sum, qint64 msLeft) const;

    QHash<const void *, TRun> FRuns;
};
