// The real brightway-chatd, on a fresh demo database, driven by real application clients:
// sign-in, contacts, presence, rooms, room traffic and one-to-one messages. Runs on SQLite,
// and on PostgreSQL when BW_TEST_DIALECT=postgres (the test script provides the server).
#include "ChatdProcess.h"
#include "ContactRegistry.h"
#include "FrameSplitter.h"
#include "JsonReader.h"
#include "TestDatabases.h"
#include "WireCodec.h"
#include "uKorAppClient.h"
#include "uProtocolData.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One signed-in user: the application client and what it has been told.
struct Client
{
    // The application client is built from a lambda that yields ServerSettings aimed at the given
    // port; each instance talks to its own freshly started server.
    explicit Client(quint16 port)
        : app([port] {
            ServerSettings s;
            s.port = port;
            return s;
        })
    {
        // Every callback captures this and only records what arrives, so a Client must stay where
        // it was constructed; a copy would leave the callbacks writing into the old object.
        app.OnLogin = [this](int e) { loginResults << e; };
        app.OnImFriendList = [this](const QString &list) { friendList = list; };
        app.OnConnect = [this](bool ok) { joined << ok; };
        app.OnAddRoomItem = [this](std::unique_ptr<TRoomItem> r) { rooms.push_back(std::move(r)); };
        // Entries are reported for other members entering the same room too, so each is kept with
        // its user id; a missing TMeInfo is recorded as an empty id.
        app.OnEnterRoom = [this](std::unique_ptr<TMeInfo> u, const TRoomItem &r, bool ok,
                                 const QString &info) {
            entries << Entry{u ? u->UserId : QString(), r.RoomID, ok, info, r.Notice};
        };
        app.OnRecMes = [this](const TMessageItem &m) { messages << m; };
        app.OnRecCmd = [this](const TOrderItem &o) { commands << o; };
        app.OnRecImSendMes = [this](const TMessageItem &m) { privateMessages << m; };
        // Presence is kept as id plus a sign, e.g. "10001+" on sign-in and "10001-" on leaving, so
        // whole sequences can be compared.
        app.OnUserState = [this](int, int, const QString &id, const QString &, bool on) {
            presence << id + (on ? QStringLiteral("+") : QStringLiteral("-"));
        };
        app.OnAddRoomUserItem = [this](int, bool, const QString &list) { roomUsers = list; };
        // Exits are kept as "room:user", e.g. "1001:10001".
        app.OnExitRoom = [this](int room, int, int, const QString &id, const QString &) {
            exits << QStringLiteral("%1:%2").arg(room).arg(id);
        };
    }

    // Returns the errorid of the newest login reply, -1 if none comes within 10 s, or -2 if a
    // successful sign-in is not followed by a contact list within 5 s. Waiting for the list means
    // callers can inspect contacts right away; taking last() means a retried sign-in on the same
    // client reports its latest outcome.
    int signIn(const QString &user, const QString &password = QStringLiteral("demo123"))
    {
        app.MeInfo.UserId = user;
        app.MeInfo.UserPwd = password;
        app.Login();
        if (!QTest::qWaitFor([&] { return !loginResults.isEmpty(); }, 10000))
            return -1;
        if (loginResults.last() == 0 &&
            !QTest::qWaitFor([&] { return !friendList.isEmpty(); }, 5000))
            return -2;
        return loginResults.last();
    }
    // Succeeds once the connect reply and at least one room item have both arrived; more room
    // items may still follow.
    bool join()
    {
        app.Connect();
        return QTest::qWaitFor([&] { return !joined.isEmpty() && !rooms.empty(); }, 5000);
    }
    // Only entries that arrive after the call are scanned. It stops at a refusal for the room or
    // at a success naming this user, because another member's entry into the same room also lands
    // in entries.
    bool enter(int roomId, const QString &password = {})
    {
        const qsizetype before = entries.size();
        // The department comes from the sign-in reply, so signIn must succeed before this is
        // called.
        app.EnterRoom(app.MeInfo.Deptid, roomId, QString(), password, QString(), QString());
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = before; i < entries.size(); ++i) {
                    if (entries.at(i).roomId == roomId &&
                        (!entries.at(i).ok || entries.at(i).userId == app.MeInfo.UserId))
                        return true;
                }
                return false;
            },
            5000);
    }
    // Reads the userid of each element of the "userlist" array in the stored contact list and
    // sorts the ids, so the comparison does not depend on the order the server sends them in.
    QStringList contactIds() const
    {
        JsonDocument doc;
        doc.parse(friendList);
        QStringList ids;
        for (const JsonValue &c : doc.root().arrayOf("userlist"))
            ids << c.stringOf("userid");
        ids.sort();
        return ids;
    }

    struct Entry
    {
        QString userId;
        int roomId;
        bool ok;
        QString info;
        QString notice;
    };

    TKorAppClient app;
    QList<int> loginResults;
    QString friendList;
    QList<bool> joined;
    // Room items arrive as unique_ptr from the callback, so they are kept in a vector of owners
    // rather than in a QList.
    std::vector<std::unique_ptr<TRoomItem>> rooms;
    QList<Entry> entries;
    QList<TMessageItem> messages;
    QList<TOrderItem> commands;
    QList<TMessageItem> privateMessages;
    QStringList presence;
    QString roomUsers;
    QStringList exits;
};

