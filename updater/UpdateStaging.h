// TUpdateStaging: the files of a signed update, downloaded beside their
// targets under temporary names, each checked against its listed SHA-256, and
// moved into place only when every one of them has been checked. Whatever is
// still staged when the object goes away (a refusal, an error, Cancel) is
// removed, so nothing unchecked ever takes a target's name.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TUpdateStaging
{
public:
    TUpdateStaging() = default;
    ~TUpdateStaging();
    TUpdateStaging(const TUpdateStaging &) = delete;
    TUpdateStaging &operator=(const TUpdateStaging &) = delete;

    // Registers a file: where its download is to be written (a new name in
    // the target's folder, or in its nearest existing parent while that
    // folder is still to be made), to be checked against `expectedHex`.
    // `source` (server path or URL) names the file in messages.
    QString Add(const QString &target, const QString &source, const QByteArray &expectedHex);

    // Checks the download of file `index` (in the order of Add). Throws
    // ETransferError saying which file failed when it is missing or its
    // SHA-256 differs.
    void Verify(qsizetype index);

    // Every file verified? Throws ETransferError naming the first one that
    // was not (a download cut short is never written).
    void RequireAllVerified() const;

    // Moves every verified file onto its target, in order. Before the first
    // move it makes sure every target can take its file (its folder exists
    // and can be written, it is no folder itself), so a problem found there
    // replaces nothing. A replaced target's permission bits carry over.
    // Throws ETransferError.
    void Commit();

    // Removes every staged file that has not been moved.
    void Discard();

    qsizetype Count() const { return FFiles.size(); }

private:
    struct TFile
    {
        QString Target;
        QString Source;
        QByteArray ExpectedHex;
        QString Temp;
        bool Verified = false;
        bool Moved = false;
    };
    QList<TFile> FFiles;
};

// The nearest folder that exists on the way up from `path`'s folder.
QString NearestExistingFolder(const QString &path);

// The first folder among those that would receive `targets` (each target's
// nearest existing folder) that this user cannot write to; empty when all can
// be written.
QString FirstUnwritableFolder(const QStringList &targets);

// The message for an update that cannot replace the files of an install the
// user may not change.
QString NoWriteAccessMessage(const QString &folder);
