// MakeFolders: creating a folder with its missing parents.
#pragma once

#include <QString>

// Creates the folder with every missing parent. True when it exists
// afterwards (made now or before); false when a step could not be made.
bool ForceFolders(const QString &path);
