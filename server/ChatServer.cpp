/*
 * Runs a Qt TCP chat server that reads frames from each client, decodes them into a protocol
 * number and a JSON body, and dispatches them to handlers for sign-in, contacts, rooms and
 * messages. `m_sessions` owns every connection. `m_online` maps lower-cased user IDs of signed-in
 * sessions, and `m_members` maps room IDs to the sessions in them; handlers keep these maps in
 * step with each session's own `rooms` and `contacts`. Outgoing frames wait in each session's
 * outbox until a one-millisecond timer sends them together, and room messages wait in `m_unsaved`
 * until a 50 ms timer hands them to the store. Password checks run on a worker thread and finish
 * on the event loop, which finds the session again by its numeric id.
 */
#include "ChatServer.h"

#include "JsonReader.h"
#include "JsonWriter.h"
#include "PasswordHash.h"
#include "uKorAppClient.h"
#include "uProtocolData.h"

#include <QFutureWatcher>
#include <QTcpSocket>
#include <QtConcurrent>

#include <sys/socket.h>
#include <sys/uio.h>

namespace {

// Used for department IDs as well as accounts: "Abc" and "aBC" count as the same.
bool sameAccount(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether `id` is one of the '|'-separated accounts of `list`, ignoring case.
bool inIdList(const QString &id, const QString &list)
{
    // Needed because items are trimmed below: in "a| |b" the item " " survives SkipEmptyParts and
    // trims to an empty string, which an empty id would otherwise match.
    if (id.isEmpty())
        return false;
    const QStringList ids = list.split(u'|', Qt::SkipEmptyParts);
    // Each item is trimmed before the comparison, so the list "x | B" contains "b".
    return std::any_of(ids.begin(), ids.end(),
                       [&](const QString &item) { return sameAccount(item.trimmed(), id); });
}

int sexCode(const ChatAccount &a)
{
    return a.male ? 0 : 1; // the protocol's 0 is male
}

// The local date and time are relabelled as UTC so that no zone offset is applied: local
// 1970-01-01 00:01:00 gives 60 in any zone. An invalid time gives 0.
qint64 epochOfLocal(const QDateTime &t)
{
    // Rooms count course times in seconds of the local wall clock since 1970.
    return t.isValid() ? QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch() : 0;
}

// Writes as much of `frames` as the kernel takes without blocking, gathering them straight
// from the shared frames. Returns the first frame not wholly sent and how many of its bytes
// were; on an error it stops there too, so that Qt's own write meets and reports it.
std::pair<qsizetype, qsizetype> sendWithoutBlocking(int fd, const QList<QByteArray> &frames)
{
    // At most 128 frames go to one sendmsg call; longer outboxes take further rounds of the loop,
    // with `iov` rebuilt each round.
    constexpr qsizetype MaxBatch = 128;
    qsizetype next = 0;
    while (next < frames.size()) {
        iovec iov[MaxBatch];
        const qsizetype end = std::min(frames.size(), next + MaxBatch);
        for (qsizetype i = next; i < end; ++i)
            iov[i - next] = {const_cast<char *>(frames[i].constData()), size_t(frames[i].size())};
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = size_t(end - next);
        // MSG_DONTWAIT makes a full buffer return at once instead of blocking the event loop, and
        // MSG_NOSIGNAL turns a closed peer into an error result instead of SIGPIPE.
        ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        // Nothing of frame `next` went out, either because the buffer is full or because of an
        // error, so the caller writes all of it through Qt.
        if (sent <= 0)
            return {next, 0};
        // Spends the byte count frame by frame: with frames of 10 and 20 bytes and 25 sent, the
        // first is done, 15 remain, and 15 < 20 stops at frame 1 with 15 of its bytes sent.
        while (next < end && sent >= frames[next].size())
            sent -= frames[next++].size();
        // When every frame of the batch was taken, the outer loop goes on with the next batch.
        if (next < end)
            return {next, sent}; // the kernel's buffer is full
    }
    return {next, 0};
}

} // namespace

// Reads the clock and formats it only when the epoch second changes, so all calls within one
// second share the value and text from the first call in that second.
const QDateTime &SecondClock::now()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_second) {
        m_second = second;
        m_now = QDateTime::currentDateTime();
        m_text = m_now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return m_now;
}

// Goes through now() first so that the text never lags behind the current second.
const QString &SecondClock::text()
{
    now();
    return m_text;
}

