// NativePath: file names as the system holds them (bytes) and as the program
// shows them (text), and the system's error texts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Paths meet the system as bytes. A name that is not valid UTF-8 keeps every
// byte: each byte that does not decode is held as the lone surrogate
// U+DC80..U+DCFF and written back as that byte, so that
// NativePath(PathFromNative(b)) == b for any b. Such names show a replacement
// character on screen but are copied, compared and deleted by their own bytes.
// Neither fails: every text has a byte form and every byte string a text.
QByteArray NativePath(QStringView path);
QString PathFromNative(const char *bytes, qsizetype size);

// The system's text for an errno.
QString SystemErrorText(int error);
