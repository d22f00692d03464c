#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

// Converts envelope texts to and from the chat connection's code page (GBK unless configured
// otherwise). Characters the code page cannot represent are sent as "?".
class WireCodec
{
public:
    static constexpr const char *DefaultCodepage = "GBK";

    // An unknown code page, or one that would put zero bytes into a frame, falls back to GBK;
    // `isFallback()` then tells.
    explicit WireCodec(const QString &codepage = QString::fromLatin1(DefaultCodepage));

    QString codepage() const { return m_name; }
    bool isFallback() const { return m_fallback; }

    // The frame for one envelope text: its bytes in the code page and one terminating zero.
    QByteArray encodeFrame(QStringView envelope);
    // One received frame's payload (terminator excluded) back to text.
    QString decode(QByteArrayView payload);

private:
    QString m_name;
    bool m_fallback = false;
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
};
