// FileSystem: POSIX implementation of listing, file facts and the safe copy.
#include "FileSystem.h"
#include "OleDateTime.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Only '*' and '?' are special. Example: mask "a*c" against "abbc": the star first takes nothing,
// 'c' then fails against 'b', and each retry lets the star take one more character until 'c' meets
// the last one. Letters compare after case folding, so "*.TXT" matches "a.txt".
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
    // Stars left at the end of the mask match the empty rest, so "abc*" matches "abc".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

QByteArray Native(const QString &path)
{
    return NativePath(path);
}

// A file name in the system's form for one call, without a heap allocation
// for the usual short ASCII name (a run converts two or three names per file).
class TNativeName {
public:
    // A name of fewer than 256 characters that is all ASCII is copied byte by byte into FBuffer,
    // which leaves room for the terminating zero; every other name goes through NativePath into
    // FLong.
    explicit TNativeName(const QString &name)
    {
        const qsizetype n = name.size();
        if (n < qsizetype(sizeof FBuffer)) {
            const char16_t *chars = reinterpret_cast<const char16_t *>(name.constData());
            qsizetype i = 0;
            for (; i < n && chars[i] < 0x80; ++i)
                FBuffer[i] = char(chars[i]);
            if (i == n) {
                FBuffer[n] = 0;
                FData = FBuffer;
                return;
            }
        }
        FLong = NativePath(name);
        FData = FLong.constData();
    }
    // Copying is refused because FData may point into the object's own FBuffer, and a copy would
    // go on pointing at the original's buffer.
    TNativeName(const TNativeName &) = delete;
    TNativeName &operator=(const TNativeName &) = delete;
    const char *constData() const { return FData; }

private:
    char FBuffer[256];
    QByteArray FLong;
    const char *FData = nullptr;
};

// Owns one descriptor and closes it on scope exit unless Release() hands it on, as Open does when
// a TOpenedFile takes the descriptor over.
class FdCloser {
public:
    explicit FdCloser(int fd) : FFd(fd) {}
    ~FdCloser() { if (FFd >= 0) ::close(FFd); }
    int Release() { const int fd = FFd; FFd = -1; return fd; }
    int Get() const { return FFd; }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
private:
    int FFd;
};

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when
// none starts there. Overlong forms, surrogates and values past U+10FFFF are
// not valid.
int Utf8SequenceAt(const unsigned char *p, qsizetype left, char32_t *code)
{
    const unsigned char b = p[0];
    int length;
    char32_t value;
    char32_t minimum;
    // The lead byte sets the length and the bits it carries: 110xxxxx starts two bytes, 1110xxxx
    // three, 11110xxx four; a continuation byte or a byte from 0xF8 up starts nothing.
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2; value = b & 0x1F; minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3; value = b & 0x0F; minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4; value = b & 0x07; minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is not valid either.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Example: C3 A9 gives length 2 and U+00E9, while C0 80 builds the value 0, below the two-byte
    // minimum 0x80, and is rejected as overlong.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}
} // namespace

