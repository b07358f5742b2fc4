// DiskRules: names, sizes and times the file systems of other systems take.
#include "DiskRules.h"

namespace {
QString NotAllowed(TFileSystemFamily family, const QString &why)
{
    return QStringLiteral("the name is not allowed on this disk (%1): %2")
        .arg(FamilyName(family), why);
}

bool IsReservedDeviceName(const QString &name)
{
    // The part before the first dot, without the spaces Windows drops; only
    // names of three or four letters there need a closer look.
    const qsizetype dot = name.indexOf(u'.');
    qsizetype length = dot < 0 ? name.size() : dot;
    while (length > 0 && name[length - 1] == u' ')
        --length;
    if (length != 3 && length != 4)
        return false;
    QString base = name.left(length);
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL")
        return true;
    return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT"))
        && base[3] >= u'1' && base[3] <= u'9';
}
} // namespace

QString NameNotAllowedReason(const QString &name, TFileSystemFamily family)
{
    if (family != ffFat && family != ffExFat)
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return NotAllowed(family, QStringLiteral("it contains a control character"));
        // A switch, not a search of the list: every copy's name passes here.
        switch (c.unicode()) {
        case u'"': case u'*': case u'/': case u':': case u'<': case u'>': case u'?':
        case u'\\': case u'|':
            return NotAllowed(family, QStringLiteral("it contains \"%1\"").arg(c));
        default:
            break;
        }
    }
    if (name.endsWith(u'.'))
        return NotAllowed(family, QStringLiteral("it ends with a dot"));
    if (name.endsWith(u' '))
        return NotAllowed(family, QStringLiteral("it ends with a space"));
    if (family == ffFat && IsReservedDeviceName(name))
        return NotAllowed(family, QStringLiteral("\"%1\" is a reserved device name")
                                      .arg(name.section(u'.', 0, 0).trimmed()));
    return QString();
}

std::optional<qint64> LargestFileSize(TFileSystemFamily family)
{
    if (family == ffFat)
        return (qint64(1) << 32) - 1;
    return std::nullopt;
}

QString FileTooLargeReason(qint64 size, TFileSystemFamily family)
{
    const auto largest = LargestFileSize(family);
    if (!largest || size <= *largest)
        return QString();
    return QStringLiteral("the file is too large for this disk (%1 takes files up to 4 GiB - 1 byte)")
        .arg(FamilyName(family));
}

bool KeepsLocalTimeOnly(TFileSystemFamily family)
{
    return family == ffFat;
}