// A member speaking the wire protocol on a bare socket, so that the test decides when it reads.
struct RawMember
{
    // Login, connect and room entry are sent one at a time, each waiting for its reply. The
    // room-list wait uses an empty needle, which any body contains, so the first room-list frame
    // is enough.
    bool enter(quint16 port, const QString &user, int roomId)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return false;
        send(P_Login, QStringLiteral("{\"userid\":\"%1\",\"userpwd\":\"demo123\"}").arg(user));
        if (!waitFor(P_Login, u"\"errorid\":0"))
            return false;
        send(P_Connect, QStringLiteral("{\"userid\":\"%1\"}").arg(user));
        if (!waitFor(P_RoomList, u""))
            return false;
        send(P_EnterRoom, QStringLiteral("{\"roomid\":%1}").arg(roomId));
        // The entry is confirmed only by a reply that names this user, not by any entry frame.
        return waitFor(P_EnterRoom, QStringLiteral("\"userid\":\"%1\"").arg(user));
    }
    void send(int protocol, const QString &body)
    {
        // Frames are encoded with the same codec as the application client, and flushed so that
        // the server sees each one without waiting for the event loop.
        socket.write(codec.encodeFrame(EncodeProtocolData(protocol, body)));
        socket.flush();
    }
    // Reads until a frame of `protocol` whose body contains `needle` arrives.
    bool waitFor(int protocol, QStringView needle)
    {
        // The deadline is 10 s. Every frame scanned is marked as seen, matched or not, so a later
        // wait only looks at frames that arrived after this one returned.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            for (qsizetype i = seen; i < bodies.size(); ++i) {
                if (bodies.at(i).first == protocol && bodies.at(i).second.contains(needle)) {
                    seen = i + 1;
                    return true;
                }
            }
            seen = bodies.size();
            // When nothing is buffered, it waits at most 100 ms for more data and then rechecks
            // the deadline.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100))
                continue;
            readAvailable();
        }
        return false;
    }
    void readAvailable()
    {
        QList<QByteArray> frames;
        // The splitter is a member that is kept between calls, so whatever state it holds carries
        // over from one read to the next; frames that fail to decode are skipped without notice.
        splitter.feed(socket.readAll(), frames);
        for (const QByteArray &frame : std::as_const(frames)) {
            int protocol = 0, version = 0;
            QString body;
            if (DecodeProtocolData(codec.decode(frame), protocol, body, version))
                bodies.append({protocol, body});
        }
    }

    QTcpSocket socket;
    WireCodec codec;
    FrameSplitter splitter;
    QList<std::pair<int, QString>> bodies; // (protocol, body) in order of arrival
    // The index of the first frame in bodies that no waitFor has yet looked at.
    qsizetype seen = 0;
};

} // namespace

class TestChatServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signInOutcomes_data();
    void signInOutcomes();
    void signInWritesTheLoginLog();
    void secondSignInIsRefused();
    void tooOldClientIsRefused();
    void contactListByRole_data();
    void contactListByRole();
    void presenceReachesContactsOnly();
    void roomListByRole_data();
    void roomListByRole();
    void entering_data();
    void entering();
    void roomTrafficReachesMembersOnceAndReplays();
    void instructionsOnlyFromTheRoomsStaff();
    void privateMessageRelayAndEcho();
    void stalledMemberHoldsNobodyUpAndCatchesUpInOrder();
    void replayHasEveryMessageBeforeEntryInOrder_data();
    void replayHasEveryMessageBeforeEntryInOrder();
    void malformedFramesLeaveOthersUntouched();
    void silentClientIsDropped();
};

void TestChatServer::initTestCase()
{
    // Skips every test when PostgreSQL is chosen but no server for it is reachable.
    if (ChatdProcess::usePostgres() && !TestDatabases::postgresAvailable())
        QSKIP("no PostgreSQL server for tests (scripts/test starts one)");
}

// errorid 0 means signed in, 5 wrong or unknown credentials, 6 a barred account; quotes in the
// account and password must be refused like any unknown account.
void TestChatServer::signInOutcomes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("errorid");
    QTest::newRow("customer") << u"10001"_qs << u"demo123"_qs << 0;
    QTest::newRow("wrong password") << u"10001"_qs << u"demo124"_qs << 5;
    QTest::newRow("empty password") << u"10001"_qs << QString() << 5;
    QTest::newRow("unknown account") << u"77777"_qs << u"demo123"_qs << 5;
    QTest::newRow("barred account") << u"10009"_qs << u"demo123"_qs << 6;
    QTest::newRow("quote in account") << u"1' OR '1'='1"_qs << u"x' OR '1'='1"_qs << 5;
}

void TestChatServer::signInOutcomes()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, errorid);
    // Each row starts its own server, so every sign-in meets an untouched demo database.
    ChatdProcess server;
    QVERIFY(server.port());
    Client c(server.port());
    QCOMPARE(c.signIn(user, password), errorid);
    if (errorid != 0) {
        // After a refusal the user record stays blank; signIn asks for no contact list unless the
        // result is 0.
        QVERIFY(c.app.MeInfo.NickName.isEmpty());
        QVERIFY(c.friendList.isEmpty()); // no contact list was asked for
        return;
    }
    // The user record and the settings of the reply.
    QCOMPARE(c.app.MeInfo.NickName, QStringLiteral("张三"));
    QCOMPARE(c.app.MeInfo.UserType, 1);
    QCOMPARE(c.app.MeInfo.Deptid, QStringLiteral("0001"));
    QCOMPARE(c.app.MeInfo.DeptName, QStringLiteral("星海财经总部"));
    QVERIFY(c.app.MeInfo.IBTeach);
    QCOMPARE(c.app.MeInfo.Belong, QStringLiteral("B001"));
    QCOMPARE(c.app.MeInfo.PhoneMesCount, 100);
    // The file-transfer settings come from the sign-in reply, not from the client's local
    // settings.
    QCOMPARE(c.app.FtpHost, QStringLiteral("ftp.example.test"));
    QCOMPARE(c.app.FtpPort, 2121);
    QCOMPARE(c.app.FtpPwd, QStringLiteral("ftp-secret"));
    QCOMPARE(c.app.deptnotice, QStringLiteral("<b>部门公告</b>"));
    QVERIFY(!c.app.SysTime.isEmpty());
}

void TestChatServer::signInWritesTheLoginLog()
{
    ChatdProcess server;
    QVERIFY(server.port());
    {
        Client c(server.port());
        QCOMPARE(c.signIn(u"20001"_qs), 0);
        c.app.DisConnect();
    }
    // A separate connection name keeps the check apart from any connection the server process
    // helper already holds.
    QSqlDatabase db = server.database(QStringLiteral("log-check"));
    QVERIFY(db.isOpen());
    QSqlQuery q(db);
    QVERIFY(q.exec(
        QStringLiteral("SELECT logintimes, LoginDate FROM T_Operator WHERE OperID = '20001'")));
    QVERIFY(q.next());
    // On a fresh database the first sign-in brings the login count to 1 and sets the date.
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(!q.value(1).isNull());
    q.finish(); // an open statement would pin SQLite's read snapshot
    // The session's row is closed once the server sees the client go.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QSqlQuery r(db);
            return r.exec(QStringLiteral(
                       "SELECT COUNT(*) FROM t_login_log WHERE operid = '20001' "
                       "AND UpLoginDate IS NOT NULL AND DownLoginDate IS NOT NULL")) &&
                   r.next() && r.value(0).toInt() == 8; // seven demo days and this one
        }(),
        5000);
}

