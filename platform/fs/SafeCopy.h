// SafeCopy: copying a file over its target so that the old target stays whole
// until the new copy is complete, and a failed copy leaves nothing behind.
#pragma once

#include <QString>
#include <atomic>

class TOpenedFile;
class TFolderHandle;

// Called after every piece of a copy's contents is written, before the copy
// checks whether it is stopped or its source changed: lets tests act in the
// middle of a copy. Null (the default) calls nothing.
using TCopyStepHook = void (*)(void *context);
void SetCopyStepHook(TCopyStepHook hook, void *context);

// Copies the opened `source` into the item `name` of the open `folder`,
// replacing it, with contents, permission bits and modification time. The
// copy is written as an unnamed file in the folder where the file system has
// them (else as a temporary name, short enough for any target name) and put
// in place only when complete, so the old target stays intact until then and
// a crash leaves no partial file. `targetMissing` says the caller found no
// target: the new file is then linked straight into place. It is a hint only:
// a target that exists after all is replaced as above.
// Permission bits the disk cannot keep (a FAT or other foreign disk whose
// driver refuses the chmod) are no failure.
// Returns false, leaving neither a partial target nor a temporary file, when
// the source is not open (for the reason it could not be opened) or not a
// regular file, the folder is not open, the folder's disk cannot take the
// name or the size (see DiskRules.h; checked before any byte is written), the copy fails, the source changed
// while it was copied (size, modification or change time), or `stop` becomes
// true while it runs; `error` (when given) then receives the reason.
bool CopyFileReplacing(const TOpenedFile &source, const TFolderHandle &folder,
                       const QString &name, bool targetMissing,
                       const std::atomic<bool> *stop = nullptr, QString *error = nullptr);

// The same copy between two paths: the source's folder and the target's are
// opened for it (a path without "/" is in the current folder). Fails as above,
// also when either folder cannot be opened.
bool CopyFileReplacing(const QString &source, const QString &target,
                       const std::atomic<bool> *stop = nullptr, QString *error = nullptr);

// Whether new targets may be written as unnamed files at all (on by default;
// where the file system has none the copy falls back to a named temporary by
// itself). Any thread; it takes effect for copies that start afterwards.
void UseUnnamedTemporaries(bool on);
