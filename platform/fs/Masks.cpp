// Masks: the wildcard rule by which folders are listed.
#include "Masks.h"

namespace {
// On a mismatch it returns to the latest star and lets that star take one more character of the
// name; one backtrack point is enough because whatever an earlier star could take, the latest one
// can take as well.
bool MatchPlain(QStringView name, QStringView mask)
{
    // Iterative wildcard match with one backtrack point, letters folded.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size()
                   && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}
} // namespace

bool MatchesMask(QStringView name, QStringView mask)
{
    if (mask.isEmpty())
        return false;
    if (mask == u"*.*" || mask == u"*")
        return true;
    if (MatchPlain(name, mask))
        return true;
    const bool nameHasDot = name.contains(u'.');
    // Example: "readme" against "README.*" fails the plain match for want of a dot, then matches
    // "README" with letters folded.
    if (!nameHasDot && mask.endsWith(u".*"))
        return MatchPlain(name, mask.chopped(2));
    if (!nameHasDot && mask.endsWith(u'.') && mask.size() > 1)
        return MatchPlain(name, mask.chopped(1));
    return false;
}
