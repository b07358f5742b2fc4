// UpdateSignature: the publisher's Ed25519 signature over a descriptor and the
// SHA-256 of delivered files. The cryptography is OpenSSL's; keys and
// signatures travel as base64 text.
#pragma once

#include <QByteArray>
#include <QString>

// Sizes of the raw values behind the base64 texts.
constexpr int kEd25519KeySize = 32;       // public key, and private seed
constexpr int kEd25519SignatureSize = 64;

// The 64 lower-case hexadecimal digits of the SHA-256 of a file's content.
// Empty when the file cannot be read; `error` then says why.
QByteArray Sha256HexOfFile(const QString &path, QString *error = nullptr);
QByteArray Sha256Hex(const QByteArray &data);

// True when `hex` has the form Sha256Hex gives (64 digits 0-9 a-f).
bool IsSha256Hex(const QByteArray &hex);

// Checks `signatureText` (base64 of 64 bytes, surrounding blanks and line ends
// ignored) over the exact bytes of `message` with `publicKeyText` (base64 of
// 32 bytes). False with a reason in `why` when the key or the signature cannot
// be read or the signature does not verify.
bool VerifySignature(const QByteArray &message, const QByteArray &signatureText,
                     const QString &publicKeyText, QString *why);

// True when `publicKeyText` reads as an Ed25519 public key.
bool IsPublicKeyText(const QString &publicKeyText);

// A new key pair: the private seed and the public key, both as base64 text.
// False when the system's random source fails.
bool MakeKeyPair(QByteArray &privateText, QByteArray &publicText, QString *error);

// The public key (base64) that belongs to a private seed (base64); empty when
// the private text is not a key.
QByteArray PublicKeyOf(const QByteArray &privateText);

// The base64 signature of `message` with the private seed; empty (with the
// reason in `error`) when the private text is not a key.
QByteArray Sign(const QByteArray &message, const QByteArray &privateText, QString *error);
