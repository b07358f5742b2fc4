// Descriptor: sections of the descriptor copy, folder creation and program start.
#include "Descriptor.h"

#include "ProfileFile.h"
#include "ShellOpen.h"

#include <QDir>
#include <QFileInfo>

// Example: "2.0" and "Files\FTP" give "2.0\Files\FTP". The backslash stays on every platform.
QString DescriptorSection(const QString &version, const QString &suffix)
{
    return version + u'\\' + suffix;
}

QString DescriptorLocalPath(const QString &text)
{
    QString path = text;
    // Every backslash is replaced: "bin\tools" becomes "bin/tools".
    path.replace(u'\\', u'/');
    return path;
}

int ReadDescriptorInfo(const QString &path, const QString &version, QStringList &lines,
                       bool &showDetails)
{
    const TProfileFile ini(path);
    lines = ini.ReadSection(DescriptorSection(version, QStringLiteral("Info")));
    // ShowDetails is read from a section that is not tied to the version, so one flag covers every
    // version.
    showDetails = ini.ReadBool(QStringLiteral("ShowDetails"), QStringLiteral("Show"), false);
    // The key and its section share the name UpdateID, under the version.
    return ini.ReadInteger(DescriptorSection(version, QStringLiteral("UpdateID")),
                           QStringLiteral("UpdateID"), 0);
}

void ReadFileLists(const QString &path, const QString &version, QStringList &ftpList,
                   QStringList &httpList)
{
    const TProfileFile ini(path);
    ftpList = ini.ReadSectionValues(DescriptorSection(version, QStringLiteral("Files\\FTP")));
    httpList = ini.ReadSectionValues(DescriptorSection(version, QStringLiteral("Files\\HTTP")));
}

void ReadRunList(const QString &path, const QString &version, QStringList &runList)
{
    const TProfileFile ini(path);
    runList = ini.ReadSectionValues(DescriptorSection(version, QStringLiteral("Run")));
}

QStringList TakeFileEntries(const QStringList &entries, bool showDetails, const TDescriptorLog &addLog,
                            QStringList *rawTargets)
{
    QStringList taken;
    if (rawTargets)
        rawTargets->clear();
    for (const QString &entry : entries) {
        // Split at the first "=" only, so a target may itself contain "=".
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0) {
            // A null raw target is added so rawTargets stays index for index with the returned
            // list.
            taken << entry; // the download operations skip these themselves
            if (rawTargets)
                rawTargets->append(QString());
            continue;
        }
        const QString source = entry.left(eq);
        const QString target = entry.mid(eq + 1);
        // A lone "*" is dropped like an empty target: with its marker removed it would name no
        // file.
        if (target.isEmpty() || target == u"*") {
            if (showDetails && addLog)
                addLog(QStringLiteral("Skipped: ") + source);
            continue;
        }
        // Only the target is turned into a local path. The server path or URL before "=" stays as
        // written.
        taken << source + u'=' + DescriptorLocalPath(target);
        if (rawTargets)
            rawTargets->append(target);
    }
    return taken;
}

void CreateDirectories(const QString &path, const QString &version, const QString &installDir,
                       bool showDetails, const TDescriptorLog &addLog)
{
    const TProfileFile ini(path);
    const QStringList entries = ini.ReadSectionValues(DescriptorSection(version, QStringLiteral("Directory")));
    // A default QDir is the working folder, so relative paths resolve against it.
    QDir dir; // the working folder, for bare names
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = DescriptorLocalPath(entry.left(eq));
        // Any value other than exactly "1" ("0", "yes", empty) skips the folder.
        if (entry.mid(eq + 1) != u"1")
            continue;
        // installDir and the name are joined with no separator added.
        const QString folder = installDir + name;
        // One level only: a nested folder is listed after its parent.
        if (dir.mkdir(folder)) {
            if (showDetails && addLog)
                addLog(QStringLiteral("Created: ") + folder);
            continue;
        }
        if (showDetails) {
            if (addLog)
                addLog(QStringLiteral("Can not create: ") + folder);
        } else {
            // The result of this second try is ignored, and nothing is logged.
            dir.mkdir(name);
        }
    }
}

void RunPrograms(const QStringList &runList, const QString &installDir)
{
    for (QString entry : runList) {
        // An entry containing "*" anywhere counts as absolute, and chop removes the last
        // character.
        const bool absolute = entry.contains(u'*');
        if (absolute)
            entry.chop(1);
        // Everything after the first "=". Without "=", indexOf gives -1 and the whole entry is
        // used.
        const QString value = entry.mid(entry.indexOf(u'=') + 1);
        // Only the program part becomes a local path. Parameters after the first "|" keep their
        // backslashes.
        const qsizetype bar = value.indexOf(u'|');
        const QString program = DescriptorLocalPath(bar < 0 ? value : value.left(bar));
        const QString parameters = bar < 0 ? QString() : value.mid(bar + 1);
        if (program.isEmpty())
            continue;
        if (absolute) {
            OpenWithShell(program, parameters);
            continue;
        }
        const QString file = installDir + program;
        // A relative program that is not an existing file under installDir is skipped silently.
        if (QFileInfo(file).isFile())
            OpenWithShell(file, parameters);
    }
}
