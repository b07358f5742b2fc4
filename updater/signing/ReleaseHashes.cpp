// ReleaseHashes: reading and filling the "\SHA256" sections.
#include "ReleaseHashes.h"

#include "ProfileFile.h"
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QUrl>

namespace {

// These suffixes are matched case-insensitively when looking for file sections and old hash
// sections. New hash sections are written with this exact spelling.
const QString kSha256Suffix = QStringLiteral("\\SHA256");
const QString kFtpSuffix = QStringLiteral("\\Files\\FTP");
const QString kHttpSuffix = QStringLiteral("\\Files\\HTTP");

// The section a line names, or nothing when it is no section line.
std::optional<QString> SectionOfLine(const QByteArray &line)
{
    // The line is trimmed first, so an indented header still counts. With no closing bracket the
    // rest of the line is taken as the name: "[1.2\SHA256" gives "1.2\SHA256".
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    return QString::fromUtf8(close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
}

struct TVersionHashes
{
    // This is the section name with its file-section suffix removed, so the FTP and HTTP sections
    // of one version share one entry.
    QString Version;
    QList<QPair<QString, QByteArray>> Hashes; // in the order the file sections list them
};

} // namespace

QHash<QString, QByteArray> ReadSha256List(const QString &descriptorPath, const QString &version)
{
    QHash<QString, QByteArray> hashes;
    const TProfileFile ini(descriptorPath);
    for (const QString &entry : ini.ReadSectionValues(version + kSha256Suffix)) {
        // Splitting at the last "=" lets a target hold "=": "a=b=HEX" gives target "a=b" and hash
        // "HEX". An eq of 0 or less drops lines with no "=" or with an empty target.
        const qsizetype eq = entry.lastIndexOf(u'=');
        if (eq <= 0)
            continue;
        const QString target = entry.left(eq).trimmed();
        // Only the first hash seen for a target is kept; later lines for the same target are
        // ignored.
        if (!hashes.contains(target))
            hashes.insert(target, entry.mid(eq + 1).trimmed().toLatin1());
    }
    return hashes;
}

std::optional<QByteArray> FillSha256Sections(const QString &descriptorPath, const QString &root, QString *error)
{
    QFile file(descriptorPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\". %2").arg(descriptorPath, file.errorString());
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    file.close();

    // The raw bytes read above are kept for the line-by-line rewrite, while TProfileFile is used
    // only to parse sections and entries.
    const TProfileFile ini(descriptorPath);
    QList<TVersionHashes> versions;
    const QDir base(root);
    for (const QString &section : ini.ReadSections()) {
        const bool ftp = section.endsWith(kFtpSuffix, Qt::CaseInsensitive);
        const bool http = section.endsWith(kHttpSuffix, Qt::CaseInsensitive);
        if (!ftp && !http)
            continue;
        const QString version = section.chopped((ftp ? kFtpSuffix : kHttpSuffix).size());
        // Versions are kept in a list and searched linearly, so the new hash sections come out in
        // the order in which versions first appear.
        auto it = std::find_if(versions.begin(), versions.end(),
                               [&](const TVersionHashes &v) { return v.Version == version; });
        if (it == versions.end()) {
            versions.append({version, {}});
            it = versions.end() - 1;
        }
        for (const QString &entry : ini.ReadSectionValues(section)) {
            // These entries split at the first "=" (source on the left), unlike the hash lines
            // read by ReadSha256List, which split at the last.
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString source = entry.left(eq);
            const QString target = entry.mid(eq + 1);
            if (target.isEmpty() || target == u"*")
                continue; // the update program skips these
            // An HTTP source is a URL, so only its path is used. Leading slashes are stripped so
            // that filePath joins the path below root rather than treating it as absolute; a URL
            // path "/v2/app.bin" becomes root/v2/app.bin.
            QString remotePath = ftp ? source : QUrl(source).path();
            while (remotePath.startsWith(u'/'))
                remotePath.remove(0, 1);
            const QString local = base.filePath(remotePath);
            QString why;
            // One unreadable file ends the whole run with that file's reason, and no partial text
            // is returned.
            const QByteArray hex = Sha256HexOfFile(local, &why);
            if (hex.isEmpty()) {
                if (error)
                    *error = why;
                return std::nullopt;
            }
            auto same = std::find_if(it->Hashes.begin(), it->Hashes.end(),
                                     [&](const auto &pair) { return pair.first == target; });
            // One target may be listed by both the FTP and the HTTP section of a version. That is
            // accepted only while both files hash the same.
            if (same == it->Hashes.end()) {
                it->Hashes.append({target, hex});
            } else if (same->second != hex) {
                if (error)
                    *error = QStringLiteral("Two different files are listed for the target \"%1\" of version \"%2\".")
                                 .arg(target, version);
                return std::nullopt;
            }
        }
    }

    // Every line as it was, without the old hash sections.
    QByteArray out;
    bool skipping = false;
    QByteArray normalised = text;
    // Line ends are normalised before splitting, so CR LF, CR and LF files split alike. The empty
    // piece after a final line end is then dropped so that no blank line is added.
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> lines = normalised.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : std::as_const(lines)) {
        // Each section line decides skipping anew: it is on for an old hash section, header
        // included, and off for any other section. Lines before the first section are therefore
        // always kept.
        if (const auto section = SectionOfLine(line))
            skipping = section->endsWith(kSha256Suffix, Qt::CaseInsensitive);
        if (!skipping)
            out += line + "\r\n";
    }
    // The new hash sections go after all other content, one per version, with targets in the order
    // the file sections listed them.
    for (const TVersionHashes &version : std::as_const(versions)) {
        out += '[' + (version.Version + kSha256Suffix).toUtf8() + "]\r\n";
        for (const auto &[target, hex] : version.Hashes)
            out += target.toUtf8() + '=' + hex + "\r\n";
    }
    return out;
}
