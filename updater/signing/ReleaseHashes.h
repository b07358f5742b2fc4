// ReleaseHashes: the "\SHA256" sections of a descriptor, which list the
// SHA-256 of every file a signed update delivers ("TARGET=HEX", TARGET the
// target value as the file sections write it).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The hash list of one version tag: target value -> lower-case hex. A line
// splits at its last "=", so a target may itself hold "=". Targets compare
// exactly (case counts), whatever the INI rules say about key names.
QHash<QString, QByteArray> ReadSha256List(const QString &descriptorPath, const QString &version);

// For the publisher: the descriptor's text with a fresh version + "\SHA256"
// section for every version that has file sections, computed from the files
// as they lie below `root`, the folder published on the server (an FTP entry's
// server path and an HTTP entry's URL path, both taken below `root`). Earlier
// "\SHA256" sections are dropped; every other line stays as it was, ended by
// CR LF. Empty with the reason in `error` when a file cannot be read or one
// target would get two different files.
std::optional<QByteArray> FillSha256Sections(const QString &descriptorPath, const QString &root, QString *error);
