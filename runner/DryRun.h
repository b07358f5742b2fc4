// DryRun: vantor-run --dry-run, the plan of each selected entry on standard
// output instead of its run.
#pragma once

#include <QString>
#include <QStringList>

struct TPreviewResult;
struct TRunSettings;

// The plan's lines: one per action, in the order the run would act ("new: ",
// "replace: ", "delete: " and the full destination path), then the "Plan:" line.
QStringList DryRunLines(const TPreviewResult &result);

// Previews a run of `settings` and prints its lines to standard output, and
// a guard's refusal to standard error. Returns the exit status the run would
// have for its guards: reRefused when one would refuse, reDone otherwise.
int DryRunEntry(const TRunSettings &settings, bool massDeletionAllowed, bool diskAccepted = false);
