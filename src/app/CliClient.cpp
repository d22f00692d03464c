/*
 * Turns the command-line arguments into CliOptions and a list of CliCommand steps, then drives a
 * TKorAppClient through a headless session as a phase machine. start stores the credentials and
 * calls Login. OnLogin, OnImFriendList, OnConnect and the room list then move the phase from
 * SigningIn through WaitingForContacts, Joining and WaitingForRooms to Running. Every client
 * callback goes through print, which writes one compact JSON line; when the running command's
 * m_awaited predicate matches that event, print starts the next command. The single-shot m_step
 * timer guards whichever phase is current, m_deadline enforces --seconds, and finish is the only
 * place that emits finished.
 */
#include "CliClient.h"

#include "ContactRegistry.h"
#include "EventJson.h"
#include "JsonReader.h"
#include "uKorAppClient.h"

#include <QJsonDocument>

namespace {

// Accepts only text that parses as an int greater than zero, so "0", "-3" and "12a" all give
// nullopt and room 0 can never be a command target.
std::optional<int> roomNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

// Some callbacks hand over a room pointer that may be null; a null one becomes JSON null, so the
// printed line still carries its "roomitem" key.
QJsonValue orNull(const TRoomItem *room)
{
    return room ? QJsonValue(toJson(*room)) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Builds the short form used in diagnostics; for example Say with target "12" and text "hi" gives
// "say 12 hi". The names array is indexed by the enum value, so its order must match
// CliCommand::Kind. For enter, the text is the room password and is left out, so it never reaches
// stderr.
QString CliCommand::describe() const
{
    static const char *const names[] = {"enter", "say", "cmd", "im", "exit", "files"};
    QString d = QString::fromLatin1(names[int(kind)]) + u' ' + target;
    if (!text.isEmpty() && kind != Kind::Enter)
        d += u' ' + text;
    return d;
}

// Printed to stderr after a usage error and to stdout for --help; keep it in step with the options
// and verbs parsed below.
QString cliUsage()
{
    return QStringLiteral(
        "usage: brightway-cli [--root DIR] [--host H] [--port P] --user ID\n"
        "                     (--password-env VAR | --password-stdin) [--seconds N] [--verbose]\n"
        "                     [COMMAND ...]\n"
        "commands: enter ROOMID [PASSWORD] | say ROOMID TEXT | cmd ROOMID TEXT |\n"
        "          im USERID TEXT | exit ROOMID | files USERID\n");
}

// Both passes share the index i. Options are read until the first argument that does not start
// with "--", and everything from there on is read as commands. --help returns at once and skips
// the required-option checks. A repeated option, other than a password source, overwrites the
// earlier value.
std::optional<CliOptions> parseCliArguments(const QStringList &arguments, QString *error)
{
    CliOptions o;
    bool havePassword = false;
    // error may be null; the message is then dropped and only nullopt is returned.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    qsizetype i = 0;
    // Consumes the argument after the option by advancing i, so the loop's own ++i then moves past
    // the value. It fails when the option is the last argument, as with a lone "--port".
    const auto value = [&](QString *out) {
        if (i + 1 >= arguments.size())
            return false;
        *out = arguments.at(++i);
        return true;
    };
    for (; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        QString v;
        if (a == u"--help" || a == u"-h") {
            o.help = true;
            return o;
        }
        if (a == u"--root") {
            if (!value(&o.root))
                return fail(QStringLiteral("--root needs a folder"));
        } else if (a == u"--host") {
            if (!value(&o.host) || o.host.isEmpty())
                return fail(QStringLiteral("--host needs an address"));
        } else if (a == u"--port") {
            bool ok = false;
            // The comma expression stores the parsed number in o.port before ok is tested. "--port
            // x" therefore fails on ok, while "--port 0" and "--port 70000" fail the range check.
            if (!value(&v) || (o.port = v.toInt(&ok), !ok) || o.port < 1 || o.port > 65535)
                return fail(QStringLiteral("--port needs a number from 1 to 65535"));
        } else if (a == u"--user") {
            if (!value(&o.user) || o.user.isEmpty())
                return fail(QStringLiteral("--user needs an account"));
        } else if (a == u"--password-env") {
            // Environment and stdin are exclusive: a second password option of either kind is a
            // usage error and does not override the first.
            if (havePassword)
                return fail(QStringLiteral("give the password one way only"));
            if (!value(&o.passwordVariable) || o.passwordVariable.isEmpty())
                return fail(QStringLiteral("--password-env needs a variable name"));
            o.passwordSource = CliOptions::PasswordSource::Environment;
            havePassword = true;
        } else if (a == u"--password-stdin") {
            if (havePassword)
                return fail(QStringLiteral("give the password one way only"));
            o.passwordSource = CliOptions::PasswordSource::Stdin;
            havePassword = true;
        } else if (a == u"--seconds") {
            bool ok = false;
            // 0 is accepted, and its deadline fires as soon as the event loop runs. Only negative
            // numbers and non-numbers fail, so -1, meaning no deadline, stays the default.
            if (!value(&v) || (o.seconds = v.toInt(&ok), !ok) || o.seconds < 0)
                return fail(QStringLiteral("--seconds needs a whole number"));
        } else if (a == u"--verbose") {
            o.verbose = true;
        } else if (a.startsWith(u"--")) {
            return fail(QStringLiteral("unknown option ") + a);
        } else {
            // i is left on the verb, so the command loop below begins with it.
            break; // the commands begin
        }
    }
    // These checks run after the option loop, so they apply even when no commands follow.
    if (o.user.isEmpty())
        return fail(QStringLiteral("--user is required"));
    if (!havePassword)
        return fail(QStringLiteral("--password-env VAR or --password-stdin is required"));

    while (i < arguments.size()) {
        const QString verb = arguments.at(i++);
        // The number of arguments after the verb, counted before any of them is consumed.
        const qsizetype left = arguments.size() - i;
        CliCommand c;
        // Reads i when it is called, after the verb has been taken. It needs one argument that is
        // a positive room number and consumes it as the target.
        const auto roomArg = [&]() -> bool {
            if (left < 1 || !roomNumber(arguments.at(i)))
                return false;
            c.target = arguments.at(i++);
            return true;
        };
        if (verb == u"enter") {
            c.kind = CliCommand::Kind::Enter;
            if (!roomArg())
                return fail(QStringLiteral("enter needs a room number"));
            // An optional password: anything that is not the next command's verb.
            static const QStringList verbs{QStringLiteral("enter"), QStringLiteral("say"),
                                           QStringLiteral("cmd"),   QStringLiteral("im"),
                                           QStringLiteral("exit"),  QStringLiteral("files")};
            // For example, "enter 5 say 5 hi" enters room 5 with no password, and a password
            // spelled like a verb is read as the next command.
            if (i < arguments.size() && !verbs.contains(arguments.at(i)))
                c.text = arguments.at(i++);
        } else if (verb == u"say" || verb == u"cmd") {
            c.kind = verb == u"say" ? CliCommand::Kind::Say : CliCommand::Kind::Cmd;
            // The text must be present but may be empty: "say 5" fails, while "say 5 """ is
            // accepted.
            if (!roomArg() || i >= arguments.size())
                return fail(verb + QStringLiteral(" needs a room number and a text"));
            c.text = arguments.at(i++);
        } else if (verb == u"im") {
            c.kind = CliCommand::Kind::Im;
            // The account must be non-empty and is not checked as a number; the text after it is
            // taken as it is, even when empty.
            if (left < 2 || arguments.at(i).isEmpty())
                return fail(QStringLiteral("im needs an account and a text"));
            c.target = arguments.at(i++);
            c.text = arguments.at(i++);
        } else if (verb == u"exit") {
            c.kind = CliCommand::Kind::Exit;
            if (!roomArg())
                return fail(QStringLiteral("exit needs a room number"));
        } else if (verb == u"files") {
            c.kind = CliCommand::Kind::Files;
            if (left < 1 || arguments.at(i).isEmpty())
                return fail(QStringLiteral("files needs an account"));
            c.target = arguments.at(i++);
        } else {
            return fail(QStringLiteral("unknown command ") + verb);
        }
        o.commands.append(c);
    }
    return o;
}

// Both timers are single-shot. m_step is restarted for each phase or command, while m_deadline
// runs once for the whole session and ends it with CliOk. The callbacks are installed here, so
// they are in place before start can trigger any of them.
CliClient::CliClient(TKorAppClient &client, CliOptions options, LineSink out, LineSink diagnostics,
                     QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_options(std::move(options))
    , m_out(std::move(out))
    , m_diag(std::move(diagnostics))
{
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, &CliClient::onStepTimeout);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(CliOk); });
    attachEvents();
}

