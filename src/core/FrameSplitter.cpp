/*
 * Splits a byte stream on zero bytes, carrying a partial frame across calls in m_pending and
 * dropping it when it would pass the cap.
 */
#include "FrameSplitter.h"

#include <algorithm>
#include <utility>

// A cap below 1 is raised to 1, so the cap is always positive.
FrameSplitter::FrameSplitter(qsizetype maxFrameBytes)
    : m_max(std::max<qsizetype>(1, maxFrameBytes))
{}

void FrameSplitter::setMaxFrameBytes(qsizetype maxFrameBytes)
{
    m_max = std::max<qsizetype>(1, maxFrameBytes);
}

bool FrameSplitter::feed(QByteArrayView bytes, QList<QByteArray> &frames)
{
    while (!bytes.isEmpty()) {
        const qsizetype zero = bytes.indexOf('\0');
        const qsizetype take = zero < 0 ? bytes.size() : zero;
        // Only the bytes before the terminator are counted. With a cap of 4 and 2 bytes pending,
        // the input "cde" plus a zero gives 2 + 3 > 4, so the pending bytes and the rest of the
        // input are dropped.
        if (m_pending.size() + take > m_max) {
            m_pending.clear();
            return false;
        }
        if (zero < 0) {
            m_pending.append(bytes);
            return true;
        }
        // With nothing pending, the frame is copied straight from the input; otherwise the tail is
        // appended, and the buffer is moved out and left empty.
        if (m_pending.isEmpty()) {
            frames.append(bytes.first(zero).toByteArray());
        } else {
            m_pending.append(bytes.first(zero));
            frames.append(std::exchange(m_pending, QByteArray()));
        }
        bytes = bytes.sliced(zero + 1);
    }
    return true;
}