ChatServer::ChatServer(ChatdSettings settings, ChatStore &store, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_store(store)
    , m_codec(m_settings.codepage)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ChatServer::onNewConnection);
    // A sweep every third of the idle timeout, but at least one second apart: 30 s gives 10000 ms,
    // and 2 s gives 666 ms, raised to 1000.
    m_sweep.setInterval(std::max(1000, m_settings.idleTimeoutSec * 1000 / 3));
    connect(&m_sweep, &QTimer::timeout, this, &ChatServer::sweepIdle);
    m_storeTimer.setSingleShot(true);
    // Messages stored within 50 ms of the first one are written as one batch.
    m_storeTimer.setInterval(50);
    connect(&m_storeTimer, &QTimer::timeout, this, &ChatServer::flushStore);
    // Another connection to an in-memory database would see another database.
    const CentralDbSettings &db = m_settings.database;
    // Without a writer, flushStore falls back to writing through `m_store` on the event loop.
    if (!(db.driver == u"QSQLITE" && db.database == u":memory:"))
        m_writer = std::make_unique<RoomMessageWriter>(db);
    // Frames wait up to a millisecond to leave together: at high rates that takes most
    // system calls, and wake-ups of the readers, off the path of each message.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(1);
    connect(&m_flushTimer, &QTimer::timeout, this, &ChatServer::flushOutboxes);
}

// Keeps up to historyCount recent messages per room for replay and queues every message for the
// database. For example, with historyCount 3 the fourth message pushes out the oldest. The timer
// starts only if it is idle, so the first message of a batch sets the deadline for the rest.
void ChatServer::storeRoomMessage(int roomId, int protocol, const QString &body)
{
    if (m_settings.historyCount > 0) {
        // The cache is loaded from the database before this message joins `m_unsaved`, so the
        // message is not read back twice.
        std::deque<StoredRoomMessage> &recent = recentOf(roomId);
        recent.push_back({protocol, body});
        if (recent.size() > size_t(m_settings.historyCount))
            recent.pop_front();
    }
    // The stored time is the shared per-second clock, the same one the message bodies show.
    m_unsaved.append({roomId, protocol, body, m_clock.now()});
    if (!m_storeTimer.isActive())
        m_storeTimer.start();
}

void ChatServer::flushStore()
{
    // Stopped because the destructor also calls this directly. std::exchange leaves `m_unsaved`
    // empty for the next batch.
    m_storeTimer.stop();
    if (m_writer)
        m_writer->add(std::exchange(m_unsaved, {}));
    else
        m_store.storeRoomMessages(std::exchange(m_unsaved, {}));
}

std::deque<StoredRoomMessage> &ChatServer::recentOf(int roomId)
{
    // With no history kept (historyCount 0 or less) this is never reached, so no room's cache is
    // loaded.
    auto it = m_recent.find(roomId);
    if (it == m_recent.end()) {
        // Read once, before this server stores anything for the room: the database then
        // holds all of the room's messages.
        const QList<StoredRoomMessage> stored =
            m_store.recentRoomMessages(roomId, m_settings.historyCount);
        it = m_recent.insert(roomId, std::deque<StoredRoomMessage>(stored.begin(), stored.end()));
    }
    return *it;
}

ChatServer::~ChatServer()
{
    // Writes any batch still waiting for the timer before the server goes away.
    flushStore();
    m_writer.reset(); // waits for the pending writes
    // Cuts each socket's signals to this object so that a socket torn down with the server's
    // members does not call handlers of a half-destroyed server.
    for (const auto &session : m_sessions) {
        if (session->socket)
            session->socket->disconnect(this);
    }
}

