// Listing: the items of a folder by mask.
#pragma once

#include <QList>
#include <QString>
#include <optional>

// One item of a folder listing. Links are followed: a link to a folder is a folder.
struct TFoundItem {
    QString name;
    bool isFolder = false;
    bool isLink = false;
    bool readOnly = false;   // no write bit for the owner
    bool hidden = false;     // name starts with "."
};

// Lists `folder` (with or without a trailing "/") for names that match `mask`,
// folders included, in the order the file system returns them, "." and ".."
// left out. Hidden and read-only items are listed like any other.
// Returns nullopt when the folder cannot be listed (missing, no access).
// Without `withAttributes` only name, isFolder, isLink and hidden are filled
// (readOnly stays false), which spares a stat for every item that is not a link.
std::optional<QList<TFoundItem>> ListFolder(const QString &folder, const QString &mask,
                                            bool withAttributes = true);

// Whether the folder can be opened for listing now; false for any failure.
bool CanListFolder(const QString &folder);