// m_roomListMs is not changed here.
void CliClient::setTimeouts(int signInMs, int replyMs, int idleMs)
{
    m_signInMs = signInMs;
    m_replyMs = replyMs;
    m_idleMs = idleMs;
}

// The credentials are written into the client's MeInfo before Login is called. The deadline starts
// here, so it also covers the sign-in; --seconds 30, for example, gives 30000 ms from this call.
void CliClient::start(const QString &password)
{
    m_client.MeInfo.UserId = m_options.user;
    m_client.MeInfo.UserPwd = password;
    if (m_options.seconds >= 0)
        m_deadline.start(m_options.seconds * 1000);
    m_phase = Phase::SigningIn;
    startStep(m_signInMs);
    m_client.Login();
}

// Events arriving after finish are dropped. "event" is inserted after the other fields and would
// overwrite a field of that name. The predicate is tested on every printed event; a match stops
// the reply timer and starts the next command at once, from inside the client's callback.
void CliClient::print(const QString &event, QJsonObject args)
{
    if (m_phase == Phase::Done)
        return;
    args.insert(u"event", event);
    m_out(QJsonDocument(args).toJson(QJsonDocument::Compact) + '\n');
    if (m_awaited && m_awaited(event, args)) {
        m_awaited = nullptr;
        m_step.stop();
        runNextCommand();
    }
}