bool ChatServer::listen(QString *error)
{
    // The idle sweep starts only after a successful listen. `error` may be null when the caller
    // does not want the reason.
    if (!m_server.listen(m_settings.listenAddress, m_settings.port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    m_sweep.start();
    return true;
}

void ChatServer::onNewConnection()
{
    // One newConnection signal may stand for several pending sockets, so all of them are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->socket = socket;
        // Ids only grow and are never reused, so an id captured before a wait cannot match a later
        // connection.
        session->id = m_nextSessionId++;
        session->splitter.setMaxFrameBytes(m_settings.maxFrameBytes);
        session->lastHeard = QDateTime::currentDateTimeUtc();
        // Turns off Nagle's delay so that small frames leave once they are written instead of
        // waiting for more data.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Session *s = session.get();
        // The lambdas hold a raw pointer. onDisconnected deletes the socket before the session is
        // freed, and the session itself is freed only on a later turn.
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(socket, &QTcpSocket::disconnected, this, [this, s] { onDisconnected(s); });
        m_sessions.push_back(std::move(session));
    }
}

void ChatServer::onReadyRead(Session *session)
{
    if (!session->socket)
        return;
    QList<QByteArray> frames;
    // A failing splitter may still have produced complete frames; they are handled before the
    // connection is dropped.
    const bool ok = session->splitter.feed(session->socket->readAll(), frames);
    // Any bytes count as being heard, even a partial frame.
    session->lastHeard = QDateTime::currentDateTimeUtc();
    for (const QByteArray &frame : std::as_const(frames)) {
        handleFrame(session, m_codec.decode(frame));
        // drop() aborts the socket, and the abort runs onDisconnected at once, which clears
        // `socket`; checking here stops the rest of the batch.
        if (!session->socket)
            return; // dropped while handling
    }
    if (!ok)
        drop(session, "a frame exceeds the size limit");
}

void ChatServer::drop(Session *session, const char *why)
{
    // A connection that has not signed in yet is logged as "a client".
    qWarning("[ChatServer] dropping %s: %s",
             qUtf8Printable(session->account.userId.isEmpty() ? QStringLiteral("a client")
                                                              : session->account.userId),
             why);
    if (session->socket)
        session->socket->abort(); // disconnected() cleans up
}

void ChatServer::onDisconnected(Session *session)
{
    // Only a signed-in session can hold rooms, an `m_online` entry and a sign-in log row.
    if (!session->account.userId.isEmpty()) {
        // A copy, because leaveRoom removes entries from `session->rooms` while the loop runs.
        const QList<int> rooms = session->rooms.values();
        // The room is told. The leaver itself gets nothing, because leaveRoom only sends to it
        // while its socket is still connected.
        for (const int room : rooms)
            leaveRoom(session, room, true);
        m_online.remove(session->account.userId.toLower());
        m_store.recordSignOut(session->loginLogId, session->signedInAt,
                              QDateTime::currentDateTime());
        announcePresence(session, false);
    }
    if (session->socket)
        session->socket->deleteLater();
    // A null socket marks the session as gone: sendFrame, onReadyRead and sessionById all test it.
    session->socket.clear();
    session->outbox.clear();
    // Removed now so that a flush already scheduled does not reach the session after it is freed.
    std::erase(m_unflushed, session);
    // Freed on the next turn: this may run inside one of the session's own signals.
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            // The erase runs on a later turn, so loops over `m_sessions` that reached this code
            // through drop(), such as sweepIdle, stay valid.
            std::erase_if(m_sessions, [session](const auto &s) { return s.get() == session; });
        },
        Qt::QueuedConnection);
}

void ChatServer::sweepIdle()
{
    // With a timeout of 90 s, a session last heard 100 s ago falls before the limit and is
    // dropped.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-m_settings.idleTimeoutSec);
    for (const auto &session : m_sessions) {
        if (session->socket && session->lastHeard < limit)
            drop(session.get(), "silent past the idle timeout");
    }
}

void ChatServer::handleFrame(Session *session, const QString &text)
{
    int protocol = 0, version = 0;
    QString data;
    // The frame is split into protocol number, version and body. A malformed frame is logged and
    // skipped, and the connection stays open.
    if (!DecodeProtocolData(text, protocol, data, version)) {
        qWarning("[ChatServer] ignored a frame that is not an envelope (%lld characters)",
                 static_cast<long long>(text.size()));
        return;
    }
    JsonDocument body;
    if (!body.parse(data) || !body.root().isObject()) {
        qWarning("[ChatServer] ignored protocol %d: its body is not a JSON object", protocol);
        return;
    }
    // Before sign-in, only login and heartbeat are served.
    if (session->account.userId.isEmpty() && protocol != P_Login && protocol != P_Heartbeat) {
        qWarning("[ChatServer] ignored protocol %d before sign-in", protocol);
        return;
    }
    dispatch(session, protocol, version, body.root());
}

void ChatServer::dispatch(Session *session, int protocol, int version, const JsonValue &body)
{
    switch (protocol) {
    case P_Login:
        signIn(session, version, body);
        break;
    case P_Heartbeat:
        // The heartbeat is answered with the server's current time text.
        send(session, P_Heartbeat, JsonWriter().add(u"datetime", m_clock.text()).toString());
        break;
    case P_FriendList:
        sendContactList(session);
        break;
    case P_Connect:
        join(session);
        break;
    case P_EnterRoom:
        enterRoom(session, body);
        break;
    case P_ExitRoom:
        // leaveRoom returns quietly for a room this session is not in.
        leaveRoom(session, body.intOf("roomid"), true);
        break;
    case P_RoomMessage:
        roomMessage(session, body);
        break;
    case P_RoomCommand:
        roomCommand(session, body);
        break;
    case P_RoomNotice:
        roomNotice(session, body);
        break;
    case P_IMMessage:
        privateMessage(session, body);
        break;
    case P_NoDisturb:
        doNotDisturb(session, body);
        break;
    default:
        qWarning("[ChatServer] ignored protocol %d: not served", protocol);
        break;
    }
}

