#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the received byte stream into zero-terminated frames. Bytes of an unfinished frame are
// kept until its terminator arrives, up to a cap so that a peer that never sends a zero
// cannot make the buffer grow without bound.
class FrameSplitter
{
public:
    static constexpr qsizetype DefaultMaxFrameBytes = 16 * 1024 * 1024;

    explicit FrameSplitter(qsizetype maxFrameBytes = DefaultMaxFrameBytes);

    void setMaxFrameBytes(qsizetype maxFrameBytes);
    qsizetype maxFrameBytes() const { return m_max; }

    // Appends received bytes and adds every completed frame (without its terminator) to
    // `frames`, in order. Returns false when a frame exceeds the cap: frames completed before
    // it are still added, the rest of the input is discarded and the buffer is emptied.
    bool feed(QByteArrayView bytes, QList<QByteArray> &frames);

    void clear() { m_pending.clear(); }
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    qsizetype m_max;
};