void CliClient::diag(const QString &text)
{
    m_diag(QByteArrayLiteral("brightway-cli: ") + text.toUtf8() + '\n');
}

// Only the first call has any effect, so a disconnect after the deadline, or a timeout after a
// refused sign-in, cannot emit finished a second time with a different code.
void CliClient::finish(int code)
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_step.stop();
    m_deadline.stop();
    Q_EMIT finished(code);
}

void CliClient::startStep(int ms)
{
    m_step.start(ms);
}

// The meaning of a timeout depends on the phase. During the sign-in phases it ends the run as
// unreachable. While waiting for rooms it starts the commands without a room list. While running
// it logs the command and moves on, and when idle it ends the run normally.
void CliClient::onStepTimeout()
{
    switch (m_phase) {
    case Phase::SigningIn:
    case Phase::WaitingForContacts:
    case Phase::Joining:
        diag(QStringLiteral("the server did not answer the sign-in"));
        finish(CliUnreachable);
        break;
    case Phase::WaitingForRooms:
        startCommands();
        break;
    case Phase::Running:
        // runNextCommand advances m_next before sending, so m_next - 1 is the command that got no
        // reply.
        diag(QStringLiteral("no reply to \"%1\"; going on")
                 .arg(m_options.commands.at(m_next - 1).describe()));
        m_awaited = nullptr;
        runNextCommand();
        break;
    case Phase::Idle:
        finish(CliOk);
        break;
    case Phase::Done:
        break;
    }
}

// The comparison with the signed-in account ignores ASCII case, so "Bob" and "bob" count as the
// same user.
bool CliClient::isMe(const QString &userId) const
{
    return ContactRegistry::sameIgnoringAsciiCase(userId, m_client.MeInfo.UserId);
}