// A session whose socket is gone counts as absent, so a result that arrives after the client left
// is discarded. The search is a linear scan.
ChatServer::Session *ChatServer::sessionById(quint64 id) const
{
    for (const auto &s : m_sessions) {
        if (s->id == id)
            return s->socket ? s.get() : nullptr;
    }
    return nullptr;
}

// Error codes sent: 1 means the connection or account is already signed in, 4 means the client
// version is below minVersion, 5 means an unknown user or a wrong password (the same code for
// both), and 6 means the account is not in use.
void ChatServer::signIn(Session *session, int version, const JsonValue &body)
{
    const auto refuse = [&](int errorid) {
        send(session, P_Login, JsonWriter().add(u"errorid", errorid).toString());
    };
    // A second login sent while a check is running gets no reply at all.
    if (session->verifying)
        return; // one sign-in at a time per connection
    if (!session->account.userId.isEmpty()) {
        refuse(1); // this connection is signed in already
        return;
    }
    if (m_settings.minVersion > 0 && version < m_settings.minVersion) {
        refuse(4);
        return;
    }
    const QString userId = body.stringOf("userid").trimmed();
    const QString password = body.stringOf("userpwd");
    // An empty user ID is never looked up and is refused like an unknown one.
    const std::optional<ChatAccount> account =
        userId.isEmpty() ? std::nullopt : m_store.account(userId);
    if (!account) {
        refuse(5);
        return;
    }
    // Deriving the key takes a while on purpose: do it off the event loop so that nobody
    // else's messages wait for it.
    session->verifying = true;
    auto *watcher = new QFutureWatcher<bool>(this);
    // The id is captured, not the pointer, because the session may be freed before the hash check
    // ends.
    const quint64 id = session->id;
    connect(watcher, &QFutureWatcher<bool>::finished, this,
            [this, watcher, id, account = *account, password] {
                // The watcher belongs to the server and deletes itself once its result has been
                // read.
                watcher->deleteLater();
                if (Session *s = sessionById(id)) {
                    s->verifying = false;
                    completeSignIn(s, account, password, watcher->result());
                }
            });
    // The worker only gets copies of the password and the stored hash, and it touches no server
    // state.
    watcher->setFuture(QtConcurrent::run([password, stored = account->passwordHash] {
        return PasswordHash::verify(password, stored);
    }));
}

// Runs on the event loop after the check and repeats the online test, because another connection
// may have signed in the same account during the wait.
void ChatServer::completeSignIn(Session *session, const ChatAccount &account,
                                const QString &password, bool passwordOk)
{
    const auto refuse = [&](int errorid) {
        send(session, P_Login, JsonWriter().add(u"errorid", errorid).toString());
    };
    if (!passwordOk) {
        refuse(5);
        return;
    }
    if (!account.useFlag) {
        refuse(6);
        return;
    }
    if (m_online.contains(account.userId.toLower())) {
        refuse(1);
        return;
    }
    // The plain password is only at hand at sign-in, so an outdated hash is replaced here.
    if (PasswordHash::needsRehash(account.passwordHash))
        m_store.storePasswordHash(account.userId, PasswordHash::hash(password));

    session->account = account;
    session->signedInAt = QDateTime::currentDateTime();
    session->loginLogId = m_store.recordSignIn(account.userId, session->signedInAt);
    // The key is lower-cased, matching every lookup in `m_online`.
    m_online.insert(account.userId.toLower(), session);
    // Contacts are held lower-cased so that sendToContactsOf can match them against another user's
    // lower-cased ID.
    for (const ChatAccount &c : m_store.contactsOf(account))
        session->contacts.insert(c.userId.toLower());

    const ChatAccount &a = account;
    JsonWriter reply;
    reply.add(u"errorid", 0)
        .add(u"userid", a.userId)
        .add(u"deptid", a.deptId)
        .add(u"belong", a.belong)
        .add(u"ifopen", a.belongOpen)
        .add(u"usertype", a.type)
        .add(u"fromuseribteach", a.ibTeach)
        .add(u"iboperid", a.ibOperId)
        .add(u"vipsdate", a.vipSDate)
        .add(u"vipedate", a.vipEDate)
        .add(u"logindate", a.loginDate)
        .addRaw(u"OnlineTime", QString::number(m_store.onlineMinutes(a.userId)))
        .add(u"sex", sexCode(a))
        .add(u"nickname", a.name)
        .add(u"opername", a.name)
        .add(u"deptname", a.deptName)
        .add(u"enummodule", a.enumModule)
        .add(u"phonenum", a.mobile)
        .add(u"userlist", contactListText(session))
        .add(u"phonemescount", a.smsNum)
        .add(u"oauth_token", QString())
        .add(u"oauth_token_secret", QString())
        .add(u"jifen", 0)
        .add(u"money", a.money)
        .add(u"role", a.typeName)
        .add(u"deptnotice", m_settings.deptNotice(a.deptId))
        .add(u"systime", m_clock.text());
    // Extra members from the settings go at the end of the reply: `ftpport` is written as a
    // number, and every other value as a string.
    for (const auto &[member, value] : m_settings.loginValues) {
        if (member == u"ftpport")
            reply.add(member, value.toInt());
        else
            reply.add(member, value);
    }
    send(session, P_Login, reply.toString());
    // Contacts hear of the sign-in only after the reply has gone to the client.
    announcePresence(session, true);
}

