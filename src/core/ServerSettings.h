#pragma once

#include "uSocketClient.h"

#include <QString>

// Where the chat server is and how to talk to it; read from the option file at every sign-in.
struct ServerSettings
{
    QString host = QStringLiteral("127.0.0.1"); // also the service host of the web pages
    int port = 8821;
    TransportOptions transport; // Codepage, SendIntervalMs, MaxFrameBytes
};
