// NativePath: the byte form of names and back, and the system's error texts.
#include "NativePath.h"

#include <cstring>

namespace {
// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when
// none starts there. Overlong forms, surrogates and values past U+10FFFF are
// not valid.
int Utf8SequenceAt(const unsigned char *p, qsizetype left, char32_t *code)
{
    // The lead byte fixes the length and its payload bits, and `minimum` is the smallest value
    // that length may carry: C0 80 decodes to 0, below 0x80, so it is rejected as overlong.
    const unsigned char b = p[0];
    int length;
    char32_t value;
    char32_t minimum;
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
    // A sequence cut short by the end of the name is not valid, so its lead byte is escaped alone.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}
} // namespace

QString PathFromNative(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    // An all-ASCII name decodes byte for byte as Latin-1, with no UTF-8 checks.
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
            // Only bytes 0x80..0xFF get here, since an ASCII byte always decodes, so the escapes
            // span U+DC80..U+DCFF: 0xFF becomes U+DCFF.
            text.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        // Code points above the BMP take two UTF-16 units: U+1F600 becomes D83D DE00.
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

QByteArray NativePath(QStringView path)
{
    const qsizetype n = path.size();
    // Most names are ASCII: those are copied in one pass, without growing.
    QByteArray bytes(n, Qt::Uninitialized);
    char *out = bytes.data();
    qsizetype ascii = 0;
    // Each character below 0x80 is its own byte, written straight into the buffer sized for one
    // byte per character.
    for (; ascii < n && path[ascii].unicode() < 0x80; ++ascii)
        out[ascii] = char(path[ascii].unicode());
    if (ascii == n)
        return bytes;
    // The ASCII prefix already written stays; the rest is appended.
    bytes.truncate(ascii);
    for (qsizetype i = ascii; i < n; ++i) {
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
        // A high and low surrogate pair is joined first, so D83D DE00 is written as the four bytes
        // F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode()))
            code = QChar::surrogateToUcs4(c, path[++i].unicode());
        char buffer[4];
        int length;
        // Example: U+00E9 is below 0x800 and becomes C3 A9.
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
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(error));
}