// Builds a whole object text, {"userlist":[...]}, with one item per contact; online state and
// text-message subscription are read at the moment it is built.
QString ChatServer::contactListText(const Session *session) const
{
    const QStringList subscribed = m_store.smsSubscriptions(session->account.userId);
    QString items;
    for (const ChatAccount &c : m_store.contactsOf(session->account)) {
        if (!items.isEmpty())
            items += u',';
        items += JsonWriter()
                     .add(u"userid", c.userId)
                     .add(u"deptid", c.deptId)
                     .add(u"nickname", c.name)
                     .add(u"phonenum", c.mobile)
                     .add(u"usertype", c.type)
                     .add(u"sex", sexCode(c))
                     .add(u"isonline", m_online.contains(c.userId.toLower()))
                     .add(u"getcms", subscribed.contains(c.userId, Qt::CaseInsensitive))
                     .toString();
    }
    return JsonWriter().addRaw(u"userlist", u'[' + items + u']').toString();
}

void ChatServer::sendContactList(Session *session)
{
    send(session, P_FriendList,
         JsonWriter().add(u"friendlist", contactListText(session)).toString());
}

void ChatServer::announcePresence(Session *session, bool online)
{
    // Encoded once, and the same frame is queued for every recipient.
    const QByteArray frame = frameOf(P_UserState, JsonWriter()
                                                      .add(u"usertype", session->account.type)
                                                      .add(u"usercountonline", onlineCount())
                                                      .add(u"userid", session->account.userId)
                                                      .add(u"username", session->account.name)
                                                      .add(u"isonline", online)
                                                      .toString());
    sendToContactsOf(session, frame);
}

// The frame goes to each other signed-in user who has this user among their contacts, which is not
// the same as this user's own contact list.
void ChatServer::sendToContactsOf(const Session *session, const QByteArray &frame)
{
    const QString me = session->account.userId.toLower();
    for (Session *other : std::as_const(m_online)) {
        if (other != session && other->contacts.contains(me))
            sendFrame(other, frame);
    }
}

void ChatServer::doNotDisturb(Session *session, const JsonValue &body)
{
    // Relayed to the same audience as presence changes; nothing is stored.
    const QByteArray frame =
        frameOf(P_NoDisturb, JsonWriter()
                                 .add(u"userid", session->account.userId)
                                 .add(u"allowdisturb", body.boolOf("allowdisturb"))
                                 .toString());
    sendToContactsOf(session, frame);
}

// Account type 99 sees every room, and a room whose belong is "0000" is seen by everyone.
// Otherwise the viewer needs the room's department or must be its owner.
bool ChatServer::maySeeRoom(const Session *session, const ChatRoomRow &room) const
{
    const ChatAccount &a = session->account;
    return a.type == 99 || room.belong == u"0000" || sameAccount(room.deptId, a.deptId) ||
           sameAccount(room.owner, a.userId);
}

// Account types 3 and 99, the owner and the listed assistants may manage a room.
bool ChatServer::mayManageRoom(const Session *session, const ChatRoomRow &room) const
{
    const ChatAccount &a = session->account;
    return a.type == 3 || a.type == 99 || sameAccount(room.owner, a.userId) ||
           inIdList(a.userId, room.assistants);
}

// `usercount` comes from the live membership, and the visit count comes from the stored row.
QString ChatServer::roomListItem(const ChatRoomRow &room, const Session *viewer) const
{
    return JsonWriter()
        .add(u"roomid", room.roomId)
        .add(u"ctype", room.cType)
        .add(u"roomname", room.name)
        .add(u"usercount", int(roomMembers(room.roomId).size()))
        .add(u"createtime", room.createTime)
        .add(u"createuser", room.owner)
        .add(u"nickname", room.ownerName)
        .add(u"needpwd", !room.password.isEmpty())
        // Only those who may edit the room see its password.
        .add(u"roompwd", mayManageRoom(viewer, room) ? room.password : QString())
        .add(u"roommark", room.mark)
        .add(u"roomdeptid", room.deptId)
        .add(u"belong", room.belong)
        .add(u"belongname", room.belongName)
        .add(u"backlist", room.backList)
        .add(u"assistantlist", room.assistants)
        .add(u"isonline", m_online.contains(room.owner.toLower()))
        .add(u"svbegintime", epochOfLocal(room.sDate))
        .add(u"svendtime", epochOfLocal(room.eDate))
        .add(u"pvisits", room.visits)
        .toString();
}

