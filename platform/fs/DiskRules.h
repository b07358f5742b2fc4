// DiskRules: what the file systems of other systems (FAT, exFAT, NTFS) cannot
// store, and how they keep times, with reasons a user can act on.
#pragma once

#include "MountedDisk.h"

#include <QString>
#include <optional>

// Why the item name `name` (no folder part) cannot be stored on a file
// system of `family`; empty when it can. FAT and exFAT refuse the characters
// " * / : < > ? \ |, control characters and a name ending with a dot or a
// space; FAT also the reserved device names (CON, PRN, AUX, NUL, COM1..COM9,
// LPT1..LPT9, with or without an extension). Other families take any name.
QString NameNotAllowedReason(const QString &name, TFileSystemFamily family);

// The largest file a file system of `family` takes, in bytes (FAT: 4 GiB - 1);
// nullopt when it sets no limit of its own.
std::optional<qint64> LargestFileSize(TFileSystemFamily family);
// Why a file of `size` bytes cannot be stored there; empty when it can.
QString FileTooLargeReason(qint64 size, TFileSystemFamily family);

// Whether the family keeps its times as local wall-clock readings without a
// zone offset (FAT), so that after a daylight-saving change every file on it
// reads one hour off.
bool KeepsLocalTimeOnly(TFileSystemFamily family);