void TestChatServer::secondSignInIsRefused()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client first(server.port()), second(server.port());
    QCOMPARE(first.signIn(u"30001"_qs), 0);
    // errorid 1 is the refusal for an account that is already signed in.
    QCOMPARE(second.signIn(u"30001"_qs), 1);
    // Once the first leaves, the account may sign in again.
    first.app.DisConnect();
    Client third(server.port());
    // The server may not have seen the first client leave yet, so sign-in is retried; signIn
    // returns the latest result each time.
    QTRY_COMPARE_WITH_TIMEOUT(third.signIn(u"30001"_qs), 0, 10000);
}

void TestChatServer::tooOldClientIsRefused()
{
    // The text is server configuration; a minimum of 51 is above the client's version, which gives
    // errorid 4.
    ChatdProcess server("MinVersion=51\n");
    QVERIFY(server.port());
    Client c(server.port());
    QCOMPARE(c.signIn(u"10001"_qs), 4); // this client speaks version 50
}

// Expected ids are listed in ascending order because contactIds sorts them.
void TestChatServer::contactListByRole_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("contacts");
    QTest::newRow("customer: service, owner, experts")
        << u"10001"_qs << QStringList{u"20001"_qs, u"30001"_qs, u"40001"_qs};
    QTest::newRow("expert: service, followers")
        << u"20001"_qs << QStringList{u"10001"_qs, u"10002"_qs, u"30001"_qs, u"40001"_qs};
    QTest::newRow("customer service: the department")
        << u"30001"_qs
        << QStringList{u"10001"_qs, u"10002"_qs, u"10009"_qs, u"20001"_qs, u"40001"_qs};
    QTest::newRow("wealth adviser: service, customers, subordinates")
        << u"40001"_qs << QStringList{u"10001"_qs, u"30001"_qs};
    QTest::newRow("administrator: everyone")
        << u"99001"_qs
        << QStringList{u"10001"_qs, u"10002"_qs, u"10003"_qs, u"10009"_qs, u"20001"_qs,
                       u"20002"_qs, u"30001"_qs, u"30002"_qs, u"40001"_qs};
}

void TestChatServer::contactListByRole()
{
    QFETCH(QString, user);
    ChatdProcess server;
    QVERIFY(server.port());
    Client c(server.port());
    QCOMPARE(c.signIn(user), 0);
    QTEST(c.contactIds(), "contacts");
    // The sign-in reply carries the same list.
    QCOMPARE(c.app.MeInfo.UserList.isEmpty(), false);
}

void TestChatServer::presenceReachesContactsOnly()
{
    ChatdProcess server;
    QVERIFY(server.port());
    // 20002 is not among 10001's contacts, so it must hear nothing about 10001.
    Client service(server.port()), otherDept(server.port());
    QCOMPARE(service.signIn(u"30001"_qs), 0);
    QCOMPARE(otherDept.signIn(u"20002"_qs), 0);
    {
        Client customer(server.port());
        QCOMPARE(customer.signIn(u"10001"_qs), 0);
        // Exactly one entry means the service agent got 10001's arrival and nothing else.
        QTRY_COMPARE(service.presence, QStringList{u"10001+"_qs});
        // 10001's own list shows the service agent on line.
        QVERIFY(customer.friendList.contains(QStringLiteral(R"("userid":"30001")")));
        QVERIFY(customer.friendList.contains(QStringLiteral(R"("isonline":true)")));
    }
    // Destroying the customer at the end of the block must produce the matching "-" for the
    // service agent.
    QTRY_COMPARE(service.presence, (QStringList{u"10001+"_qs, u"10001-"_qs}));
    QVERIFY(otherDept.presence.isEmpty());
}