void ChatServer::join(Session *session)
{
    // The acknowledgement goes out before the list, so the client gets them in that order.
    send(session, P_Connect, JsonWriter().add(u"ok", true).toString());
    QString items;
    for (const ChatRoomRow &room : m_store.rooms()) {
        if (!maySeeRoom(session, room))
            continue;
        if (!items.isEmpty())
            items += u',';
        items += roomListItem(room, session);
    }
    send(session, P_RoomList, JsonWriter().addRaw(u"roomlist", u'[' + items + u']').toString());
}

// An empty result admits the session, and any other result is the refusal text. The order matters:
// the visibility and blacklist tests come before every exemption, so even a blacklisted type 99
// account is refused.
QString ChatServer::refuseEntry(const Session *session, const ChatRoomRow &room,
                                const QString &password) const
{
    const ChatAccount &a = session->account;
    if (!maySeeRoom(session, room))
        return QStringLiteral("您无权进入该专家课堂！");
    if (inIdList(a.userId, room.backList))
        return QStringLiteral("您已经被加入该专家课堂的黑名单了！");
    if (a.type == 3 || a.type == 99)
        return {};
    if (a.type == 2 && (sameAccount(room.owner, a.userId) || inIdList(a.userId, room.assistants)))
        return {};
    if (room.password.isEmpty())
        return {};
    if ((a.type == 1 || a.type == 4) && a.ibTeach) {
        // Class members enter their own group's rooms and the open ones freely.
        const QString group = a.belong.split(u',').value(0);
        if (room.belong == u"0000" || (!group.isEmpty() && group == room.belong))
            return {};
    }
    // The password must match exactly, including case.
    if (password == room.password)
        return {};
    return QStringLiteral("专家课堂密码错误！");
}

QList<ChatServer::Session *> ChatServer::roomMembers(int roomId) const
{
    // Returns a copy, so callers can send while the membership changes.
    return m_members.value(roomId);
}

ChatServer::Session *ChatServer::onlineSession(const QString &userId) const
{
    return m_online.value(userId.toLower(), nullptr);
}

void ChatServer::enterRoom(Session *session, const JsonValue &body)
{
    const int roomId = body.intOf("roomid");
    const auto failed = [&](const QString &info) {
        send(session, P_EnterRoom,
             JsonWriter().add(u"ok", false).add(u"roomid", roomId).add(u"info", info).toString());
    };
    std::optional<ChatRoomRow> room = m_store.room(roomId);
    if (!room) {
        failed(QStringLiteral("专家课堂不存在！"));
        return;
    }
    const QString refusal = refuseEntry(session, *room, body.stringOf("roompwd"));
    if (!refusal.isEmpty()) {
        failed(refusal);
        return;
    }
    // Entering a room again neither counts a visit nor adds a duplicate member, but the
    // announcement, user list and history below are sent again.
    if (!session->rooms.contains(roomId)) {
        m_store.countVisit(roomId);
        // Keeps the reply in step with the count just stored, without reading the row again.
        ++room->visits;
        session->rooms.insert(roomId);
        m_members[roomId].append(session);
    }
    const QList<Session *> members = roomMembers(roomId);
    const ChatAccount &a = session->account;
    const QByteArray entered =
        frameOf(P_EnterRoom, JsonWriter()
                                 .add(u"ok", true)
                                 .add(u"userid", a.userId)
                                 .add(u"username", a.name)
                                 .add(u"usertype", a.type)
                                 .add(u"sex", sexCode(a))
                                 .add(u"roomid", roomId)
                                 .add(u"roomdeptid", room->deptId)
                                 .add(u"belong", room->belong)
                                 .add(u"createuser", room->owner)
                                 .add(u"assistantlist", room->assistants)
                                 .add(u"backlist", room->backList)
                                 .add(u"notice", room->notice)
                                 .add(u"isonline", m_online.contains(room->owner.toLower()))
                                 .add(u"usercount", int(members.size()))
                                 .add(u"pvisits", room->visits)
                                 .add(u"info", QString())
                                 .toString());
    // The newcomer is among the members, so it gets its own entry frame as well.
    for (Session *member : members)
        sendFrame(member, entered);

    QString users;
    for (const Session *member : members) {
        if (!users.isEmpty())
            users += u',';
        users += JsonWriter()
                     .add(u"userid", member->account.userId)
                     .add(u"username", member->account.name)
                     .add(u"usertype", member->account.type)
                     .add(u"sex", sexCode(member->account))
                     .toString();
    }
    // Only the newcomer gets the full member list.
    send(session, P_RoomUserList,
         JsonWriter()
             .add(u"ok", true)
             .add(u"roomid", roomId)
             .add(u"data", JsonWriter().addRaw(u"userlist", u'[' + users + u']').toString())
             .toString());

    // Replay what was said before, marked as history.
    if (m_settings.historyCount <= 0)
        return;
    // Stored bodies end with this live marker, so replacing the suffix marks them as history. A
    // body with another ending is replayed unchanged.
    static const QString live = QStringLiteral("\"Ishistory\":false}");
    for (const StoredRoomMessage &m : recentOf(roomId)) {
        QString replay = m.body;
        if (replay.endsWith(live))
            replay = replay.chopped(live.size()) + QStringLiteral("\"Ishistory\":true}");
        // Each replayed message keeps its stored protocol, whether it was a message, a command or
        // a notice.
        send(session, m.protocol, replay);
    }
}

