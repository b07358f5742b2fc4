// ut_jobList: reading and writing job list files.
#include "ut_jobList.h"

#include <QHash>
#include <cmath>

#include "LocaleFormats.h"
#include "ProfileFile.h"

using namespace Qt::StringLiterals;

namespace {

const QString cMain = u"Main"_s;
const QString cDefaultDestination = u"Default Destination"_s;

constexpr qint64 cMsPerDay = 86400000;

// Reads what JobListDateTimeText wrote. Parsing a locale format is costly and
// a job list repeats its dates and times (never-run entries, common run
// times), so one reader keeps what it has parsed for the length of a load.
class TDateTimeReader
{
public:
    TDateTime Read(const QString &text)
    {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return 0;
        // A date and a time first: a short date has at most three fields and a
        // long time three more, so no text reads both as a date alone and as a
        // date and a time, and the order costs no meaning. It saves a failed
        // parse of every date-time value.
        // A short date may itself hold blanks: try every blank as the split.
        for (qsizetype at = trimmed.indexOf(u' '); at > 0; at = trimmed.indexOf(u' ', at + 1)) {
            const QDate date = Date(trimmed.left(at).trimmed());
            if (!date.isValid())
                continue;
            const QTime time = Time(trimmed.mid(at + 1).trimmed());
            if (time.isValid())
                return OleFromParts(date, time);
        }
        const QDate whole = Date(trimmed);
        if (whole.isValid())
            return OleFromParts(whole, QTime(0, 0));
        return 0;
    }

private:
    QDate Date(const QString &text)
    {
        auto it = FDates.constFind(text);
        if (it == FDates.cend())
            it = FDates.insert(text, ParseShortDate(text));
        return *it;
    }
    QTime Time(const QString &text)
    {
        auto it = FTimes.constFind(text);
        if (it == FTimes.cend())
            it = FTimes.insert(text, ParseLongTime(text));
        return *it;
    }

    QHash<QString, QDate> FDates;
    QHash<QString, QTime> FTimes;
};

// The keys of an entry section, in the order they are written. Keys that later
// features add go after "CopyType" in both functions, each read with the
// default that leaves an entry from an older file as it was.
TJobListEntry ReadEntry(const TProfileFile &file, const QString &section, TDateTimeReader &dates)
{
    TJobListEntry entry;
    // "Caption" is only ever a copy of "Src"; "Next" is computed again.
    entry.Active = file.ReadBool(section, u"Active"_s, true);
    entry.Src = file.ReadString(section, u"Src"_s, QString());
    entry.Dest = file.ReadString(section, u"Dest"_s, QString());
    entry.FileExt = file.ReadString(section, u"FileExt"_s, QString());
    if (entry.FileExt.isEmpty())
        entry.FileExt = u"*.*"_s;
    entry.Schedule = file.ReadInteger(section, u"Schedule"_s, 0);
    entry.ScheduleTime = dates.Read(file.ReadString(section, u"Schedule Time"_s, QString()));
    entry.LastRun = dates.Read(file.ReadString(section, u"Last"_s, QString()));
    entry.ActionBefore = file.ReadString(section, u"ActionBefore"_s, QString());
    entry.ActionAfter = file.ReadString(section, u"ActionAfter"_s, QString());
    entry.CopyType = static_cast<quint8>(file.ReadInteger(section, u"CopyType"_s, 0));
    // A value out of its range reads as the default: a damaged limit must not
    // turn into "no limit", nor an unknown versions mode into some other one.
    const auto inRange = [](int value, int low, int high, int def) {
        return value >= low && value <= high ? value : def;
    };
    const TJobListEntry defaults;
    entry.DeleteLimit = inRange(file.ReadInteger(section, u"DeleteLimit"_s, defaults.DeleteLimit), 0, 100,
                                defaults.DeleteLimit);
    entry.Versions = inRange(file.ReadInteger(section, u"Versions"_s, defaults.Versions), 0, 2, defaults.Versions);
    entry.VersionsFolder = file.ReadString(section, u"VersionsFolder"_s, QString());
    entry.KeepDays = inRange(file.ReadInteger(section, u"KeepDays"_s, defaults.KeepDays), 0, 0x7fffffff,
                             defaults.KeepDays);
    entry.RunOnConnect = file.ReadBool(section, u"RunOnConnect"_s, false);
    // A negative count (a damaged file) is off, not a run on every change.
    entry.RunOnChange = qMax(0, file.ReadInteger(section, u"RunOnChange"_s, 0));
    return entry;
}

void WriteEntry(TProfileFile &file, const QString &section, const TJobListEntry &entry)
{
    file.WriteString(section, u"Caption"_s, entry.Src);
    file.WriteBool(section, u"Active"_s, entry.Active);
    file.WriteString(section, u"Src"_s, entry.Src);
    file.WriteString(section, u"Dest"_s, entry.Dest);
    file.WriteString(section, u"FileExt"_s, entry.FileExt);
    file.WriteInteger(section, u"Schedule"_s, entry.Schedule);
    file.WriteString(section, u"Schedule Time"_s, JobListDateTimeText(entry.ScheduleTime));
    file.WriteString(section, u"Last"_s, JobListDateTimeText(entry.LastRun));
    file.WriteString(section, u"Next"_s, JobListDateTimeText(entry.NextRun));
    file.WriteString(section, u"ActionBefore"_s, entry.ActionBefore);
    file.WriteString(section, u"ActionAfter"_s, entry.ActionAfter);
    file.WriteInteger(section, u"CopyType"_s, entry.CopyType);
    file.WriteInteger(section, u"DeleteLimit"_s, entry.DeleteLimit);
    file.WriteInteger(section, u"Versions"_s, entry.Versions);
    file.WriteString(section, u"VersionsFolder"_s, entry.VersionsFolder);
    file.WriteInteger(section, u"KeepDays"_s, entry.KeepDays);
    if (entry.RunOnConnect)
        file.WriteBool(section, u"RunOnConnect"_s, true);
    if (entry.RunOnChange > 0)
        file.WriteInteger(section, u"RunOnChange"_s, entry.RunOnChange);
}

} // namespace