// Decodes name bytes as UTF-8 without losing any: a byte that starts no valid sequence becomes
// U+DC00 plus that byte, which NativePath turns back into the same byte. ASCII bytes are always
// valid, so only bytes from 0x80 up land there, in U+DC80 to U+DCFF.
QString PathFromNative(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    // A name that is all ASCII is converted in one step.
    while (i < size && p[i] < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(bytes, size);
    QString text = QString::fromLatin1(bytes, i);
    text.reserve(size);
    while (i < size) {
        char32_t code = 0;
        const int length = Utf8SequenceAt(p + i, size - i, &code);
        if (length == 0) {
            text.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        // Code points past U+FFFF take two UTF-16 units, a surrogate pair.
        if (code >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return text;
}

// The inverse of PathFromNative: ASCII passes unchanged, U+DC80 to U+DCFF become the single raw
// byte they stand for, and everything else is encoded as UTF-8, so a name read from the disk maps
// back to its exact bytes.
QByteArray NativePath(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path[i].unicode();
        char32_t code = c;
        if (c < 0x80) {
            bytes.append(char(c));
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte that was not UTF-8 when the name was read.
            bytes.append(char(c - 0xDC00));
            continue;
        }
        // A high surrogate followed by a low one is joined into one code point and both units are
        // consumed; U+1F600 thus comes out as four bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode()))
            code = QChar::surrogateToUcs4(c, path[++i].unicode());
        char buffer[4];
        int length;
        // Example: U+00E9 gives 0xC0|0x03 and 0x80|0x29, the bytes C3 A9.
        if (code < 0x800) {
            buffer[0] = char(0xC0 | (code >> 6));
            buffer[1] = char(0x80 | (code & 0x3F));
            length = 2;
        } else if (code < 0x10000) {
            buffer[0] = char(0xE0 | (code >> 12));
            buffer[1] = char(0x80 | ((code >> 6) & 0x3F));
            buffer[2] = char(0x80 | (code & 0x3F));
            length = 3;
        } else {
            buffer[0] = char(0xF0 | (code >> 18));
            buffer[1] = char(0x80 | ((code >> 12) & 0x3F));
            buffer[2] = char(0x80 | ((code >> 6) & 0x3F));
            buffer[3] = char(0x80 | (code & 0x3F));
            length = 4;
        }
        bytes.append(buffer, length);
    }
    return bytes;
}

QString SystemErrorText(int error)
{
    return ErrnoText(error);
}

// Mask rules in the DOS manner: an empty mask matches nothing, while "*" and "*.*" match every
// name, one without a dot too.
bool MatchesMask(QStringView name, QStringView mask)
{
    if (mask.isEmpty())
        return false;
    if (mask == u"*.*" || mask == u"*")
        return true;
    if (MatchPlain(name, mask))
        return true;
    // A name without a dot also matches a mask ending in ".*" or in "." once that ending is
    // dropped, so "readme" matches "readme.*" and "readme."; a name with a dot gets only the plain
    // match.
    const bool nameHasDot = name.contains(u'.');
    if (!nameHasDot && mask.endsWith(u".*"))
        return MatchPlain(name, mask.chopped(2));
    if (!nameHasDot && mask.endsWith(u'.') && mask.size() > 1)
        return MatchPlain(name, mask.chopped(1));
    return false;
}

namespace {
// Lists the open folder `dir` (closed here) by mask.
QList<TFoundItem> ListOpenFolder(DIR *dir, const QString &mask, bool withAttributes)
{
    // dirFd belongs to `dir` and is closed with it by closedir below; the stat calls go through
    // it, so each name is looked up inside this very folder.
    const int dirFd = ::dirfd(dir);
    QList<TFoundItem> items;
    while (dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        // "." and ".." are never listed.
        if ((raw[0] == '.' && raw[1] == 0) || (raw[0] == '.' && raw[1] == '.' && raw[2] == 0))
            continue;
        TFoundItem item;
        item.name = PathFromNative(raw, qsizetype(std::strlen(raw)));
        if (!MatchesMask(item.name, mask))
            continue;
        // A leading dot marks the item hidden.
        item.hidden = raw[0] == '.';
        item.isLink = entry->d_type == DT_LNK;
        // Links and DT_UNKNOWN entries always go through stat, and so does every entry when
        // attributes are wanted.
        if (!withAttributes && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            // The directory entry says what it is; no stat needed.
            item.isFolder = entry->d_type == DT_DIR;
            items.append(std::move(item));
            continue;
        }
        struct stat st;
        // Where the file system reports DT_UNKNOWN, an lstat tells whether the entry is a link.
        if (entry->d_type == DT_UNKNOWN && ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0)
            item.isLink = S_ISLNK(st.st_mode);
        // This stat follows links, so a link to a folder is listed with isFolder set and with
        // readOnly taken from its target; readOnly means the owner's write bit is off.
        if (::fstatat(dirFd, raw, &st, 0) == 0) {
            item.isFolder = S_ISDIR(st.st_mode);
            item.readOnly = (st.st_mode & S_IWUSR) == 0;
        } else {
            // A dangling link or a vanished item: listed as a file, as it stands.
            item.isFolder = entry->d_type == DT_DIR;
        }
        items.append(std::move(item));
    }
    ::closedir(dir);
    return items;
}
} // namespace

std::optional<QList<TFoundItem>> ListFolder(const QString &folder, const QString &mask,
                                            bool withAttributes)
{
    // An empty folder name lists the current working folder.
    const QByteArray native = Native(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return std::nullopt;
    return ListOpenFolder(dir, mask, withAttributes);
}

bool CanListFolder(const QString &folder)
{
    DIR *dir = ::opendir(Native(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// stat follows links, so a link gives the identity of what it points to; device and inode together
// name one file on the system.
std::optional<TFileId> FileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}

namespace {
// Every open for reading: a named pipe or device in a tree must not hold the
// run waiting for a writer (regular files read the same either way).
constexpr int kReadOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
} // namespace

std::optional<qint64> FileSizeOfPath(const QString &path)
{
    // The size comes from an opened file rather than a stat of the path: a file that cannot be
    // opened has no size, and a folder opens but gives nullopt.
    FdCloser fd(::open(Native(path).constData(), kReadOpenFlags));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return static_cast<qint64>(st.st_size);
}

namespace {
// localtime_r takes the C library's time-zone lock, which the UI thread's own
// clock reads contend for while a run checks thousands of files. Zone offsets
// change only at quarter-hour instants, so the offset found for one quarter
// hour holds for every time in it.
bool LocalTimeOf(time_t seconds, std::tm &local)
{
    constexpr time_t kQuarter = 900;
    struct TOffsetCache {
        time_t quarter = -1;
        long offset = 0;
        bool valid = false;
    };
    thread_local TOffsetCache cache;
    // Quarters are counted only for times from 1970 on; an earlier time always goes to localtime_r
    // and leaves the cache invalid.
    const time_t quarter = seconds >= 0 ? seconds / kQuarter : -1;
    // Example: seconds 1000 and 1799 share quarter 1, so the second is computed from the offset
    // cached for the first, while 1800 starts quarter 2 and calls localtime_r again.
    if (quarter < 0 || quarter != cache.quarter || !cache.valid) {
        if (!::localtime_r(&seconds, &local))
            return false;
        cache.quarter = quarter;
        // tm_gmtoff is the offset east of UTC in seconds, daylight saving included, so adding it
        // to the UTC seconds gives local wall-clock seconds.
        cache.offset = local.tm_gmtoff;
        cache.valid = quarter >= 0;
        return true;
    }
    // Plain calendar arithmetic instead of gmtime_r, which takes that same lock.
    const long long shifted = static_cast<long long>(seconds) + cache.offset;
    // Division truncates toward zero, so a negative remainder is moved into the previous day: -1
    // second becomes day -1 at 86399 seconds.
    long long days = shifted / 86400;
    long long secs = shifted % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from a day count since 1970-01-01 (proleptic Gregorian, eras
    // of 400 years starting on 1 March).
    days += 719468;
    // 146097 is the number of days in 400 years. Example: day 0 (1970-01-01) becomes 719468, era
    // 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthFromMarch 10, which is January, day
    // 1, in year 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // Only the date and time of day are filled on this path; weekday, day of year and the zone
    // fields stay zero, unlike in a localtime_r result.
    local = std::tm{};
    local.tm_year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900);
    local.tm_mon = static_cast<int>(month - 1);
    local.tm_mday = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    local.tm_hour = static_cast<int>(secs / 3600);
    local.tm_min = static_cast<int>(secs / 60 % 60);
    local.tm_sec = static_cast<int>(secs % 60);
    return true;
}

// Packs the local modification time into 32 bits: years since 1980 in bits 25 to 31, month in 21
// to 24, day in 16 to 20, hour in 11 to 15, minute in 5 to 10 and seconds halved in 0 to 4, so odd
// seconds round down.
std::optional<quint32> DosDateTimeOfStat(const struct stat &st)
{
    std::tm local{};
    // Fractions of a second are dropped.
    const time_t seconds = st.st_mtim.tv_sec;
    if (!LocalTimeOf(seconds, local))
        return std::nullopt;
    const int year = local.tm_year + 1900;
    // Seven year bits hold 0 to 127, hence 1980 to 2107; any other year has no DOS time. Example:
    // 2024-03-05 14:30:41 gives (44<<25)|(3<<21)|(5<<16)|(14<<11)|(30<<5)|20.
    if (year < 1980 || year > 2107)
        return std::nullopt;
    return (quint32(year - 1980) << 25) | (quint32(local.tm_mon + 1) << 21)
        | (quint32(local.tm_mday) << 16) | (quint32(local.tm_hour) << 11)
        | (quint32(local.tm_min) << 5) | quint32(local.tm_sec / 2);
}
} // namespace

// stat follows links: the time is that of the link's target.
std::optional<quint32> DosDateTimeOfFile(const QString &path)
{
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0)
        return std::nullopt;
    return DosDateTimeOfStat(st);
}

namespace {
// Size and time from one open relative to `dirFd` (AT_FDCWD: a whole path).
TFileFacts FactsAt(int dirFd, const char *path)
{
    TFileFacts facts;
    struct stat st;
    FdCloser fd(::openat(dirFd, path, kReadOpenFlags));
    // A folder yields a time but no size.
    if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            facts.openedSize = static_cast<qint64>(st.st_size);
        facts.dosTime = DosDateTimeOfStat(st);
    } else if (fd.Get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Not there at all: a stat could find no time either.
    } else if (::fstatat(dirFd, path, &st, 0) == 0) {
        // Any other open failure, such as a file that may not be read, still leaves a stat, which
        // gives the time but no size.
        facts.dosTime = DosDateTimeOfStat(st);
    }
    return facts;
}

// True when there is no file: a folder in its place counts as missing, while a stat error other
// than ENOENT or ENOTDIR, such as EACCES, counts as present.
bool MissingAt(int dirFd, const char *path)
{
    struct stat st;
    if (::fstatat(dirFd, path, &st, 0) == 0)
        return S_ISDIR(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}
} // namespace

TFileFacts FileFactsOf(const QString &path)
{
    return FactsAt(AT_FDCWD, Native(path).constData());
}

TOpenedFile::~TOpenedFile()
{
    Close();
}

TOpenedFile::TOpenedFile(TOpenedFile &&other) noexcept
{
    *this = std::move(other);
}

TOpenedFile &TOpenedFile::operator=(TOpenedFile &&other) noexcept
{
    if (this != &other) {
        // Closing first keeps this object's own descriptor from leaking; std::exchange leaves
        // `other` at -1 so its destructor closes nothing.
        Close();
        FFd = std::exchange(other.FFd, -1);
        FRegular = other.FRegular;
        FSize = other.FSize;
        FMode = other.FMode;
        FTimes[0] = other.FTimes[0];
        FTimes[1] = other.FTimes[1];
        FChanged = other.FChanged;
        FError = other.FError;
        FFacts = other.FFacts;
    }
    return *this;
}

QString TOpenedFile::ErrorText() const
{
    if (IsOpen())
        return QString();
    // With no error recorded, the text is that of ENOENT.
    return ErrnoText(FError ? FError : ENOENT);
}

void TOpenedFile::Close()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
}

// A trailing '/' is added so that names can be appended directly; an empty path opens nothing and
// counts as missing.
TFolderHandle::TFolderHandle(const QString &folder)
    : FFolder(folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/')
{
    // O_PATH needs no read right on the folder itself, just like the lookups
    // through it that the path functions make.
    if (!folder.isEmpty()) {
        const QByteArray native = Native(FFolder);
        FFd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        FError = FFd < 0 ? errno : 0;
        // FWasMissing tells a folder that is not there (ENOENT, or ENOTDIR for a file in the path)
        // from one that exists but cannot be opened.
        FWasMissing = FFd < 0 && (errno == ENOENT || errno == ENOTDIR);
    } else {
        FError = ENOENT;
        FWasMissing = true;
    }
}

// Opens `name` through the parent's descriptor, so the child lies in the very folder the parent
// opened even if the parent's path has changed since; a link named `name` is followed. A failed
// parent passes its error and missing state on without a system call.
TFolderHandle::TFolderHandle(const TFolderHandle &parent, const QString &name)
    : FFolder(parent.FFolder + name + u'/')
{
    if (parent.FFd < 0) {
        FError = parent.FError;
        FWasMissing = parent.FWasMissing;
        return;
    }
    FFd = ::openat(parent.FFd, Native(name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FError = FFd < 0 ? errno : 0;
    FWasMissing = FFd < 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Opens by path only when not open yet: an open handle keeps its descriptor and an empty path
// stays closed.
bool TFolderHandle::Reopen()
{
    if (FFd >= 0 || FFolder.isEmpty())
        return FFd >= 0;
    FFd = ::open(Native(FFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FError = FFd < 0 ? errno : 0;
    return FFd >= 0;
}

std::optional<TFileId> TFolderHandle::Id() const
{
    struct stat st;
    if (FFd < 0 || ::fstat(FFd, &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}

std::optional<QList<TFoundItem>> TFolderHandle::List(const QString &mask, bool withAttributes,
                                                     int *error) const
{
    if (FFd < 0) {
        if (error)
            *error = FError;
        return std::nullopt;
    }
    // The O_PATH descriptor cannot be read, so "." is opened again for reading; fdopendir then
    // owns the new descriptor and the handle keeps its own.
    const int fd = ::openat(FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int why = errno;
        // When fdopendir fails the descriptor was not handed over, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = why;
        return std::nullopt;
    }
    return ListOpenFolder(dir, mask, withAttributes);
}

// Returns 0 or an errno value. lstat does not follow links, so a link is removed itself and never
// its target; a folder gives EISDIR and stays. A closed handle returns its open error, or ENOENT.
int TFolderHandle::DeleteFile(const QString &name) const
{
    if (FFd < 0)
        return FError ? FError : ENOENT;
    const QByteArray native = Native(name);
    struct stat st;
    if (::fstatat(FFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return ::unlinkat(FFd, native.constData(), 0) == 0 ? 0 : errno;
}

// Keeps a readable descriptor of the folder and the device it lies on; on any failure it keeps
// none and Sync falls back to sync().
TFileSystemSync::TFileSystemSync(const TFolderHandle &folder)
{
    if (folder.FFd < 0)
        return;
    // syncfs wants a descriptor that is more than a path.
    FdCloser fd(::openat(folder.FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
        return;
    FDevice = st.st_dev;
    FFd = fd.Release();
}

TFileSystemSync::~TFileSystemSync()
{
    if (FFd >= 0)
        ::close(FFd);
}

TFileSystemSync::TFileSystemSync(TFileSystemSync &&other) noexcept
    : FFd(std::exchange(other.FFd, -1))
    , FDevice(std::exchange(other.FDevice, 0))
{
}

TFileSystemSync &TFileSystemSync::operator=(TFileSystemSync &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
        FDevice = std::exchange(other.FDevice, 0);
    }
    return *this;
}

int TFileSystemSync::Sync() const
{
    if (FFd < 0) {
        // A folder we may not read: write back every file system instead.
        ::sync();
        return 0;
    }
    // syncfs writes back the whole file system that holds the folder, not just one file.
    return ::syncfs(FFd) == 0 ? 0 : errno;
}

// Opens `name` through the folder and records size, permission bits, access, modification and
// change times from one fstat, so a later copy checks them against the very file it holds.
TOpenedFile TFolderHandle::Open(const QString &name) const
{
    TOpenedFile file;
    if (FFd < 0) {
        // A handle whose folder was missing reports ENOENT for every name in it.
        file.FError = FWasMissing ? ENOENT : FError;
        return file;
    }
    const TNativeName native(name);
    struct stat st;
    FdCloser fd(::openat(FFd, native.constData(), kReadOpenFlags));
    if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            file.FFacts.openedSize = static_cast<qint64>(st.st_size);
        file.FFacts.dosTime = DosDateTimeOfStat(st);
        file.FRegular = S_ISREG(st.st_mode);
        file.FSize = static_cast<qint64>(st.st_size);
        file.FMode = st.st_mode & 07777;
        file.FTimes[0] = st.st_atim;
        file.FTimes[1] = st.st_mtim;
        file.FChanged = st.st_ctim;
        // Only a successful open and fstat hand the descriptor to the TOpenedFile; otherwise
        // FdCloser closes it.
        file.FFd = fd.Release();
    } else {
        file.FError = errno;
        // When the open failed for a reason other than absence, a stat may still give the time, as
        // in FactsAt.
        if (fd.Get() < 0 && errno != ENOENT && errno != ENOTDIR
            && ::fstatat(FFd, native.constData(), &st, 0) == 0)
            file.FFacts.dosTime = DosDateTimeOfStat(st);
    }
    return file;
}

TFolderHandle::~TFolderHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

TFileFacts TFolderHandle::FactsOf(const QString &name) const
{
    if (FFd < 0)
        return TFileFacts{};
    return FactsAt(FFd, TNativeName(name).constData());
}

// A closed handle answers for every name with its folder's missing state.
bool TFolderHandle::IsMissing(const QString &name) const
{
    if (FFd < 0)
        return FWasMissing;
    // After ListNames or UseNames the answer comes from that snapshot without a system call: a
    // file made afterwards counts as missing, and so does the name of a folder, since only files
    // are stored.
    if (FNamesListed)
        return !FFileNames.contains(name);
    return MissingAt(FFd, TNativeName(name).constData());
}

void TFolderHandle::ListNames()
{
    // A failed listing sets no names, so IsMissing keeps asking the disk unless names were listed
    // before.
    const auto items = List(QStringLiteral("*.*"), false);
    if (items)
        UseNames(*items);
}

void TFolderHandle::UseNames(const QList<TFoundItem> &items)
{
    FFileNames.clear();
    FFileNames.reserve(items.size());
    for (const TFoundItem &item : items) {
        if (!item.isFolder)
            FFileNames.insert(item.name);
    }
    FNamesListed = true;
}

// Like FactsOf, but from a stat alone without opening the file; the stat follows links.
TFileFacts TFolderHandle::StatFactsOf(const QString &name) const
{
    TFileFacts facts;
    struct stat st;
    if (FFd < 0 || ::fstatat(FFd, TNativeName(name).constData(), &st, 0) != 0)
        return facts;
    if (!S_ISDIR(st.st_mode))
        facts.openedSize = static_cast<qint64>(st.st_size);
    facts.dosTime = DosDateTimeOfStat(st);
    return facts;
}

namespace {
std::optional<TFileId> IdOfFd(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return TFileId{st.st_dev, st.st_ino};
}
} // namespace

// The root points FRoot at itself and every child copies that pointer, so the whole tree checks
// against one root identity and one avoided folder. Nothing is opened until State() is first
// asked.
TFencedFolder::TFencedFolder(const QString &rootPath, std::optional<TFileId> avoid)
    : FRoot(this)
    , FAvoid(avoid)
{
    FHandle.FFolder = rootPath.isEmpty() || rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
}

TFencedFolder::TFencedFolder(TFencedFolder &parent, const QString &name)
    : FParent(&parent)
    , FRoot(parent.FRoot)
    , FName(name)
{
    FHandle.FFolder = parent.Folder() + name + u'/';
}

// The root's identity comes from its open handle, so it is known only once the root has been
// opened.
std::optional<TFileId> TFencedFolder::RootId() const
{
    return FRoot->FHandle.Id();
}

TFencedFolder::TState TFencedFolder::State()
{
    // The folder is opened on the first call; later calls return the stored state until Open runs
    // again.
    if (!FOpened)
        Open();
    return FState;
}

QString TFencedFolder::Reason()
{
    if (State() == fsOpen)
        return QString();
    return FWhy;
}

bool TFencedFolder::LeadsIntoRoot(int fd, QString *why) const
{
    // Climbs from the folder to the top of the file system: the root of the
    // tree must come before the avoided folder and before the top.
    const auto rootId = RootId();
    const auto avoid = FRoot->FAvoid;
    // The descriptor is duplicated so that the climb can close each step while the caller's `fd`
    // stays open.
    int current = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool inside = false;
    // The step cap bounds the climb; it also ends when a step cannot be identified or opened.
    for (int step = 0; step < 100000 && current >= 0; ++step) {
        const auto id = IdOfFd(current);
        if (!id)
            break;
        if (avoid && *id == *avoid) {
            ::close(current);
            *why = QStringLiteral("the folder lies inside the source folder");
            return false;
        }
        if (rootId && *id == *rootId) {
            inside = true;
            break;
        }
        const int up = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        // At the top of a file system ".." is the folder itself, which ends the climb; a failed
        // open of ".." ends it too.
        const bool atTop = up < 0 || IdOfFd(up) == id;
        ::close(current);
        current = up;
        if (atTop)
            break;
    }
    if (current >= 0)
        ::close(current);
    // Reaching the top, or stopping early, without meeting the root refuses the link.
    if (inside)
        return true;
    *why = QStringLiteral("a link leads outside the destination folder");
    return false;
}

// Every call starts over: the old descriptor is closed and the state starts as missing with the
// ENOENT text, which stands when the root path is empty or a child is not there.
void TFencedFolder::Open()
{
    FOpened = true;
    FState = fsMissing;
    FWhy = ErrnoText(ENOENT);
    if (FHandle.FFd >= 0) {
        ::close(FHandle.FFd);
        FHandle.FFd = -1;
    }
    int fd = -1;
    if (!FParent) {
        if (FHandle.FFolder.isEmpty())
            return;
        // The root is opened by its path with links followed, so the root itself may be a link.
        fd = ::open(Native(FHandle.FFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            FState = error == ENOENT ? fsMissing : fsUnreadable;
            FWhy = ErrnoText(error);
            FHandle.FError = error;
            FHandle.FWasMissing = error == ENOENT;
            return;
        }
    } else {
        // A child opens only when its parent did, which opens the chain above on first use;
        // otherwise it takes over the parent's state and reason.
        const TState parentState = FParent->State();
        if (parentState != fsOpen) {
            FState = parentState;
            FWhy = FParent->FWhy;
            FHandle.FError = FParent->FHandle.FError;
            FHandle.FWasMissing = parentState == fsMissing;
            return;
        }
        const int parentFd = FParent->FHandle.FFd;
        const QByteArray native = Native(FName);
        // With O_DIRECTORY and O_NOFOLLOW a link fails here with ENOTDIR or ELOOP instead of being
        // followed; the lstat below tells a link from a plain file in the way.
        fd = ::openat(parentFd, native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat st;
            // Not there: the initial fsMissing state and its ENOENT text stay.
            if (error == ENOENT) {
                FHandle.FError = error;
                FHandle.FWasMissing = true;
                return;
            }
            if ((error == ENOTDIR || error == ELOOP)
                && ::fstatat(parentFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode)) {
                // A link: taken only when it leads back into the tree.
                fd = ::openat(parentFd, native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                QString why;
                if (fd < 0 || !LeadsIntoRoot(fd, &why)) {
                    if (fd >= 0)
                        ::close(fd);
                    FState = fsRefused;
                    FWhy = why.isEmpty() ? QStringLiteral("a link leads outside the destination folder")
                                         : why;
                    FHandle.FError = EACCES;
                    return;
                }
            } else {
                // A non-link that is not a folder is refused; other errors, such as EACCES, make
                // the folder unreadable.
                FState = error == ENOTDIR ? fsRefused : fsUnreadable;
                FWhy = ErrnoText(error);
                FHandle.FError = error;
                return;
            }
        }
    }
    // A plain folder and a followed link alike are refused when they are the avoided folder
    // itself.
    const auto id = IdOfFd(fd);
    if (FRoot->FAvoid && id == FRoot->FAvoid) {
        ::close(fd);
        FState = fsRefused;
        FWhy = QStringLiteral("the folder lies inside the source folder");
        FHandle.FError = EACCES;
        return;
    }
    FHandle.FFd = fd;
    FHandle.FError = 0;
    FHandle.FWasMissing = false;
    FState = fsOpen;
    FWhy.clear();
}

bool TFencedFolder::Make(QString *why)
{
    TState state = State();
    if (state == fsMissing) {
        bool made = false;
        if (!FParent) {
            made = ForceFolders(FHandle.FFolder);
        } else if (FParent->Make(why)) {
            made = ::mkdirat(FParent->FHandle.FFd, Native(FName).constData(), 0777) == 0
                || errno == EEXIST;
            if (!made)
                FWhy = ErrnoText(errno);
        }
        if (made)
            Open();
        else if (FParent && !FParent->FWhy.isEmpty() && FParent->State() != fsOpen)
            FWhy = FParent->FWhy;
        state = FState;
    }
    // `why` is written only on failure.
    if (state != fsOpen && why)
        *why = FWhy;
    return state == fsOpen;
}

// Unpacks the fields that DosDateTimeOfStat packs, seconds coming back even; an impossible date or
// time, such as month 0, gives 0.
double DosDateTimeToOle(quint32 dos)
{
    const int year = int(dos >> 25) + 1980;
    const int month = int((dos >> 21) & 0x0F);
    const int day = int((dos >> 16) & 0x1F);
    const int hour = int((dos >> 11) & 0x1F);
    const int minute = int((dos >> 5) & 0x3F);
    const int second = int(dos & 0x1F) * 2;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return 0;
    // Plain calendar arithmetic: a DOS time is a wall-clock reading, no zone.
    return OleFromDate(date, (hour * 3600 + minute * 60 + second) / 86400.0);
}

// stat follows links: a link to a file counts, while a link to a folder or a dangling link does
// not.
bool FileExists(const QString &path)
{
    struct stat st;
    return ::stat(Native(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A folder counts as missing; a stat error other than ENOENT or ENOTDIR counts as not missing.
bool FileIsMissing(const QString &path)
{
    struct stat st;
    if (::stat(Native(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

// Example: "/a/b/" is trimmed to "/a/b", then mkdir runs for "/a" and "/a/b", each ignoring
// EEXIST. The final stat confirms a folder, so a file already at the full path fails although
// mkdir only reported EEXIST.
bool ForceFolders(const QString &path)
{
    if (path.isEmpty())
        return false;
    QByteArray native = Native(path);
    // Trailing slashes go, but "/" itself stays.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    // Makes each missing step from the top down.
    for (qsizetype at = native.startsWith('/') ? 1 : 0; at <= native.size(); ++at) {
        // A step is made at each '/' and once more at the end (at equal to the size) for the whole
        // path; for a relative path the empty step before position 0 is skipped.
        if (at < native.size() && native[at] != '/')
            continue;
        const QByteArray step = native.left(at);
        if (!step.isEmpty() && ::mkdir(step.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// On until UseUnnamedTemporaries turns it off; read at each copy.
std::atomic<bool> gUnnamedTemporaries{true};

// Where a copy goes: `name` relative to `dirFd`, which is the open target
// folder, or AT_FDCWD with the folder's path in `name` and `prefix`.
struct TTargetPlace {
    int dirFd = AT_FDCWD;
    QByteArray prefix;   // folder part of `name` ("" when dirFd is the folder)
    QByteArray base;     // the target's own name
    QByteArray Name() const { return prefix + base; }
    // Example: prefix "/d/" and base "report.txt" give "/d/.report.txt.vantor-" followed by a
    // random number in base 36; the leading dot makes ListOpenFolder mark it hidden.
    QByteArray TempName() const
    {
        // At most 1 + 200 + 8 + 7 bytes: fits the 255-byte name limit of the
        // common file systems whatever the length of the target's name.
        constexpr qsizetype kMaxBase = 200;
        return prefix + '.' + base.left(kMaxBase) + ".vantor-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    }
    // The folder for O_TMPFILE: "." relative to dirFd when that is the open folder.
    const char *Folder() const { return prefix.isEmpty() ? "." : prefix.constData(); }
};

// times[0] is the access time and times[1] the modification time, the order futimens takes;
// `changed` is the status change time.
struct TSourceFacts {
    int fd;
    qint64 size;
    quint32 mode;
    std::timespec times[2];
    std::timespec changed;
};

// Set by SetCopyStepHook; a set hook is called with the context after each chunk copied.
std::atomic<TCopyStepHook> gCopyStepHook{nullptr};
std::atomic<void *> gCopyStepContext{nullptr};

bool SameTime(const std::timespec &a, const std::timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the source is still as it was when it was opened: a file written to
// while we copied it would give a copy that is half old, half new, and its
// unchanged-looking time would keep the next run from healing it.
bool SourceUnchanged(const TSourceFacts &source, QString *why)
{
    struct stat st;
    if (::fstat(source.fd, &st) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    // The change time catches a write even when the modification time was set back afterwards.
    if (st.st_size != source.size || !SameTime(st.st_mtim, source.times[1])
        || !SameTime(st.st_ctim, source.changed)) {
        *why = QStringLiteral("the file changed while it was copied");
        return false;
    }
    return true;
}

// Contents from the start of `source` into `outFd`. The kernel copies (and may
// share extents); sendfile is the fallback for file systems where
// copy_file_range cannot work. Explicit offsets keep `source`'s own position
// untouched, so the same open file can be copied again.
bool CopyContents(const TSourceFacts &source, int outFd, const std::atomic<bool> *stop,
                  QString *why)
{
    // 8 MiB per call: a 20 MiB file goes in chunks of 8, 8 and 4 MiB, with a stop check before and
    // a hook call after each.
    constexpr size_t kChunk = size_t(8) << 20;
    bool useSendfile = false;
    off_t done = 0;
    while (done < source.size) {
        if (stop && stop->load()) {
            *why = QStringLiteral("stopped");
            return false;
        }
        const size_t want = size_t(std::min<off_t>(source.size - done, off_t(kChunk)));
        off_t inOffset = done;
        ssize_t n;
        if (!useSendfile) {
            // The output offset is null, so writing advances the output file's own position, which
            // starts at 0 in the fresh file.
            n = ::copy_file_range(source.fd, &inOffset, outFd, nullptr, want, 0);
            // These errors mean copy_file_range cannot serve this pair of files; the same chunk is
            // retried with sendfile, which stays in use for the rest of this copy.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS
                          || errno == EOPNOTSUPP || errno == EBADF)) {
                useSendfile = true;
                continue;
            }
        } else {
            n = ::sendfile(outFd, source.fd, &inOffset, want);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *why = ErrnoText(errno);
            return false;
        }
        if (n == 0)
            break;  // the source shrank while we copied: caught below
        done += n;
        if (const TCopyStepHook hook = gCopyStepHook.load())
            hook(gCopyStepContext.load());
    }
    if (done < source.size) {
        *why = QStringLiteral("the file changed while it was copied");
        return false;
    }
    if (stop && stop->load()) {
        *why = QStringLiteral("stopped");
        return false;
    }
    return true;
}

bool SetModeAndTimes(const TSourceFacts &source, int outFd, QString *why)
{
    // Mode and times are set after the contents, since writing would change the modification time
    // again; the mode replaces the 0600 the file was created with.
    if (::fchmod(outFd, source.mode) != 0 || ::futimens(outFd, source.times) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    return true;
}

// Set once linking by the descriptor itself has been refused: it needs a
// capability (CAP_DAC_READ_SEARCH) that a normal user's process lacks.
std::atomic<bool> gLinkByFdRefused{false};

// Gives the unnamed file `fd` the name `name` in the place's folder; 0 or the
// error number.
int LinkUnnamed(int fd, const TTargetPlace &place, const QByteArray &name)
{
    // The flag is process-wide: after the first ENOENT or EPERM, every later call goes straight to
    // the /proc path.
    if (!gLinkByFdRefused.load(std::memory_order_relaxed)) {
        // Spares the walk through /proc where it is allowed.
        if (::linkat(fd, "", place.dirFd, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        // Other errors, EEXIST among them, go back to the caller unchanged.
        if (errno != ENOENT && errno != EPERM)
            return errno;
        gLinkByFdRefused.store(true, std::memory_order_relaxed);
    }
    char procPath[40];
    // The buffer holds "/proc/self/fd/" and any int.
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    // AT_SYMLINK_FOLLOW makes linkat take the file the /proc entry refers to, not the entry
    // itself.
    if (::linkat(AT_FDCWD, procPath, place.dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Renames the complete, closed temporary `temp` over the target; the
// temporary is gone afterwards whatever happens.
bool RenameIntoPlace(const TTargetPlace &place, const QByteArray &temp, QString *why)
{
    // renameat replaces an existing target in one step, so the target's name always refers to
    // either the old or the new whole file.
    if (::renameat(place.dirFd, temp.constData(), place.dirFd, place.Name().constData()) == 0)
        return true;
    *why = ErrnoText(errno);
    ::unlinkat(place.dirFd, temp.constData(), 0);
    return false;
}

enum class TUnnamedResult { Done, Failed, NotPossible };

// The copy into a new target through an unnamed file. NotPossible (with
// nothing left behind) when the file system has no unnamed files or they
// cannot be linked here; the caller then uses a named temporary.
TUnnamedResult CopyUnnamed(const TSourceFacts &source, const TTargetPlace &place,
                           bool targetMissing, const std::atomic<bool> *stop, QString *why)
{
    // O_TMPFILE creates a file without a name in the folder; it becomes visible only when linked.
    const int outFd = ::openat(place.dirFd, place.Folder(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                               0600);
    if (outFd < 0)
        return TUnnamedResult::NotPossible;  // any reason: the named path finds its own
    FdCloser out(outFd);
    // Closing the unnamed file throws it away: nothing to clean up on failure.
    if (!CopyContents(source, out.Get(), stop, why) || !SetModeAndTimes(source, out.Get(), why)
        || !SourceUnchanged(source, why))
        return TUnnamedResult::Failed;

    // A target that is there is replaced through a temporary name below.
    int linkError = targetMissing ? LinkUnnamed(out.Get(), place, place.Name()) : EEXIST;
    // Example: with the target missing, the direct link succeeds and the copy is done; with the
    // target present, EEXIST is taken as given and the temporary-name route below runs.
    if (linkError == 0) {
        if (::close(out.Release()) != 0) {
            // The contents may not have made it to the disk: no target then.
            *why = ErrnoText(errno);
            ::unlinkat(place.dirFd, place.Name().constData(), 0);
            return TUnnamedResult::Failed;
        }
        return TUnnamedResult::Done;
    }
    // Any other link error means the unnamed file cannot be named here; closing it discards it,
    // and the caller falls back to a named temporary.
    if (linkError != EEXIST)
        return TUnnamedResult::NotPossible;

    // The target came into being meanwhile: name the finished file and
    // rename it over the target, as for any replacement.
    QByteArray temp;
    // Up to 16 random names are tried, and only EEXIST leads to another try.
    for (int attempt = 0; attempt < 16 && linkError == EEXIST; ++attempt) {
        temp = place.TempName();
        linkError = LinkUnnamed(out.Get(), place, temp);
    }
    if (linkError != 0) {
        *why = ErrnoText(linkError);
        return TUnnamedResult::Failed;
    }
    if (::close(out.Release()) != 0) {
        *why = ErrnoText(errno);
        ::unlinkat(place.dirFd, temp.constData(), 0);
        return TUnnamedResult::Failed;
    }
    return RenameIntoPlace(place, temp, why) ? TUnnamedResult::Done : TUnnamedResult::Failed;
}

bool CopyNamed(const TSourceFacts &source, const TTargetPlace &place,
               const std::atomic<bool> *stop, QString *why)
{
    QByteArray temp;
    int outFd = -1;
    // O_EXCL makes the open fail on a name that exists, so no existing file is reused as the
    // temporary; up to 16 random names are tried, and any error other than EEXIST stops at once.
    for (int attempt = 0; attempt < 16 && outFd < 0; ++attempt) {
        temp = place.TempName();
        outFd = ::openat(place.dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         0600);
        if (outFd < 0 && errno != EEXIST)
            break;
    }
    if (outFd < 0) {
        *why = ErrnoText(errno);
        return false;
    }
    FdCloser out(outFd);
    // On failure the temporary is closed and removed, and the target is left untouched.
    if (!CopyContents(source, out.Get(), stop, why) || !SetModeAndTimes(source, out.Get(), why)
        || !SourceUnchanged(source, why)) {
        ::close(out.Release());
        ::unlinkat(place.dirFd, temp.constData(), 0);
        return false;
    }
    if (::close(out.Release()) != 0) {
        *why = ErrnoText(errno);
        ::unlinkat(place.dirFd, temp.constData(), 0);
        return false;
    }
    return RenameIntoPlace(place, temp, why);
}

// The unnamed route runs first when enabled; its NotPossible result, with nothing written, hands
// over to the named route. `error` is set only on failure.
bool CopyTo(const TSourceFacts &source, const TTargetPlace &place, bool targetMissing,
            const std::atomic<bool> *stop, QString *error)
{
    QString why;
    bool copied = false;
    TUnnamedResult unnamed = TUnnamedResult::NotPossible;
    if (gUnnamedTemporaries.load(std::memory_order_relaxed))
        unnamed = CopyUnnamed(source, place, targetMissing, stop, &why);
    if (unnamed == TUnnamedResult::NotPossible)
        copied = CopyNamed(source, place, stop, &why);
    else
        copied = unnamed == TUnnamedResult::Done;
    if (!copied && error)
        *error = why;
    return copied;
}

// Example: "/a/b.txt" gives prefix "/a/" and base "b.txt"; a path without '/' gives an empty
// prefix, so the name is taken relative to the current folder.
TTargetPlace PlaceOfPath(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(u'/');
    TTargetPlace place;
    place.prefix = Native(target.left(slash + 1));
    place.base = Native(target.mid(slash + 1));
    return place;
}
} // namespace

// The context is stored before the hook and CopyContents loads the hook before the context, so a
// copy that sees the new hook also sees its context.
void SetCopyStepHook(TCopyStepHook hook, void *context)
{
    gCopyStepContext.store(context);
    gCopyStepHook.store(hook);
}

void UseUnnamedTemporaries(bool on)
{
    gUnnamedTemporaries.store(on);
}

// The source is opened once, and only a regular file is copied.
bool CopyFileReplacing(const QString &source, const QString &target,
                       const std::atomic<bool> *stop, QString *error)
{
    FdCloser in(::open(Native(source).constData(), kReadOpenFlags));
    struct stat st;
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
        if (error)
            *error = ErrnoText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("not a regular file");
        return false;
    }
    const TSourceFacts facts{in.Get(), static_cast<qint64>(st.st_size), st.st_mode & 07777,
                             {st.st_atim, st.st_mtim}, st.st_ctim};
    const TTargetPlace place = PlaceOfPath(target);
    struct stat existing;
    // lstat does not follow links, so a dangling link at the target counts as present and is
    // replaced by rename; any lstat error other than ENOENT counts as present too.
    const bool missing = ::lstat(place.Name().constData(), &existing) != 0 && errno == ENOENT;
    return CopyTo(facts, place, missing, stop, error);
}

// Copies the already opened file, so the copy is of exactly that file, checked against the size,
// mode and times recorded when it was opened. When `targetMissing` is wrong and the target exists,
// the direct link fails with EEXIST and the unnamed route renames over it instead.
bool CopyFileReplacing(const TOpenedFile &source, const TFolderHandle &folder,
                       const QString &name, bool targetMissing,
                       const std::atomic<bool> *stop, QString *error)
{
    if (!source.IsOpen() || !source.FRegular) {
        if (error)
            *error = source.IsOpen() ? QStringLiteral("not a regular file") : source.ErrorText();
        return false;
    }
    if (folder.FFd < 0) {
        if (error)
            *error = ErrnoText(folder.FError ? folder.FError : ENOENT);
        return false;
    }
    const TSourceFacts facts{source.FFd, source.FSize, source.FMode,
                             {source.FTimes[0], source.FTimes[1]}, source.FChanged};
    TTargetPlace place;
    place.dirFd = folder.FFd;
    place.base = Native(name);
    return CopyTo(facts, place, targetMissing, stop, error);
}

// Removes a file, or a link itself, but never a folder; any failure gives false with no reason
// kept.
bool DeleteFileAt(const QString &path)
{
    struct stat st;
    const QByteArray native = Native(path);
    if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native.constData()) == 0;
}