// The password of room 1002 is shown only to the room owner and to customer service; customers get
// an empty one.
void TestChatServer::roomListByRole_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QList<int>>("rooms");
    QTest::addColumn<QString>("passwordSeenFor1002");
    QTest::newRow("customer of the department")
        << u"10001"_qs << QList<int>{1001, 1002, 1003} << QString();
    QTest::newRow("customer elsewhere") << u"10003"_qs << QList<int>{1003} << QString();
    QTest::newRow("room owner") << u"20001"_qs << QList<int>{1001, 1002, 1003} << u"8888"_qs;
    QTest::newRow("customer service") << u"30001"_qs << QList<int>{1001, 1002, 1003} << u"8888"_qs;
}

void TestChatServer::roomListByRole()
{
    QFETCH(QString, user);
    QFETCH(QList<int>, rooms);
    QFETCH(QString, passwordSeenFor1002);
    ChatdProcess server;
    QVERIFY(server.port());
    Client c(server.port());
    QCOMPARE(c.signIn(user), 0);
    QVERIFY(c.join());
    QCOMPARE(c.joined, QList<bool>{true});
    // join returns on the first room item, so the short wait lets the rest of the list arrive
    // before the ids are compared, including their order.
    QTest::qWait(50);
    QList<int> ids;
    for (const auto &room : c.rooms) {
        ids << room->RoomID;
        if (room->RoomID == 1002) {
            QVERIFY(room->NeedPwd);
            QCOMPARE(room->RoomPwd, passwordSeenFor1002);
            QCOMPARE(room->NickName, QStringLiteral("王老师"));
        }
    }
    QCOMPARE(ids, rooms);
}

// The info texts are the exact refusal messages the server sends; an empty info goes with each
// success.
void TestChatServer::entering_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("info");
    QTest::newRow("open room") << u"10002"_qs << 1001 << QString() << true << QString();
    QTest::newRow("right password") << u"10002"_qs << 1002 << u"8888"_qs << true << QString();
    QTest::newRow("wrong password")
        << u"10002"_qs << 1002 << u"8889"_qs << false << u"专家课堂密码错误！"_qs;
    QTest::newRow("class member of the group")
        << u"10001"_qs << 1002 << QString() << true << QString();
    QTest::newRow("class member, open group")
        << u"10001"_qs << 1003 << QString() << true << QString();
    QTest::newRow("black list") << u"10002"_qs << 1003 << u"6666"_qs << false
                                << u"您已经被加入该专家课堂的黑名单了！"_qs;
    QTest::newRow("owner without password")
        << u"20001"_qs << 1002 << QString() << true << QString();
    QTest::newRow("other expert needs it")
        << u"20002"_qs << 1002 << QString() << false << u"您无权进入该专家课堂！"_qs;
    QTest::newRow("staff without password")
        << u"30001"_qs << 1002 << QString() << true << QString();
    QTest::newRow("no such room") << u"10001"_qs << 4242 << QString() << false
                                  << u"专家课堂不存在！"_qs;
}

void TestChatServer::entering()
{
    QFETCH(QString, user);
    QFETCH(int, room);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    ChatdProcess server;
    QVERIFY(server.port());
    Client c(server.port());
    QCOMPARE(c.signIn(user), 0);
    QVERIFY(c.join());
    // enter returns true for a refusal as well as for a success, so the outcome is read from the
    // last entry.
    QVERIFY(c.enter(room, password));
    const Client::Entry &e = c.entries.last();
    QCOMPARE(e.ok, ok);
    QTEST(e.info, "info");
    if (ok) {
        QVERIFY(!e.notice.isEmpty()); // the room's notice comes with the entry
        // The room's user list can come after the entry reply, hence the retry.
        QTRY_VERIFY(c.roomUsers.contains(user));
    }
}