void ChatServer::leaveRoom(Session *session, int roomId, bool announce)
{
    // Returns when the session was not in the room, so calling this twice is harmless.
    if (!session->rooms.remove(roomId))
        return;
    QList<Session *> &members = m_members[roomId];
    members.removeOne(session);
    // Empty lists are removed, so `m_members` holds only occupied rooms.
    if (members.isEmpty())
        m_members.remove(roomId);
    if (!announce)
        return;
    const QList<Session *> remaining = roomMembers(roomId);
    const QByteArray frame = frameOf(P_ExitRoom, JsonWriter()
                                                     .add(u"roomid", roomId)
                                                     .add(u"usertype", session->account.type)
                                                     .add(u"usercount", int(remaining.size()))
                                                     .add(u"userid", session->account.userId)
                                                     .add(u"nickname", session->account.name)
                                                     .toString());
    // The exit frame goes to everyone still in the room, and its count excludes the leaver.
    for (Session *member : remaining)
        sendFrame(member, frame);
    // On the disconnect path the socket is no longer connected, so the frame is not queued for a
    // closed connection.
    if (session->socket && session->socket->state() == QAbstractSocket::ConnectedState)
        sendFrame(session, frame); // the leaver learns it is out
}

void ChatServer::roomMessage(Session *session, const JsonValue &body)
{
    const int roomId = body.intOf("roomid");
    if (!session->rooms.contains(roomId)) {
        qWarning("[ChatServer] %s sent to room %d without being in it",
                 qUtf8Printable(session->account.userId), roomId);
        return;
    }
    const ChatAccount &a = session->account;
    const QString touser = body.stringOf("touser");
    // A message is private only when it has the flag and a recipient; a flag without a recipient
    // gives a public message.
    const bool alone = body.boolOf("isalone") && !touser.isEmpty();
    // The sender is who signed in on this connection, whatever the body claims.
    const QString text = JsonWriter()
                             .add(u"roomid", roomId)
                             .add(u"deptid", body.stringOf("deptid"))
                             .add(u"fromuser", a.userId)
                             .add(u"fromusertype", a.type)
                             .add(u"fromuseribteach", a.ibTeach)
                             .add(u"fromnickname", a.name)
                             .add(u"touser", touser)
                             .add(u"tousertype", body.intOf("tousertype"))
                             .add(u"content", body.stringOf("content"))
                             .add(u"font", body.stringOf("font"))
                             .add(u"imgdata", body.stringOf("imgdata"))
                             .add(u"isalone", alone)
                             .add(u"kuaixun", body.stringOf("kuaixun"))
                             .add(u"goodstype", body.stringOf("goodstype"))
                             .add(u"createdate", m_clock.text())
                             .add(u"Ishistory", false)
                             .toString();
    // Public messages are stored and replayed later; private ones are not stored.
    if (!alone) {
        broadcastToRoom(roomId, P_RoomMessage, text);
        return;
    }
    const QByteArray frame = frameOf(P_RoomMessage, text);
    sendFrame(session, frame);
    // The private copy reaches the recipient only if they are online and in the same room; the
    // sender always gets its own copy.
    Session *to = onlineSession(touser);
    if (to && to != session && to->rooms.contains(roomId))
        sendFrame(to, frame);
}

bool ChatServer::mayPublish(const Session *session, int roomId) const
{
    // The room is read from the store on each call. The sender must both be in the room and be
    // allowed to manage it.
    const std::optional<ChatRoomRow> room = m_store.room(roomId);
    if (room && session->rooms.contains(roomId) && mayManageRoom(session, *room))
        return true;
    qWarning("[ChatServer] %s may not publish in room %d", qUtf8Printable(session->account.userId),
             roomId);
    return false;
}

void ChatServer::broadcastToRoom(int roomId, int protocol, const QString &body)
{
    // Encoded once for all members, then kept in the history and database queue.
    const QByteArray frame = frameOf(protocol, body);
    for (Session *member : roomMembers(roomId))
        sendFrame(member, frame);
    storeRoomMessage(roomId, protocol, body);
}

