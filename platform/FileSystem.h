// FileSystem: the file layer the copy runs use, one header for all of it:
// names as bytes, masks, listing, DOS times, folder handles and the fence
// that keeps writes inside a destination, folder creation, the safe copy,
// syncing to disk, and what disks of other systems (FAT, exFAT, NTFS) take. Paths use the native separator "/".
#pragma once

#include "fs/DiskRules.h"
#include "fs/DiskSync.h"
#include "fs/DosTime.h"
#include "fs/FencedFolder.h"
#include "fs/FileFacts.h"
#include "fs/FolderHandle.h"
#include "fs/LetterCase.h"
#include "fs/Listing.h"
#include "fs/MakeFolders.h"
#include "fs/Masks.h"
#include "fs/MountedDisk.h"
#include "fs/NativePath.h"
#include "fs/SafeCopy.h"
