#pragma once

#include <QString>
#include <QStringView>

// The envelope every chat message travels in: {"protocol":N,"data":"<body text>","version":50}.
// The body is a JSON text of its own, carried as a string.

inline constexpr int ProtocolVersion = 50;

QString EncodeProtocolData(int protocol, QStringView data);

// False for an empty text, text that is not JSON, or JSON that is not an object; the out
// values are then unspecified. Never throws.
bool DecodeProtocolData(QStringView text, int &protocol, QString &data, int &version);
