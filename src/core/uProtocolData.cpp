/*
 * Wraps a message body in the JSON envelope with its protocol number and the fixed protocol
 * version, and unpacks such an envelope back into those three parts.
 */
#include "uProtocolData.h"

#include "JsonReader.h"
#include "JsonWriter.h"

QString EncodeProtocolData(int protocol, QStringView data)
{
    return JsonWriter()
        .add(u"protocol", protocol)
        .add(u"data", data)
        .add(u"version", ProtocolVersion)
        .toString();
}

bool DecodeProtocolData(QStringView text, int &protocol, QString &data, int &version)
{
    try {
        JsonDocument doc;
        if (!doc.parse(text) || !doc.root().isObject())
            return false;
        const JsonValue envelope = doc.root();
        protocol = envelope.intOf("protocol");
        data = envelope.stringOf("data");
        // The version is only reported, never compared with ProtocolVersion, so a message of
        // another version still decodes.
        version = envelope.intOf("version");
        return true;
    } catch (...) {
        // Allocation failures and the like: the caller just ignores the message.
        return false;
    }
}
