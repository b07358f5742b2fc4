// ut_runPlan: the run's settings and the chain of fenced folders.
#include "ut_runPlan.h"

#include "ut_classes.h"
#include "ut_versions.h"

// Copies the entry's fields into plain values; the versions folder is worked out only when
// versions are not off, so it stays empty otherwise.
TRunSettings TRunSettings::Of(const TDataObject &entry)
{
    TRunSettings settings;
    settings.source = entry.FSource;
    settings.dest = entry.FDest;
    settings.mask = entry.FFileMask;
    settings.copyType = entry.FCopyType;
    settings.versions = entry.FVersions;
    if (entry.FVersions != vmOff)
        settings.versionsFolder = VersionsFolderOf(entry.FDest, entry.FVersionsFolder);
    settings.keepDays = entry.FKeepDays;
    settings.deleteLimit = entry.FDeleteLimit;
    return settings;
}

TFencedFolder &TFencedChain::At(TFencedFolder &root, const QString &relative)
{
    // Compares the kept names with the parts of `relative` and reopens only below the first
    // difference: with the chain at "a/b/c/", asking for "a/d/" keeps "a", drops "b" and "c" and
    // opens "d" inside "a".
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < FNames.size() && common < parts.size() && FNames[common] == parts[common])
        ++common;
    FChain.resize(size_t(common));
    FNames.resize(common);
    for (qsizetype i = common; i < parts.size(); ++i) {
        TFencedFolder &parent = FChain.empty() ? root : *FChain.back();
        FChain.push_back(std::make_unique<TFencedFolder>(parent, parts[i]));
        FNames.append(parts[i]);
    }
    // An empty `relative` gives `root` itself.
    return FChain.empty() ? root : *FChain.back();
}

void TFencedChain::Clear()
{
    FChain.clear();
    FNames.clear();
}