void ChatServer::roomCommand(Session *session, const JsonValue &body)
{
    const int roomId = body.intOf("roomid");
    // Commands, like notices, need mayPublish and are stored for replay.
    if (!mayPublish(session, roomId))
        return;
    const QString text = JsonWriter()
                             .add(u"roomid", roomId)
                             .add(u"deptid", body.stringOf("deptid"))
                             .add(u"fromuser", session->account.userId)
                             .add(u"fromnickname", session->account.name)
                             .add(u"content", body.stringOf("content"))
                             .add(u"font", body.stringOf("font"))
                             .add(u"hidestr", body.stringOf("hidestr"))
                             .add(u"goodstype", body.stringOf("goodstype"))
                             .add(u"flag", body.intOf("flag"))
                             .add(u"createdate", m_clock.text())
                             .add(u"Ishistory", false)
                             .toString();
    broadcastToRoom(roomId, P_RoomCommand, text);
}

void ChatServer::roomNotice(Session *session, const JsonValue &body)
{
    const int roomId = body.intOf("roomid");
    if (!mayPublish(session, roomId))
        return;
    const QString text = JsonWriter()
                             .add(u"roomid", roomId)
                             .add(u"noticetype", body.intOf("noticetype"))
                             .add(u"content", body.stringOf("content"))
                             .add(u"userid", session->account.userId)
                             .add(u"createdate", m_clock.text())
                             .add(u"Ishistory", false)
                             .toString();
    broadcastToRoom(roomId, P_RoomNotice, text);
}

void ChatServer::privateMessage(Session *session, const JsonValue &body)
{
    const QString touser = body.stringOf("touser").trimmed();
    // A message without a recipient is dropped without a reply.
    if (touser.isEmpty())
        return;
    const ChatAccount &a = session->account;
    const QByteArray frame = frameOf(P_IMMessage, JsonWriter()
                                                      .add(u"fromuser", a.userId)
                                                      .add(u"fromusertype", a.type)
                                                      .add(u"fromnickname", a.name)
                                                      .add(u"touser", touser)
                                                      .add(u"tousertype", body.intOf("tousertype"))
                                                      .add(u"content", body.stringOf("content"))
                                                      .add(u"font", body.stringOf("font"))
                                                      .add(u"imgdata", body.stringOf("imgdata"))
                                                      .add(u"createdate", m_clock.text())
                                                      .toString());
    // A message to oneself would otherwise be queued twice. A recipient who is offline gets
    // nothing, and nothing is stored.
    if (Session *to = onlineSession(touser); to && to != session)
        sendFrame(to, frame);
    sendFrame(session, frame);
}

QByteArray ChatServer::frameOf(int protocol, const QString &body)
{
    // The text is wrapped in the protocol envelope and then encoded into a frame by the codec.
    return m_codec.encodeFrame(EncodeProtocolData(protocol, body));
}

void ChatServer::send(Session *session, int protocol, const QString &body)
{
    sendFrame(session, frameOf(protocol, body));
}

void ChatServer::sendFrame(Session *session, const QByteArray &frame)
{
    // Frames for a closed or closing connection are dropped without notice.
    if (!session->socket || session->socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Only the first frame of a turn registers the session, so each session appears at most once
    // in `m_unflushed`.
    if (session->outbox.isEmpty()) {
        m_unflushed.push_back(session);
        if (!m_flushTimer.isActive())
            m_flushTimer.start();
    }
    session->outbox.append(frame);
}

void ChatServer::flushOutboxes()
{
    // The list is taken before flushing, so a session queued during the flush starts a fresh
    // round.
    for (Session *session : std::exchange(m_unflushed, {}))
        flushOutbox(session);
}

void ChatServer::flushOutbox(Session *session)
{
    QTcpSocket *socket = session->socket;
    if (!socket)
        return;
    const QList<QByteArray> &frames = session->outbox;
    qsizetype next = 0, sentOfNext = 0;
    // With nothing queued in Qt, hand the frames to the kernel directly: going through
    // QTcpSocket would copy them and arm and disarm its write notifier on every turn.
    if (socket->bytesToWrite() == 0)
        std::tie(next, sentOfNext) = sendWithoutBlocking(int(socket->socketDescriptor()), frames);
    // What the kernel did not take goes to Qt's buffer, in order: its notifier then waits
    // for the slow reader, and reports errors, without holding up anyone else.
    for (; next < frames.size(); ++next, sentOfNext = 0)
        socket->write(frames[next].constData() + sentOfNext, frames[next].size() - sentOfNext);
    session->outbox.clear(); // keeps the capacity for the next turn
}
