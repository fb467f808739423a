// The protected password. Case 0: any stored value; one without the "qv1:"
// prefix, or whose rest is not base64 of a nonce and a sealed box that opens
// with the key, is not unprotected and is read back unchanged; a value that
// opens gives the same clear text as libsodium's own base64 decoding and box
// opening. Case 1: any clear text is protected and unprotected to itself, and
// no change of one character of the stored value yields another clear text.
#include "kit/settings.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/settings_home.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

namespace {

QByteArray key()
{
    QFile file(password_key_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The clear text of a stored value by libsodium alone, or nothing.
std::optional<QString> reference_unprotect(const QString &stored)
{
    const QString prefix = QStringLiteral("qv1:");
    if (!stored.startsWith(prefix))
        return std::nullopt;
    const QString rest = stored.mid(prefix.size());
    for (QChar c : rest)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray b64 = rest.toLatin1();
    std::vector<unsigned char> sealed(size_t(b64.size()) + 1);
    size_t length = 0;
    const char *end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), b64.constData(), size_t(b64.size()), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.constData() + b64.size())
        return std::nullopt;
    if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const QByteArray k = key();
    if (k.size() != int(crypto_secretbox_KEYBYTES))
        return std::nullopt;
    std::vector<unsigned char> clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES + 1);
    if (crypto_secretbox_open_easy(clear.data(), sealed.data() + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, sealed.data(),
                                   reinterpret_cast<const unsigned char *>(k.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(clear.data()), qsizetype(clear.size() - 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::use_private_settings();
    if (sodium_init() < 0)
        std::abort();
    // The key exists from the first protection on.
    protect_secret(QStringLiteral("x"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(input.data() + 1, qsizetype(size - 1));

    if ((data[0] & 1) == 0) {
        QString clear = QStringLiteral("untouched");
        const bool opened = unprotect_secret(text, &clear);
        const std::optional<QString> want = reference_unprotect(text);
        FUZZ_CHECK(opened == bool(want), input);
        FUZZ_CHECK(opened ? clear == *want : clear == QStringLiteral("untouched"), input);
        if (!text.startsWith(QStringLiteral("qv1:")))
            FUZZ_CHECK(!opened, input);
        return 0;
    }

    const QString sealed = protect_secret(text);
    FUZZ_CHECK(sealed.startsWith(QStringLiteral("qv1:")), input);
    QString clear;
    FUZZ_CHECK(unprotect_secret(sealed, &clear) && clear == text, input);
    FUZZ_CHECK(reference_unprotect(sealed) == std::optional<QString>(text), input);
    // One character of the stored value changed (position and new character
    // from the input): never a different clear text.
    const qsizetype at = qsizetype(size * 7919u % size_t(sealed.size()));
    const char replacement = "AZaz09+/=:q."[size % 12];
    QString tampered = sealed;
    tampered[at] = QLatin1Char(replacement);
    QString other = QStringLiteral("untouched");
    if (unprotect_secret(tampered, &other))
        FUZZ_CHECK(other == text, input);
    return 0;
}
