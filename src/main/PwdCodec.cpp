/*
 * Encoding turns text into upper-case hexadecimal, two digits per character, then XORs every digit
 * pair with each key byte in turn. Decoding runs the same rounds on the stored hex and turns the
 * pairs back into characters.
 */
#include "PwdCodec.h"

namespace {

// XOR every digit pair of hex with each key byte in turn.
QString xorRounds(QString hex, const QString &keyHex, bool reverse)
{
    const qsizetype keyBytes = keyHex.size() / 2;
    for (qsizetype i = 0; i < keyBytes; ++i) {
        const qsizetype k = reverse ? keyBytes - 1 - i : i;
        const uint keyByte = QStringView(keyHex).mid(k * 2, 2).toUInt(nullptr, 16);
        // The j + 1 < size test skips a lone last digit, which stays as it is.
        for (qsizetype j = 0; j + 1 < hex.size(); j += 2) {
            const uint b = QStringView(hex).mid(j, 2).toUInt(nullptr, 16) ^ keyByte;
            hex.replace(j, 2,
                        QStringLiteral("%1").arg(b & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
        }
    }
    return hex;
}

bool isHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QString StrToHex(const QString &s)
{
    QString out;
    // Characters up to U+00FF give exactly two digits. A larger one gives more, which would break
    // the pairing, and that is why EncodePwd refuses such characters.
    for (const QChar c : s)
        out += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString HexToStr(const QString &h)
{
    QString hex = h;
    if (hex.size() % 2)
        hex += u'0';
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        out += QChar(char16_t(QStringView(hex).mid(i, 2).toUInt(nullptr, 16)));
    return out;
}

QString EncodePwd(const QString &plain, const QString &key)
{
    for (const QChar c : plain) {
        if (c.unicode() > 0xFF)
            return {};
    }
    // With key "k" (hex 6B), "A1" becomes "4131" and then, after 41^6B and 31^6B, "2A5A".
    return xorRounds(StrToHex(plain), StrToHex(key), false);
}

std::optional<QString> DecodePwd(const QString &stored, const QString &key)
{
    // Checked first because HexToStr would pad an odd text and read non-digit pairs as zero.
    if (stored.size() % 2 || !isHex(stored))
        return std::nullopt;
    return HexToStr(xorRounds(stored, StrToHex(key), true));
}