void TestChatServer::roomTrafficReachesMembersOnceAndReplays()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client expert(server.port()), customer(server.port()), outsider(server.port());
    QCOMPARE(expert.signIn(u"20001"_qs), 0);
    QCOMPARE(customer.signIn(u"10001"_qs), 0);
    QCOMPARE(outsider.signIn(u"10002"_qs), 0);
    for (Client *c : {&expert, &customer, &outsider})
        QVERIFY(c->join());
    QVERIFY(expert.enter(1001));
    QVERIFY(customer.enter(1001));
    // The expert sees the customer come in.
    QTRY_VERIFY(std::any_of(expert.entries.begin(), expert.entries.end(),
                            [](const Client::Entry &e) { return e.userId == u"10001"; }));

    TMessageItem m;
    m.RoomID = 1001;
    m.Deptid = QStringLiteral("0001");
    m.Content = QStringLiteral("螺纹钢 3950 \"多\"\n止损 3900");
    expert.app.MeInfo.UserId = QStringLiteral("20001"); // the server ignores what the body claims
    expert.app.SendMes(m);
    QTRY_COMPARE(customer.messages.size(), 1);
    QTRY_COMPARE(expert.messages.size(), 1);
    // After both copies have arrived, a short pause and a recheck show that no second copy
    // follows.
    QTest::qWait(100);
    QCOMPARE(customer.messages.size(), 1); // once, not twice
    // 10002 has joined but not entered 1001, so room traffic must not reach it.
    QVERIFY(outsider.messages.isEmpty());
    const TMessageItem &got = customer.messages.first();
    QCOMPARE(got.Content, m.Content);
    QCOMPARE(got.FromUser, QStringLiteral("20001"));
    QCOMPARE(got.FromNickName, QStringLiteral("王老师"));
    QCOMPARE(got.FromUserType, 2);
    QVERIFY(!got.IsHistory);
    // The server stamps the message with a date in this exact format.
    QVERIFY(QDateTime::fromString(got.CreateDate, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());

    // A later entrant gets it replayed as history.
    QVERIFY(outsider.enter(1001));
    // The replayed copy is flagged as history and keeps the original creation date rather than the
    // time of replay.
    QTRY_COMPARE(outsider.messages.size(), 1);
    QVERIFY(outsider.messages.first().IsHistory);
    QCOMPARE(outsider.messages.first().Content, m.Content);
    QCOMPARE(outsider.messages.first().CreateDate, got.CreateDate);

    // Leaving is announced to those who stay, and to the leaver.
    customer.app.ExitRoom(1001, QStringLiteral("20001"), QStringLiteral("0001"));
    QTRY_VERIFY(expert.exits.contains(u"1001:10001"_qs));
    QTRY_VERIFY(customer.exits.contains(u"1001:10001"_qs));
}

void TestChatServer::instructionsOnlyFromTheRoomsStaff()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client expert(server.port()), customer(server.port());
    QCOMPARE(expert.signIn(u"20001"_qs), 0);
    QCOMPARE(customer.signIn(u"10001"_qs), 0);
    QVERIFY(expert.join() && customer.join());
    QVERIFY(expert.enter(1001) && customer.enter(1001));
    TOrderItem order;
    order.RoomID = 1001;
    order.Content = QStringLiteral("rb 多单 3950");
    order.HideString = QStringLiteral("rb|B|3950");
    // The customer's command is sent first; if it were relayed, the customer would receive a
    // second command or one from 10001.
    customer.app.SendCmd(order); // a customer may not publish instructions
    expert.app.SendCmd(order);
    QTRY_COMPARE(customer.commands.size(), 1);
    QTest::qWait(100);
    QCOMPARE(customer.commands.size(), 1);
    QCOMPARE(customer.commands.first().FromUser, QStringLiteral("20001"));
    QCOMPARE(customer.commands.first().HideString, order.HideString);
}

