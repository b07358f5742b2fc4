// LetterCase: whether a folder tells names apart by letter case.
#pragma once

class TFolderHandle;

enum TLetterCase {
    lcDistinct,   // "a.txt" and "A.txt" are two files
    lcFolded,     // they are one file (FAT, exFAT, case-folding ext4 folders)
    lcUnknown     // the folder could not be asked
};

// Asks the open folder itself: creates a probe file with a unique name that
// holds a unique token, looks it up by the same name in other letter case
// and removes it again, whatever happened. Returns lcUnknown when the folder
// is not open or the probe could not be made or read (read-only folder, full
// disk); `error` (when given) then receives the errno.
TLetterCase ProbeLetterCase(const TFolderHandle &folder, int *error = nullptr);
