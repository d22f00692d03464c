#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

// One account as the chat server needs it.
struct ChatAccount
{
    QString userId;
    QString name;
    QString passwordHash;
    bool male = true;
    int type = 0;
    QString enumModule;
    QString deptId;
    QString deptName;
    QString mobile;
    bool useFlag = false;
    bool ibTeach = false;
    int smsNum = 0;
    QString loginDate; // previous sign-in
    QString upOperId;
    QString ibOperId;
    QString vipSDate;
    QString vipEDate;
    QString belong;
    bool belongOpen = false;
    int money = 0;
    QString typeName;
};

struct ChatRoomRow
{
    int roomId = 0;
    QString name;
    QString owner;
    QString ownerName;
    QString createTime;
    QDateTime sDate;
    QDateTime eDate;
    QString belong;
    QString belongName;
    QString password;
    QString mark;
    QString assistants;
    QString backList;
    QString notice;
    QString deptId;
    int visits = 0;
    int cType = 0;
};

struct StoredRoomMessage
{
    int protocol = 0;
    QString body;
};

// The chat server's access to the central database. Every value from a client reaches SQL
// only as a bound parameter.
class ChatStore
{
public:
    explicit ChatStore(QSqlDatabase db)
        : m_db(std::move(db))
    {}

    std::optional<ChatAccount> account(const QString &userId) const;
    void storePasswordHash(const QString &userId, const QString &hash);
    // Counts the sign-in and opens its log row; returns the row's ID (0 on failure).
    qint64 recordSignIn(const QString &userId, const QDateTime &at);
    void recordSignOut(qint64 logId, const QDateTime &signedIn, const QDateTime &at);
    double onlineMinutes(const QString &userId) const;

    // The accounts a user may talk to, by role (see docs/server.md).
    QList<ChatAccount> contactsOf(const ChatAccount &user) const;
    // Experts from whom the user receives instruction SMS.
    QStringList smsSubscriptions(const QString &userId) const;

    QList<ChatRoomRow> rooms() const;
    std::optional<ChatRoomRow> room(int roomId) const;
    void countVisit(int roomId);

    struct NewRoomMessage
    {
        int roomId = 0;
        int protocol = 0;
        QString body;
        QDateTime at;
    };
    // Stores a batch of room messages in one transaction.
    void storeRoomMessages(const QList<NewRoomMessage> &messages);
    // The newest `count` messages of a room, oldest first.
    QList<StoredRoomMessage> recentRoomMessages(int roomId, int count) const;

    QString lastError() const { return m_lastError; }

private:
    bool exec(class QSqlQuery &query) const;
    QList<ChatRoomRow> roomRows(const QString &condition, const QVariantList &values) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};