// The message is relayed to the recipient and echoed to the sender; both copies must carry the
// same sender, recipient and content.
void TestChatServer::privateMessageRelayAndEcho()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client a(server.port()), b(server.port());
    QCOMPARE(a.signIn(u"10001"_qs), 0);
    QCOMPARE(b.signIn(u"30001"_qs), 0);
    TMessageItem m;
    m.ToUser = QStringLiteral("30001");
    m.TouserType = 3;
    m.Content = QStringLiteral("请问开户流程？");
    a.app.SendIMMessage(m);
    QTRY_COMPARE(b.privateMessages.size(), 1);
    QTRY_COMPARE(a.privateMessages.size(), 1);
    QTest::qWait(100);
    QCOMPARE(b.privateMessages.size(), 1);
    for (const TMessageItem &got : {a.privateMessages.first(), b.privateMessages.first()}) {
        QCOMPARE(got.FromUser, QStringLiteral("10001"));
        QCOMPARE(got.ToUser, QStringLiteral("30001"));
        QCOMPARE(got.Content, m.Content);
        QVERIFY(!got.CreateDate.isEmpty());
    }
}

void TestChatServer::stalledMemberHoldsNobodyUpAndCatchesUpInOrder()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client expert(server.port()), customer(server.port());
    QCOMPARE(expert.signIn(u"20001"_qs), 0);
    QCOMPARE(customer.signIn(u"10001"_qs), 0);
    QVERIFY(expert.join() && customer.join());
    QVERIFY(expert.enter(1001) && customer.enter(1001));

    // A member whose reading stops with a tiny receive window: more than the kernel buffers
    // can hold must then wait in the server for it.
    RawMember stalled;
    // The receive buffer is set before connecting so that it applies to this connection.
    stalled.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QVERIFY(stalled.enter(server.port(), u"10002"_qs, 1001));
    // A one-byte read buffer stops Qt from draining the socket, so the kernel window fills and the
    // server has to hold the rest.
    stalled.socket.setReadBufferSize(1);
    const qsizetype before = stalled.bodies.size();

    constexpr qsizetype count = 300; // about 10 MB in GBK
    const QString filler(16 * 1024, u'汇');
    TMessageItem m;
    m.RoomID = 1001;
    m.Deptid = QStringLiteral("0001");
    for (qsizetype i = 0; i < count; ++i) {
        // The leading number lets the catch-up check the order.
        m.Content = QString::number(i) + u' ' + filler;
        expert.app.SendMes(m);
    }
    // The other member gets all 300 while the stalled one reads nothing, so one slow reader does
    // not slow the room.
    QTRY_COMPARE_WITH_TIMEOUT(customer.messages.size(), count, 60000);
    // The server keeps the stalled member connected instead of dropping it.
    QVERIFY(stalled.socket.state() == QAbstractSocket::ConnectedState);

    // A read buffer size of 0 removes the limit, so reading resumes.
    stalled.socket.setReadBufferSize(0);
    QDeadlineTimer deadline(60000);
    // Only room messages that arrived after entry are counted, so frames from the login and entry
    // are ignored.
    const auto received = [&] {
        return qsizetype(std::count_if(stalled.bodies.begin() + before, stalled.bodies.end(),
                                       [](const auto &b) { return b.first == P_RoomMessage; }));
    };
    while (received() < count && !deadline.hasExpired()) {
        if (stalled.socket.bytesAvailable() > 0 || stalled.socket.waitForReadyRead(100))
            stalled.readAvailable();
    }
    QCOMPARE(received(), count);
    // Every message must arrive, numbered 0 to 299 with none missing or repeated.
    qsizetype next = 0;
    for (auto it = stalled.bodies.begin() + before; it != stalled.bodies.end(); ++it) {
        if (it->first != P_RoomMessage)
            continue;
        JsonDocument body;
        QVERIFY(body.parse(it->second));
        QCOMPARE(body.root().stringOf("content"), QString::number(next++) + u' ' + filler);
    }
}

void TestChatServer::replayHasEveryMessageBeforeEntryInOrder_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("entering right after") << false;
    QTest::newRow("after a restart by SIGTERM") << true;
}

