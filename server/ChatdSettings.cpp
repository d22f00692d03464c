/*
 * Reads the chat server's settings from chatd.ini in the root folder, starting from the struct's
 * defaults and overriding each value the file gives. It also looks up per-department notices.
 */
#include "ChatdSettings.h"

#include "ProfileFile.h"

#include <QDir>

// Built once and shared. Its order is the order of loginValues, and every member gets an entry
// whatever the file holds.
const QStringList &loginSettingMembers()
{
    static const QStringList members{
        QStringLiteral("systemappkey"),      QStringLiteral("systemappsecret"),
        QStringLiteral("systemoauth_token"), QStringLiteral("systemoauth_token_secret"),
        QStringLiteral("systemnotice"),      QStringLiteral("fnotice"),
        QStringLiteral("stockurl"),          QStringLiteral("futuresurl"),
        QStringLiteral("globalurl"),         QStringLiteral("waihuiurl"),
        QStringLiteral("ftphost"),           QStringLiteral("ftpport"),
        QStringLiteral("ftpuser"),           QStringLiteral("ftppwd"),
        QStringLiteral("ftprootdir"),        QStringLiteral("imagewebroot"),
        QStringLiteral("filewebroot"),       QStringLiteral("friendlistwebroot"),
    };
    return members;
}

QString ChatdSettings::deptNotice(const QString &deptId) const
{
    // Department IDs match case-insensitively and the first listed entry wins. With no match, the
    // [Login] deptnotice text is used.
    for (const auto &[dept, html] : deptNotices) {
        if (dept.compare(deptId, Qt::CaseInsensitive) == 0)
            return html;
    }
    return deptNoticeDefault;
}

ChatdSettings readChatdSettings(const QString &rootFolder)
{
    const ProfileFile file(QDir(rootFolder).filePath(QStringLiteral("chatd.ini")));
    ChatdSettings s;
    const QString listen = file.readString(u"Server", u"Listen", QStringLiteral("127.0.0.1"));
    // An unparsable Listen value falls back to localhost instead of failing.
    if (!s.listenAddress.setAddress(listen))
        s.listenAddress = QHostAddress::LocalHost;
    s.port = quint16(file.readInteger(u"Server", u"Port", s.port));
    s.minVersion = file.readInteger(u"Server", u"MinVersion", s.minVersion);
    // Clamped to at least 5 seconds: a configured 2 becomes 5.
    s.idleTimeoutSec =
        std::max(5, file.readInteger(u"Server", u"IdleTimeoutSec", s.idleTimeoutSec));
    s.codepage = file.readString(u"Server", u"Codepage", s.codepage);
    // A value of 0, a negative value or a missing key keeps the 1 MiB default.
    const int maxFrame = file.readInteger(u"Server", u"MaxFrameBytes", 0);
    if (maxFrame > 0)
        s.maxFrameBytes = maxFrame;
    // A negative count becomes 0, which makes recentRoomMessages return nothing.
    s.historyCount = std::max(0, file.readInteger(u"Server", u"HistoryCount", s.historyCount));
    s.database = readCentralDbSettings(file, QStringLiteral("Database"), rootFolder);
    for (const QString &member : loginSettingMembers())
        s.loginValues.append({member, file.readString(u"Login", member)});
    s.deptNoticeDefault = file.readString(u"Login", u"deptnotice");
    // Each department's own notice, when it has one.
    for (const QString &dept : file.keys(u"DeptNotice"))
        s.deptNotices.append({dept, file.readString(u"DeptNotice", dept)});
    return s;
}