// Maps each lowercased userid in the "userlist" array to its usertype, which im later uses. Text
// that does not parse leaves the map unchanged, and a later list adds entries or overwrites
// existing ones.
void CliClient::rememberContacts(const QString &friendList)
{
    JsonDocument doc;
    if (!doc.parse(friendList))
        return;
    for (const JsonValue &c : doc.root().arrayOf("userlist"))
        m_contactTypes.insert(c.stringOf("userid").toLower(), c.intOf("usertype"));
}

// Falls back to the user's own department when the room has not arrived through OnAddRoomItem or
// when its Deptid is empty.
QString CliClient::roomDept(int roomId) const
{
    const auto it = m_rooms.find(roomId);
    return it != m_rooms.end() && !it->Deptid.isEmpty() ? it->Deptid : m_client.MeInfo.Deptid;
}

// Joining reuses the sign-in timeout, so a connect that never answers ends the run as unreachable.
void CliClient::onSignedIn()
{
    m_phase = Phase::Joining;
    startStep(m_signInMs);
    m_client.Connect();
}

// Reached from the room-list timeout or from a queued call after OnAddRoomItem. When several items
// have queued calls, only the first runs the commands; it leaves WaitingForRooms, so the phase
// check makes the others do nothing.
void CliClient::startCommands()
{
    if (m_phase != Phase::WaitingForRooms)
        return;
    m_step.stop();
    m_next = 0;
    runNextCommand();
}

void CliClient::runNextCommand()
{
    if (m_phase == Phase::Done)
        return;
    if (m_next >= m_options.commands.size()) {
        afterLastCommand();
        return;
    }
    m_phase = Phase::Running;
    // The timer and the predicate are both set before the request goes out, so a reply delivered
    // during the send call itself still matches and advances.
    const CliCommand c = m_options.commands.at(m_next++);
    // room is used only by the room commands; for im and files the target is an account.
    const int room = c.target.toInt();
    // A room missing from the map gives a default TRoomItem, whose owner, belong and assistant
    // list are those defaults.
    const TRoomItem known = m_rooms.value(room);
    startStep(m_replyMs);
    switch (c.kind) {
    case CliCommand::Kind::Enter:
        // A refused entry to this room ends the wait whoever it is about. A successful one must
        // concern this user, because other users entering the same room also raise OnEnterRoom.
        m_awaited = [this, room](const QString &event, const QJsonObject &a) {
            return event == u"OnEnterRoom" && a.value(u"roomitem")[u"roomid"].toInt() == room &&
                   (!a.value(u"isok").toBool() || isMe(a.value(u"userinfo")[u"userid"].toString()));
        };
        m_client.EnterRoom(roomDept(room), room, known.CreateUser, c.text, known.Belong,
                           known.AssistantList);
        break;
    case CliCommand::Kind::Say: {
        // Waits for this user's own message to come back in that room.
        m_awaited = [this, room](const QString &event, const QJsonObject &a) {
            const QJsonValue m = a.value(u"messageitem");
            return event == u"OnRecMes" && m[u"roomid"].toInt() == room &&
                   isMe(m[u"fromuser"].toString());
        };
        TMessageItem m;
        m.RoomID = room;
        m.Deptid = roomDept(room);
        // The text is sent HTML-escaped; for example, "a<b" goes out as "a&lt;b".
        m.Content = c.text.toHtmlEscaped();
        m_client.SendMes(m);
        break;
    }
    case CliCommand::Kind::Cmd: {
        m_awaited = [this, room](const QString &event, const QJsonObject &a) {
            const QJsonValue o = a.value(u"orderitem");
            return event == u"OnRecCmd" && o[u"roomid"].toInt() == room &&
                   isMe(o[u"fromuser"].toString());
        };
        TOrderItem o;
        o.RoomID = room;
        o.Deptid = roomDept(room);
        o.Content = c.text.toHtmlEscaped();
        m_client.SendCmd(o);
        break;
    }
    case CliCommand::Kind::Im: {
        const QString to = c.target;
        // Matches only this user's own message to that account, comparing the account while
        // ignoring ASCII case.
        m_awaited = [this, to](const QString &event, const QJsonObject &a) {
            const QJsonValue m = a.value(u"messageitem");
            return event == u"OnRecImSendMes" && isMe(m[u"fromuser"].toString()) &&
                   ContactRegistry::sameIgnoringAsciiCase(m[u"touser"].toString(), to);
        };
        TMessageItem m;
        m.ToUser = to;
        // An account that is missing from the friend list gets usertype 0, the default value of
        // QMap.
        m.TouserType = m_contactTypes.value(to.toLower());
        m.Content = c.text.toHtmlEscaped();
        m_client.SendIMMessage(m);
        break;
    }
    case CliCommand::Kind::Exit:
        m_awaited = [this, room](const QString &event, const QJsonObject &a) {
            return event == u"OnExitRoom" && a.value(u"roomid").toInt() == room &&
                   isMe(a.value(u"userid").toString());
        };
        m_client.ExitRoom(room, known.CreateUser, roomDept(room));
        break;
    case CliCommand::Kind::Files:
        // Any OnGetFileList ends the wait, whichever account the list belongs to.
        m_awaited = [](const QString &event, const QJsonObject &) {
            return event == u"OnGetFileList";
        };
        m_client.GetShareFileList(c.target);
        break;
    }
}