// Messages are written in the background: an entrant must still get the newest ones, in the
// order they were said, whether or not they are written yet, and a stop must write them.
void TestChatServer::replayHasEveryMessageBeforeEntryInOrder()
{
    QFETCH(bool, restart);
    ChatdProcess server;
    QVERIFY(server.port());
    RawMember expert;
    QVERIFY(expert.enter(server.port(), u"20001"_qs, 1001));
    // With 40 sent and 30 replayed, a correct replay holds exactly m10 to m39.
    constexpr int count = 40; // more than the 30 replayed
    for (int i = 0; i < count; ++i)
        expert.send(
            P_RoomMessage,
            QStringLiteral("{\"roomid\":1001,\"deptid\":\"0001\",\"content\":\"m%1\"}").arg(i));
    const QString last = QStringLiteral("\"content\":\"m%1\"").arg(count - 1);
    // The expert's own copy of the last message shows that the server has taken in all 40 before
    // anyone else enters.
    QVERIFY(expert.waitFor(P_RoomMessage, last));
    if (restart) {
        // The server is stopped and started again; the late member then connects to server.port()
        // as it stands after the restart.
        server.terminate();
        QVERIFY(server.start());
    }

    RawMember late;
    QVERIFY(late.enter(server.port(), u"10001"_qs, 1001));
    QVERIFY(late.waitFor(P_RoomMessage, last));
    QStringList replayed;
    // Every room message the late member gets must be flagged as history and must match m10 to m39
    // in order, so nothing is missing, added or reordered.
    for (const auto &[protocol, text] : std::as_const(late.bodies)) {
        if (protocol != P_RoomMessage)
            continue;
        JsonDocument body;
        QVERIFY(body.parse(text));
        QVERIFY(body.root().boolOf("Ishistory"));
        replayed << body.root().stringOf("content");
    }
    QStringList expected;
    for (int i = count - 30; i < count; ++i)
        expected << QStringLiteral("m%1").arg(i);
    QCOMPARE(replayed, expected);
}

void TestChatServer::malformedFramesLeaveOthersUntouched()
{
    ChatdProcess server;
    QVERIFY(server.port());
    Client a(server.port()), b(server.port());
    QCOMPARE(a.signIn(u"10001"_qs), 0);
    QCOMPARE(b.signIn(u"30001"_qs), 0);

    QTcpSocket rogue;
    rogue.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(rogue.waitForConnected(5000));
    // The frames are text that is not JSON, data that is not an object, fields of the wrong type,
    // an unknown protocol, bytes that are not valid text, and a room id given as a string.
    const QList<QByteArray> junk{
        QByteArray("not json"),
        QByteArray("{\"protocol\":10006,\"data\":\"[1,2]\"}"),
        QByteArray("{\"protocol\":10018,\"data\":\"{\\\"userid\\\":[],\\\"userpwd\\\":{}}\"}"),
        QByteArray("{\"protocol\":99999,\"data\":\"{}\"}"),
        QByteArray("\xff\xfe\x00", 2),
        QByteArray("{\"protocol\":10006,\"data\":\"{\\\"roomid\\\":\\\"x\\\"}\"}"),
    };
    for (const QByteArray &frame : junk)
        rogue.write(frame + '\0');
    rogue.flush();
    // The server process must still be running once it has had time to handle the junk.
    QTest::qWait(200);
    QVERIFY(server.running());

    TMessageItem m;
    m.ToUser = QStringLiteral("30001");
    m.Content = QStringLiteral("still here");
    // The private message proves that relaying still works for the clients that signed in earlier,
    // and both stay connected.
    a.app.SendIMMessage(m);
    QTRY_COMPARE(b.privateMessages.size(), 1);
    QVERIFY(a.app.transport().Connected());
    QVERIFY(b.app.transport().Connected());
}

void TestChatServer::silentClientIsDropped()
{
    // A 5 s idle limit; the client that sends nothing must be dropped within 12 s.
    ChatdProcess server("IdleTimeoutSec=5\n");
    QVERIFY(server.port());
    Client alive(server.port());
    // A heartbeat every second keeps the signed-in client well inside the limit.
    alive.app.setHeartbeatIntervalMs(1000); // keep-alives keep it in
    QCOMPARE(alive.signIn(u"10001"_qs), 0);

    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(silent.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 12000);
    QVERIFY(alive.app.transport().Connected());
}

QTEST_GUILESS_MAIN(TestChatServer)
#include "tst_ChatServer.moc"
