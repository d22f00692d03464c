#pragma once

#include "CentralDb.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// The chat server's settings, from "chatd.ini" in its root folder.
struct ChatdSettings
{
    QHostAddress listenAddress = QHostAddress::LocalHost; // [Server] Listen
    quint16 port = 8821;                                  // [Server] Port (0: any free port)
    int minVersion = 0;      // [Server] MinVersion: oldest envelope version accepted at sign-in
    int idleTimeoutSec = 90; // [Server] IdleTimeoutSec: a silent client is dropped after it
    QString codepage = QStringLiteral("GBK"); // [Server] Codepage
    qsizetype maxFrameBytes = 1024 * 1024;    // [Server] MaxFrameBytes
    int historyCount = 30;      // [Server] HistoryCount: room messages replayed to an entrant
    CentralDbSettings database; // [Database]
    // [Login]: values handed to every client at sign-in, by reply member name.
    QList<QPair<QString, QString>> loginValues;
    QString deptNoticeDefault;                  // [Login] deptnotice
    QList<QPair<QString, QString>> deptNotices; // [DeptNotice] DEPTID=html

    QString deptNotice(const QString &deptId) const;
};

// The reply members that come from [Login].
const QStringList &loginSettingMembers();

ChatdSettings readChatdSettings(const QString &rootFolder);