// Date-time values go through their calendar parts, never through a zoned
// QDateTime: a value must read back as written even on the night the clocks
// change.
QString JobListDateTimeText(TDateTime value)
{
    double days = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - days) * cMsPerDay);
    // Rounded up to the next midnight: that is the next calendar day, also for
    // values before day 0, whose date part counts towards zero.
    if (ms >= cMsPerDay) {
        ms -= cMsPerDay;
        days += 1;
    }
    const QDate date = OleEpochDate().addDays(static_cast<qint64>(days));
    QString text = FormatShortDate(date);
    // The time is left out only at exactly midnight; a moment under a second
    // past it is written as 00:00:00 (fractions of a second are not kept: the
    // long time format has none).
    if (ms != 0)
        text += u" "_s + FormatLongTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    return text;
}

TDateTime JobListDateTimeValue(const QString &text)
{
    return TDateTimeReader().Read(text);
}

TJobList ReadJobList(const QString &path)
{
    const TProfileFile file(path);
    TDateTimeReader dates;
    TJobList list;
    list.DefaultDestination = file.ReadString(cMain, cDefaultDestination, QString());
    const QStringList sections = file.ReadSections();
    list.Entries.reserve(size_t(sections.size()));
    for (const QString &section : sections) {
        // Exactly "Main": a section "main" is an entry like any other.
        if (section == cMain)
            continue;
        list.Entries.push_back(ReadEntry(file, section, dates));
    }
    return list;
}

void WriteJobList(const QString &path, const TJobList &list)
{
    // The whole content is built anew and replaces the old file only once it is
    // completely written: a failed save leaves the old file whole.
    TProfileFile file(path, TProfileFile::psEmpty);
    file.SetAutoSave(false);
    file.WriteString(cMain, cDefaultDestination, list.DefaultDestination);
    for (size_t i = 0; i < list.Entries.size(); ++i)
        WriteEntry(file, QString::number(i), list.Entries[i]);
    file.Save();
}
