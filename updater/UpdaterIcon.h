// UpdaterIcon: the product's icon for the update window.
#pragma once

#include <QIcon>

// The product's icon, rendered from the SVG the main program and the desktop
// icon theme use too (built into the update program as a resource).
QIcon UpdaterIcon();
