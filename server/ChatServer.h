#pragma once

#include "ChatStore.h"
#include "ChatdSettings.h"
#include "FrameSplitter.h"
#include "RoomMessageWriter.h"
#include "WireCodec.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>

class JsonValue;
class QTcpSocket;

// The local time to the second, as messages carry it. Making a local time reads the time
// zone file's status, so it is made once a second rather than once a message.
class SecondClock
{
public:
    const QDateTime &now();
    const QString &text(); // yyyy-MM-dd hh:mm:ss

private:
    qint64 m_second = -1;
    QDateTime m_now;
    QString m_text;
};

// The reference chat server: speaks the envelope and frames of the desktop client from the
// other side, with accounts, contacts and rooms in the central database. One event loop,
// every client is a socket with its own frame buffer; room messages are written on a
// thread of their own.
class ChatServer : public QObject
{
    Q_OBJECT

public:
    ChatServer(ChatdSettings settings, ChatStore &store, QObject *parent = nullptr);
    ~ChatServer() override;

    bool listen(QString *error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    int onlineCount() const { return int(m_online.size()); }

private:
    struct Session
    {
        QPointer<QTcpSocket> socket;
        FrameSplitter splitter;
        ChatAccount account; // empty userId until signed in
        qint64 loginLogId = 0;
        QDateTime signedInAt;
        QSet<int> rooms;
        QDateTime lastHeard;
        QSet<QString> contacts; // lower-case accounts, for presence
        quint64 id = 0;
        bool verifying = false;   // a password check runs off the event loop
        QList<QByteArray> outbox; // frames to flush, shared with their other recipients
    };

    void onNewConnection();
    void onReadyRead(Session *session);
    void onDisconnected(Session *session);
    void sweepIdle();
    void handleFrame(Session *session, const QString &text);
    void dispatch(Session *session, int protocol, int version, const JsonValue &body);

    void signIn(Session *session, int version, const JsonValue &body);
    void completeSignIn(Session *session, const ChatAccount &account, const QString &password,
                        bool passwordOk);
    Session *sessionById(quint64 id) const;
    void sendContactList(Session *session);
    void join(Session *session);
    void enterRoom(Session *session, const JsonValue &body);
    void leaveRoom(Session *session, int roomId, bool announce);
    void roomMessage(Session *session, const JsonValue &body);
    void roomCommand(Session *session, const JsonValue &body);
    void roomNotice(Session *session, const JsonValue &body);
    void privateMessage(Session *session, const JsonValue &body);
    // Whether the session may post instructions and notices in the room (logged if not).
    bool mayPublish(const Session *session, int roomId) const;
    // To everyone in the room, sender included, and kept for replay.
    void broadcastToRoom(int roomId, int protocol, const QString &body);
    void doNotDisturb(Session *session, const JsonValue &body);
    void announcePresence(Session *session, bool online);
    // To every online user who has the session's account among their contacts.
    void sendToContactsOf(const Session *session, const QByteArray &frame);

    QString contactListText(const Session *session) const;
    QString roomListItem(const ChatRoomRow &room, const Session *viewer) const;
    bool maySeeRoom(const Session *session, const ChatRoomRow &room) const;
    bool mayManageRoom(const Session *session, const ChatRoomRow &room) const;
    QString refuseEntry(const Session *session, const ChatRoomRow &room,
                        const QString &password) const;
    QList<Session *> roomMembers(int roomId) const;
    Session *onlineSession(const QString &userId) const;

    // Room traffic is written in batches, off the path of each message, by the writer's
    // thread; the newest messages of each room stay here for replay, so an entrant gets them
    // whether or not they are written yet.
    void storeRoomMessage(int roomId, int protocol, const QString &body);
    void flushStore();
    std::deque<StoredRoomMessage> &recentOf(int roomId);

    void send(Session *session, int protocol, const QString &body);
    // Queues the frame; a socket's frames of the same millisecond leave in one write.
    void sendFrame(Session *session, const QByteArray &frame);
    void flushOutboxes();
    void flushOutbox(Session *session);
    QByteArray frameOf(int protocol, const QString &body);
    void drop(Session *session, const char *why);

    ChatdSettings m_settings;
    ChatStore &m_store;
    QTcpServer m_server;
    WireCodec m_codec;
    std::vector<std::unique_ptr<Session>> m_sessions;
    QHash<QString, Session *> m_online;     // lower-case account -> signed-in session
    QHash<int, QList<Session *>> m_members; // room -> sessions in it, in order of entry
    QTimer m_sweep;
    quint64 m_nextSessionId = 1;
    QList<ChatStore::NewRoomMessage> m_unsaved;
    QTimer m_storeTimer;
    std::unique_ptr<RoomMessageWriter> m_writer;        // none for an in-memory database
    QHash<int, std::deque<StoredRoomMessage>> m_recent; // room -> up to historyCount, oldest first
    SecondClock m_clock;
    std::vector<Session *> m_unflushed; // sessions with a non-empty outbox
    QTimer m_flushTimer;
};
