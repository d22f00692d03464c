/*
 * Wraps one encoder and decoder pair for a code page that is checked once, at construction, for
 * use in zero-terminated frames. Each encode or decode call resets its codec's state first, so no
 * partial sequence carries over from one frame into the next.
 */
#include "WireCodec.h"

namespace {

bool usableForFrames(const QString &name)
{
    QStringEncoder probe(name.toLatin1().constData());
    if (!probe.isValid())
        return false;
    // Zero bytes end a frame, so the code page must never produce one for ordinary text.
    const QByteArray sample = probe.encode(QStringLiteral("A{\"中文\"}"));
    return !probe.hasError() && !sample.contains('\0');
}

} // namespace

WireCodec::WireCodec(const QString &codepage)
    : m_name(codepage.trimmed())
{
    // A blank name skips the probe. In either case GBK replaces the name before the codecs are
    // built, so the encoder, the decoder and codepage() always agree.
    if (m_name.isEmpty() || !usableForFrames(m_name)) {
        m_fallback = true;
        m_name = QString::fromLatin1(DefaultCodepage);
    }
    const QByteArray name = m_name.toLatin1();
    m_encoder = QStringEncoder(name.constData());
    m_decoder = QStringDecoder(name.constData());
}

QByteArray WireCodec::encodeFrame(QStringView envelope)
{
    m_encoder.resetState();
    QByteArray frame = m_encoder.encode(envelope);
    frame.append('\0');
    return frame;
}

QString WireCodec::decode(QByteArrayView payload)
{
    m_decoder.resetState();
    return m_decoder.decode(payload);
}
