// ut_runPlan: the run's settings and the chain of fenced folders.
#include "ut_runPlan.h"

#include "ut_classes.h"

TRunSettings TRunSettings::Of(const TDataObject &entry)
{
    return TRunSettings{entry.FSource, entry.FDest, entry.FFileMask, entry.FCopyType};
}

TFencedFolder &TFencedChain::At(TFencedFolder &root, const QString &relative)
{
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
    return FChain.empty() ? root : *FChain.back();
}

void TFencedChain::Clear()
{
    FChain.clear();
    FNames.clear();
}