// With --seconds, the session stays open and keeps printing until the deadline. Without it, a run
// with no commands waits m_idleMs so that incoming events are still printed, and a run with
// commands ends as soon as the last reply arrives.
void CliClient::afterLastCommand()
{
    m_phase = Phase::Idle;
    m_step.stop();
    if (m_options.seconds >= 0)
        return; // the deadline ends the session
    if (m_options.commands.isEmpty())
        startStep(m_idleMs);
    else
        finish(CliOk);
}

void CliClient::attachEvents()
{
    TKorAppClient &c = m_client;
    // Printed in every phase but acted on only during SigningIn; there, a nonzero errorid ends the
    // run with CliSignInFailed.
    c.OnLogin = [this](int errorid) {
        print(QStringLiteral("OnLogin"), {{QStringLiteral("errorid"), errorid}});
        if (m_phase != Phase::SigningIn)
            return;
        if (errorid != 0) {
            diag(QStringLiteral("sign-in refused (errorid %1)").arg(errorid));
            finish(CliSignInFailed);
            return;
        }
        m_phase = Phase::WaitingForContacts;
        startStep(m_signInMs);
    };
    // Every list is remembered, but only the first one in WaitingForContacts starts the join.
    c.OnImFriendList = [this](const QString &list) {
        print(QStringLiteral("OnImFriendList"), {{QStringLiteral("friendlist"), list}});
        rememberContacts(list);
        if (m_phase == Phase::WaitingForContacts)
            onSignedIn();
    };
    c.OnConnect = [this](bool ok) {
        print(QStringLiteral("OnConnect"), {{QStringLiteral("isok"), ok}});
        // A failed connect ends the run in any phase; the message separates a failure during
        // sign-in from one that comes later.
        if (!ok) {
            diag(m_phase == Phase::SigningIn ? QStringLiteral("cannot reach the server")
                                             : QStringLiteral("the server refused the join"));
            finish(CliUnreachable);
        } else if (m_phase == Phase::Joining) {
            // Commands need the rooms' owners and departments: wait for the room list.
            m_phase = Phase::WaitingForRooms;
            // Fallback for a room list that never arrives; when it fires, the commands start
            // anyway.
            startStep(m_roomListMs);
        }
    };
    // Ends the run in every phase, even Idle; after the run is done, finish ignores it.
    c.OnDisConnect = [this] {
        print(QStringLiteral("OnDisConnect"), {});
        diag(QStringLiteral("connection lost"));
        finish(CliUnreachable);
    };
    c.OnErrorMessage = [this](const QString &caption, const QString &text) {
        print(QStringLiteral("OnErrorMessage"),
              {{QStringLiteral("caption"), caption}, {QStringLiteral("text"), text}});
    };
    c.OnCreateRoom = [this](std::unique_ptr<TRoomItem> room, const QString &error) {
        print(QStringLiteral("OnCreateRoom"), {{QStringLiteral("roomitem"), orNull(room.get())},
                                               {QStringLiteral("errorinfo"), error}});
    };
    c.OnAddRoomItem = [this](std::unique_ptr<TRoomItem> room) {
        // The room is stored before printing, so a command started from inside print already sees
        // its owner and department. A later item with the same RoomID replaces the earlier one.
        m_rooms.insert(room->RoomID, *room);
        print(QStringLiteral("OnAddRoomItem"), {{QStringLiteral("roomitem"), toJson(*room)}});
        // The whole list arrives in one message; start once it has been read.
        if (m_phase == Phase::WaitingForRooms)
            QMetaObject::invokeMethod(this, &CliClient::startCommands, Qt::QueuedConnection);
    };
    c.OnDeleteRoom = [this](const QString &user, bool ok, int room) {
        print(QStringLiteral("OnDeleteRoom"), {{QStringLiteral("userid"), user},
                                               {QStringLiteral("isok"), ok},
                                               {QStringLiteral("roomid"), room}});
    };
    c.OnEnterRoom = [this](std::unique_ptr<TMeInfo> user, const TRoomItem &room, bool ok,
                           const QString &info) {
        // A null user is printed as JSON null under "userinfo".
        print(QStringLiteral("OnEnterRoom"),
              {{QStringLiteral("userinfo"), user ? QJsonValue(toJson(*user)) : QJsonValue()},
               {QStringLiteral("roomitem"), toJson(room)},
               {QStringLiteral("isok"), ok},
               {QStringLiteral("info"), info}});
    };
    c.OnRecNotice = [this](int room, int type, const QString &content) {
        print(QStringLiteral("OnRecNotice"), {{QStringLiteral("roomid"), room},
                                              {QStringLiteral("noticetype"), type},
                                              {QStringLiteral("content"), content}});
    };
    c.OnRecCmd = [this](const TOrderItem &o) {
        print(QStringLiteral("OnRecCmd"), {{QStringLiteral("orderitem"), toJson(o)}});
    };
    c.OnRecMes = [this](const TMessageItem &m) {
        print(QStringLiteral("OnRecMes"), {{QStringLiteral("messageitem"), toJson(m)}});
    };
    c.OnAddRoomUserItem = [this](int room, bool ok, const QString &list) {
        print(QStringLiteral("OnAddRoomUserItem"), {{QStringLiteral("roomid"), room},
                                                    {QStringLiteral("isok"), ok},
                                                    {QStringLiteral("userinfolist"), list}});
    };
    c.OnExitRoom = [this](int room, int type, int count, const QString &user, const QString &nick) {
        print(QStringLiteral("OnExitRoom"), {{QStringLiteral("roomid"), room},
                                             {QStringLiteral("usertype"), type},
                                             {QStringLiteral("usercount"), count},
                                             {QStringLiteral("userid"), user},
                                             {QStringLiteral("nickname"), nick}});
    };
    c.OnEditRoom = [this](const TRoomItem *room, const QString &error) {
        print(QStringLiteral("OnEditRoom"),
              {{QStringLiteral("roomitem"), orNull(room)}, {QStringLiteral("errorinfo"), error}});
    };
    // Builds the printer for the four callbacks that share the (room, value, dept) shape. event
    // and second are string literals, so the pointers stay valid, and second names the middle
    // field.
    const auto roomUserDept = [this](const char *event, const char *second) {
        return [this, event, second](int room, const QString &value, const QString &dept) {
            print(QString::fromLatin1(event), {{QStringLiteral("roomid"), room},
                                               {QString::fromLatin1(second), value},
                                               {QStringLiteral("deptid"), dept}});
        };
    };
    c.OnChageBackList = roomUserDept("OnChageBackList", "backlist");
    c.OnChageAssistant = roomUserDept("OnChageAssistant", "assistant");
    c.OnSetAssistant = roomUserDept("OnSetAssistant", "userid");
    c.OnKickUser = roomUserDept("OnKickUser", "userid");
    c.OnImageUploadEnd = [this](int room, const QString &md5) {
        print(QStringLiteral("OnImageUploadEnd"),
              {{QStringLiteral("roomid"), room}, {QStringLiteral("md5"), md5}});
    };
    c.OnRecPhoneMes = [this](const TPhoneMesItem &p) {
        print(QStringLiteral("OnRecPhoneMes"), {{QStringLiteral("phonemesitem"), toJson(p)}});
    };
    c.OnRecImSendMes = [this](const TMessageItem &m) {
        print(QStringLiteral("OnRecImSendMes"), {{QStringLiteral("messageitem"), toJson(m)}});
    };
    c.OnIMImageUploadEnd = [this](const QString &from, const QString &to, const QString &md5) {
        print(QStringLiteral("OnIMImageUploadEnd"), {{QStringLiteral("fromuserid"), from},
                                                     {QStringLiteral("touserid"), to},
                                                     {QStringLiteral("md5filename"), md5}});
    };
    c.OnUserState = [this](int type, int online, const QString &user, const QString &nick,
                           bool isOnline) {
        print(QStringLiteral("OnUserState"), {{QStringLiteral("usertype"), type},
                                              {QStringLiteral("usercountonline"), online},
                                              {QStringLiteral("userid"), user},
                                              {QStringLiteral("nickname"), nick},
                                              {QStringLiteral("isonline"), isOnline}});
    };
    c.OnPhoneSendMes = [this](const TPhoneMesItem &p) {
        print(QStringLiteral("OnPhoneSendMes"), {{QStringLiteral("phonemesitem"), toJson(p)}});
    };
    c.OnDisConnectUser = [this](const QString &reason) {
        print(QStringLiteral("OnDisConnectUser"), {{QStringLiteral("reason"), reason}});
    };
    c.OnHeartbeat = [this](bool up) {
        print(QStringLiteral("OnHeartbeat"), {{QStringLiteral("isconnect"), up}});
    };
    c.OnFileUpEnd = [this](int id) {
        print(QStringLiteral("OnFileUpEnd"), {{QStringLiteral("id"), id}});
    };
    c.OnAddFileShare = [this](bool ok, int id) {
        print(QStringLiteral("OnAddFileShare"),
              {{QStringLiteral("isok"), ok}, {QStringLiteral("id"), id}});
    };
    c.OnGetBox = [this](int room, bool ok, const QString &date) {
        print(QStringLiteral("OnGetBox"), {{QStringLiteral("roomid"), room},
                                           {QStringLiteral("isok"), ok},
                                           {QStringLiteral("edate"), date}});
    };
    c.OnGetSeconds = [this](const QString &seconds) {
        print(QStringLiteral("OnGetSeconds"), {{QStringLiteral("seconds"), seconds}});
    };
    c.OnGetFileList = [this](bool ok, const QString &list) {
        print(QStringLiteral("OnGetFileList"),
              {{QStringLiteral("isok"), ok}, {QStringLiteral("filelist"), list}});
    };
    c.OnEditFileShare = [this](bool ok, const QString &info) {
        print(QStringLiteral("OnEditFileShare"),
              {{QStringLiteral("isok"), ok}, {QStringLiteral("fileinfo"), info}});
    };
    c.OnDelFileShare = [this](bool ok, int id) {
        print(QStringLiteral("OnDelFileShare"),
              {{QStringLiteral("isok"), ok}, {QStringLiteral("id"), id}});
    };
    c.OnDecreaseCmsCount = [this] { print(QStringLiteral("OnDecreaseCmsCount"), {}); };
    c.OnAddUserToImUserList = [this](TMeInfo &user) {
        print(QStringLiteral("OnAddUserToImUserList"),
              {{QStringLiteral("userinfo"), toJson(user)}});
    };
    c.OnMusicPlay = [this](const TMusicItem &m) {
        print(QStringLiteral("OnMusicPlay"), {{QStringLiteral("musicitem"), toJson(m)}});
    };
    c.OnMusicPositon = [this](const TMusicItem &m) {
        print(QStringLiteral("OnMusicPositon"), {{QStringLiteral("musicitem"), toJson(m)}});
    };
}
