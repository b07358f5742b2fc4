// Masks: the wildcard rule by which folders are listed.
#pragma once

#include <QStringView>

// The Windows wildcard rule: "*" any run, "?" one character, letter case ignored,
// "*.*" every name (names without a dot too), a trailing ".*" also matches a name
// without extension and a trailing "." matches only names without a dot.
// An empty mask matches nothing.
bool MatchesMask(QStringView name, QStringView mask);
