// Any received text through the envelope reader and every typed read of its body.
#include "JsonReader.h"
#include "uProtocolData.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Calls every typed conversion on each value, then follows a fixed set of member names and every
// array item. The depth limit of 4 keeps the work bounded; results are thrown away.
void readAll(const JsonValue &value, int depth)
{
    if (depth > 4)
        return;
    (void)value.toInt64();
    (void)value.toBool();
    (void)value.toDouble();
    (void)value.toString();
    for (const char *key : {"protocol", "data", "content", "imagelist", "userlist"})
        readAll(value[key], depth + 1);
    for (const JsonValue &item : value.toArray())
        readAll(item, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    int protocol = 0, version = 0;
    QString body;
    // The envelope path: decode first, then parse the text of its data member.
    if (DecodeProtocolData(text, protocol, body, version)) {
        JsonDocument doc;
        if (doc.parse(body))
            readAll(doc.root(), 0);
    }
    // Also parses the raw text as JSON directly, so the reader sees inputs that are not envelopes.
    JsonDocument direct;
    if (direct.parse(text))
        readAll(direct.root(), 0);
    return 0;
}
