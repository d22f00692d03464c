// The received byte stream, cut into arbitrary chunks, through the frame splitter and the
// code page decoder. The splitter must hand back exactly the bytes it was given.
#include "FrameSplitter.h"
#include "WireCodec.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the chunk length, the second the frame cap.
    const size_t chunk = 1 + data[0] % 64;
    const qsizetype cap = 1 + data[1] * 4;
    const QByteArrayView stream(data + 2, qsizetype(size - 2));

    FrameSplitter splitter(cap);
    WireCodec codec;
    QList<QByteArray> frames;
    bool overflow = false;
    for (qsizetype at = 0; at < stream.size() && !overflow; at += qsizetype(chunk))
        overflow = !splitter.feed(
            stream.sliced(at, std::min<qsizetype>(qsizetype(chunk), stream.size() - at)), frames);
    QByteArray joined;
    for (const QByteArray &frame : std::as_const(frames)) {
        if (frame.size() > cap || frame.contains('\0'))
            std::abort();
        (void)codec.decode(frame);
        joined += frame;
        joined += '\0';
    }
    if (!overflow) {
        // Nothing lost or invented: the frames plus the pending bytes are the input.
        if (joined.size() + splitter.pendingBytes() != stream.size() || !stream.startsWith(joined))
            std::abort();
    }
    return 0;
}
