// UpdateSignature: Ed25519 and SHA-256 through OpenSSL 3's EVP interface.
#include "UpdateSignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

// These deleters let unique_ptr free OpenSSL objects on every early return.
struct TPkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct TMdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct TPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;
using TPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree>;

const unsigned char *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Strict base64 of exactly `size` bytes; anything else gives an empty result.
QByteArray DecodeExact(const QByteArray &text, int size)
{
    // Any non-base64 character aborts the decoding instead of being skipped, and a wrong decoded
    // length is refused. A 44-character text decoding to 32 bytes passes as a key, while one
    // decoding to 64 bytes does not. Only surrounding blanks are trimmed.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

TPkey PublicKey(const QString &text)
{
    const QByteArray raw = DecodeExact(text.toLatin1(), kEd25519KeySize);
    if (raw.isEmpty())
        return nullptr;
    // If OpenSSL refuses the raw bytes, it returns null, so a rejected key looks the same to
    // callers as unreadable text.
    return TPkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(raw), size_t(raw.size())));
}

TPkey PrivateKey(const QByteArray &text)
{
    const QByteArray raw = DecodeExact(text, kEd25519KeySize);
    if (raw.isEmpty())
        return nullptr;
    // The private text is the 32-byte seed alone; OpenSSL derives the public half from it.
    return TPkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(raw), size_t(raw.size())));
}

QByteArray RawPublic(EVP_PKEY *key)
{
    // OpenSSL writes the length it used back into `length`. Any result other than exactly 32 bytes
    // is treated as failure and gives an empty array.
    QByteArray raw(kEd25519KeySize, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != size_t(kEd25519KeySize))
        return {};
    return raw;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QByteArray Sha256Hex(const QByteArray &data)
{
    // EVP_MAX_MD_SIZE is large enough for any digest. For SHA-256 `length` comes back as 32, which
    // toHex turns into 64 lower-case digits. A failed digest gives an empty result.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray Sha256HexOfFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("Cannot read \"%1\". %2").arg(path, file.errorString()));
        return {};
    }
    // The file is hashed in 256 KiB chunks, so a large file is never read whole into memory.
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        SetError(error, QStringLiteral("SHA-256 is not available."));
        return {};
    }
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // A read error partway through returns empty with the reason, rather than the hash of part
        // of the file. A read of 0 bytes marks the end of the file.
        if (n < 0) {
            SetError(error, QStringLiteral("Cannot read \"%1\". %2").arg(path, file.errorString()));
            return {};
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), chunk.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        SetError(error, QStringLiteral("SHA-256 is not available."));
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

bool IsSha256Hex(const QByteArray &hex)
{
    // Only lower-case digits are accepted, matching what toHex produces, so an upper-case hash
    // fails this check.
    if (hex.size() != 64)
        return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool IsPublicKeyText(const QString &publicKeyText)
{
    // This only checks that the text decodes to 32 bytes that OpenSSL accepts as an Ed25519 public
    // key.
    return PublicKey(publicKeyText) != nullptr;
}

bool VerifySignature(const QByteArray &message, const QByteArray &signatureText,
                     const QString &publicKeyText, QString *why)
{
    // The key is checked before the signature, so when both are bad the reason names the key from
    // the settings.
    const TPkey key = PublicKey(publicKeyText);
    if (!key) {
        SetError(why, QStringLiteral("the publisher key in the settings is not a base64 Ed25519 public key"));
        return false;
    }
    const QByteArray signature = DecodeExact(signatureText, kEd25519SignatureSize);
    if (signature.isEmpty()) {
        SetError(why, QStringLiteral("the signature file does not hold a base64 Ed25519 signature"));
        return false;
    }
    const TMdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null. The whole message then
    // goes to EVP_DigestVerify in one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        SetError(why, QStringLiteral("Ed25519 is not available"));
        return false;
    }
    // Any result other than 1 counts as a mismatch, internal errors included.
    if (EVP_DigestVerify(ctx.get(), Bytes(signature), size_t(signature.size()), Bytes(message),
                         size_t(message.size())) != 1) {
        SetError(why, QStringLiteral("the signature does not match the descriptor and the publisher key"));
        return false;
    }
    return true;
}

bool MakeKeyPair(QByteArray &privateText, QByteArray &publicText, QString *error)
{
    const TPkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *made = nullptr;
    // EVP_PKEY_keygen allocates the key into `made`, and it is wrapped in TPkey only after every
    // step has succeeded.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) {
        SetError(error, QStringLiteral("No key pair could be made."));
        return false;
    }
    const TPkey key(made);
    QByteArray seed(kEd25519KeySize, Qt::Uninitialized);
    size_t length = size_t(seed.size());
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(seed.data()), &length) != 1
        || length != size_t(kEd25519KeySize)) {
        SetError(error, QStringLiteral("No key pair could be made."));
        return false;
    }
    // Only the 32-byte seed becomes the private text, and the raw seed buffer is zero-filled once
    // it is encoded. The result is false when the public half could not be read, even though
    // privateText has already been set.
    privateText = seed.toBase64();
    publicText = RawPublic(key.get()).toBase64();
    seed.fill('\0');
    return !publicText.isEmpty();
}

QByteArray PublicKeyOf(const QByteArray &privateText)
{
    const TPkey key = PrivateKey(privateText);
    return key ? RawPublic(key.get()).toBase64() : QByteArray();
}

QByteArray Sign(const QByteArray &message, const QByteArray &privateText, QString *error)
{
    const TPkey key = PrivateKey(privateText);
    if (!key) {
        SetError(error, QStringLiteral("The private key file does not hold a base64 Ed25519 key."));
        return {};
    }
    const TMdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(kEd25519SignatureSize, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 signs in one shot with no digest. Any return other than 1, or a signature length
    // other than 64, gives an empty result.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, Bytes(message),
                          size_t(message.size())) != 1
        || length != size_t(kEd25519SignatureSize)) {
        SetError(error, QStringLiteral("The descriptor could not be signed."));
        return {};
    }
    // The base64 of 64 bytes is 88 characters.
    return signature.toBase64();
}
