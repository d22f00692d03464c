// Every request of the application client as the server receives it: protocol number, body
// members and their JSON types, and the special steps of sign-in and the shared-file list.
#include "TestPeer.h"
#include "uKorAppClient.h"
#include "uProtocolData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <map>

namespace {

using Request = std::function<void(TKorAppClient &)>;

// One table row: the call made on the signed-in client, the protocol number the server must see,
// and the body it must carry. The body text is parsed only in requestBodies, so a malformed
// literal fails there.
struct Case
{
    Request request;
    int protocol;
    const char *body; // the expected body as standard JSON
};

// The table is built on first use by the lambda and then shared. It is keyed by row name:
// requestBodies_data lists the names in sorted key order, and requestBodies looks each one up
// again.
const std::map<QString, Case> &cases()
{
    static const std::map<QString, Case> table = [] {
        std::map<QString, Case> t;
        // emplace keeps the first entry when a name repeats, so every row name must be unique or
        // the later case is silently dropped.
        const auto add = [&t](const char *name, Request r, int protocol, const char *body) {
            t.emplace(QString::fromLatin1(name), Case{std::move(r), protocol, body});
        };
        // Every expected member comes from the MeInfo values set in init. Ids and the password are
        // JSON strings, while sex and usertype are numbers.
        add(
            "Connect", [](TKorAppClient &c) { c.Connect(); }, 10001,
            R"({"userid":"10001","sex":1,"userpwd":"pw","usertype":1,"deptid":"0001"})");
        add(
            "CreateRoom",
            [](TKorAppClient &c) {
                // The arguments "早盘", "123", "m", "n", "80001", "0002", "0000" and "3" map to
                // roomname, roompwd, roommark, roomnotice, userid, deptid, belong and ctype.
                // workuser is the signed-in user's id, 10001.
                c.CreateRoom(QStringLiteral("早盘"), QStringLiteral("123"), QStringLiteral("m"),
                             QStringLiteral("n"), QStringLiteral("80001"), QStringLiteral("0002"),
                             QStringLiteral("0000"), QStringLiteral("3"));
            },
            10002,
            R"({"roomname":"早盘","roompwd":"123","userid":"80001","deptid":"0002",)"
            R"("roommark":"m","roomnotice":"n","belong":"0000","ctype":"3","workuser":"10001"})");
        // Only roomid and createuser come from the arguments. deptid "0001" and userid "10001" are
        // the signed-in user's, and roomid stays a JSON number.
        add(
            "DeleteRoom", [](TKorAppClient &c) { c.DeleteRoom(7, QStringLiteral("80001")); }, 10003,
            R"({"roomid":7,"deptid":"0001","userid":"10001","createuser":"80001"})");
        add(
            "EnterRoom",
            [](TKorAppClient &c) {
                // The deptid argument "0002" replaces the user's own "0001". username, userpwd,
                // usertype and sex still come from MeInfo.
                c.EnterRoom(QStringLiteral("0002"), 7, QStringLiteral("80001"),
                            QStringLiteral("pwd"), QStringLiteral("g1"), QStringLiteral("|a|"));
            },
            10005,
            R"({"userid":"10001","username":"张三","userpwd":"pw","usertype":1,"deptid":"0002",)"
            R"("sex":1,"roomid":7,"roompwd":"pwd","createuser":"80001","belong":"g1",)"
            R"("assistantlist":"|a|"})");
        add(
            "SendMes",
            [](TKorAppClient &c) {
                // Content holds a quote, a slash and a newline, so the body must escape them and
                // decode back to the same text. ImgData is JSON text but must arrive as a string,
                // not a nested object. fromusertype and fromuseribteach come from MeInfo.
                TMessageItem m;
                m.Deptid = QStringLiteral("0002");
                m.RoomID = 7;
                m.TouserType = 2;
                m.ToUser = QStringLiteral("80001");
                m.Content = QStringLiteral("a\"b/c\nd");
                m.FontString = QStringLiteral("宋体|12");
                m.IsAlone = true;
                m.ImgData = QStringLiteral(R"({"imagelist":[]})");
                m.Kuaixun = QStringLiteral("每日观察");
                m.GoodsType = QStringLiteral("金属");
                c.SendMes(m);
            },
            10006,
            R"({"deptid":"0002","roomid":7,"fromusertype":1,"fromuseribteach":true,)"
            R"("fromuser":"10001","fromnickname":"张三","tousertype":2,"touser":"80001",)"
            R"("content":"a\"b/c\nd","font":"宋体|12","isalone":true,)"
            R"("imgdata":"{\"imagelist\":[]}","kuaixun":"每日观察","goodstype":"金属"})");
        add(
            "SendCmd",
            [](TKorAppClient &c) {
                // In the expected body usertype is the fixed number 2, while the signed-in user's
                // type is 1. No isalone or imgdata member is expected.
                TOrderItem o;
                o.RoomID = 7;
                o.Deptid = QStringLiteral("0002");
                o.Content = QStringLiteral("多单");
                o.FontString = QStringLiteral("f");
                o.HideString = QStringLiteral("h");
                o.GoodsType = QStringLiteral("综合");
                c.SendCmd(o);
            },
            10007,
            R"({"roomid":7,"deptid":"0002","usertype":2,"userid":"10001","fromnickname":"张三",)"
            R"("content":"多单","font":"f","hidestr":"h","goodstype":"综合"})");
        // With the arguments 7, 2 and "n", roomid is 7, noticetype is 2 and content is "n".
        // deptid, userid and usertype are filled in from MeInfo.
        add(
            "SendNotice", [](TKorAppClient &c) { c.SendNotice(7, 2, QStringLiteral("n")); }, 10008,
            R"({"deptid":"0001","userid":"10001","usertype":1,"roomid":7,"noticetype":2,)"
            R"("content":"n"})");
        add(
            "SetAssistant",
            [](TKorAppClient &c) {
                // The id "20002" must arrive as "20002|", with a bar appended. KickUser below
                // expects the same form.
                c.SetAssistant(7, QStringLiteral("20002"), QStringLiteral("0002"));
            },
            10010, R"({"deptid":"0002","userid":"20002|","roomid":7})");
        add(
            "ExitRoom",
            [](TKorAppClient &c) {
                // nickname and usertype come from MeInfo, and deptid from the argument.
                c.ExitRoom(7, QStringLiteral("80001"), QStringLiteral("0002"));
            },
            10012,
            R"({"userid":"10001","nickname":"张三","usertype":1,"roomid":7,"deptid":"0002",)"
            R"("createuser":"80001"})");
        add(
            "EditRoom",
            [](TKorAppClient &c) {
                // The arguments 7, "r", "p", "m", "b", "1", "0002" and "80001" map to roomid,
                // roomname, roompwd, roommark, belong, ctype, deptid and createuser. No userid
                // member is expected.
                c.EditRoom(7, QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("m"),
                           QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("0002"),
                           QStringLiteral("80001"));
            },
            10013,
            R"({"roomid":7,"roomname":"r","roompwd":"p","roommark":"m","deptid":"0002",)"
            R"("createuser":"80001","belong":"b","ctype":"1"})");
        add(
            "KickUser",
            [](TKorAppClient &c) { c.KickUser(7, QStringLiteral("20002"), QStringLiteral("d")); },
            10014, R"({"deptid":"d","userid":"20002|","roomid":7})");
        add(
            "ChageBackList",
            [](TKorAppClient &c) {
                // The bar-separated list passes through unchanged, with no bar added as
                // SetAssistant does.
                c.ChageBackList(7, QStringLiteral("|a|b|"), QStringLiteral("d"));
            },
            10015, R"({"deptid":"d","backlist":"|a|b|","roomid":7})");
        add(
            "ChageAssistant",
            [](TKorAppClient &c) {
                c.ChageAssistant(7, QStringLiteral("|a|"), QStringLiteral("d"));
            },
            10016, R"({"deptid":"d","assistant":"|a|","roomid":7})");
        // Only the room and file name are expected; no user fields are added.
        add(
            "SendImageUploadEnd",
            [](TKorAppClient &c) { c.SendImageUploadEnd(7, QStringLiteral("abc.jpg")); }, 10017,
            R"({"roomid":7,"md5filename":"abc.jpg"})");
        add(
            "SendIMMessage",
            [](TKorAppClient &c) {
                // Only the target, content, font and image data are set. The expected body has no
                // roomid, deptid or isalone member.
                TMessageItem m;
                m.TouserType = 3;
                m.ToUser = QStringLiteral("30003");
                m.Content = QStringLiteral("你好");
                m.FontString = QStringLiteral("f");
                m.ImgData = QStringLiteral("{}");
                c.SendIMMessage(m);
            },
            10019,
            R"({"fromusertype":1,"fromuser":"10001","fromnickname":"张三","tousertype":3,)"
            R"("touser":"30003","content":"你好","font":"f","imgdata":"{}"})");
        add(
            "SendPhoneMessage",
            [](TKorAppClient &c) {
                // Content must arrive prefixed with the sender's nickname and id, "张三[10001]:".
                // The date text is sent exactly as given.
                TPhoneMesItem p;
                p.ToUserList = QStringLiteral("a,b");
                p.Content = QStringLiteral("明天开盘");
                p.IsOnTime = true;
                p.SendDate = QStringLiteral("2026-12-17 08:00:00");
                c.SendPhoneMessage(p);
            },
            10020,
            R"({"fromusertype":1,"fromuser":"10001","fromnickname":"张三","touserlist":"a,b",)"
            R"("content":"张三[10001]:明天开盘","isontime":true,"senddate":"2026-12-17 08:00:00"})");
        add(
            "SendIMImageUploadEnd",
            [](TKorAppClient &c) {
                // The sender id comes from MeInfo and the receiver id from the argument.
                c.SendIMImageUploadEnd(QStringLiteral("30003"), QStringLiteral("x.png"));
            },
            10022, R"({"fromuserid":"10001","touserid":"30003","md5filename":"x.png"})");
        // userid here is the argument "2", not the signed-in user.
        add(
            "DisConnectUser",
            [](TKorAppClient &c) { c.DisConnectUser(QStringLiteral("2"), QStringLiteral("r")); },
            10025, R"({"userid":"2","reason":"r"})");
        // false must arrive as a JSON boolean under allowdisturb.
        add(
            "SetNoDisturb", [](TKorAppClient &c) { c.SetNoDisturb(false); }, 10026,
            R"({"deptid":"0001","userid":"10001","allowdisturb":false})");
        add(
            "AddFileShare",
            [](TKorAppClient &c) {
                // The full path must be cut down to its last part, "week 1.pdf", keeping the
                // space. The size 5000000000 exceeds the 32-bit int range, so it must reach JSON
                // as the exact number. isok is false in both rows.
                TFileItem f;
                f.FileName = QStringLiteral("/home/u/报告/week 1.pdf");
                f.FileSize = 5'000'000'000LL;
                f.SaveName = QStringLiteral("s.pdf");
                f.Pwd = QStringLiteral("p");
                f.Mark = QStringLiteral("m");
                f.Date = QStringLiteral("2026-12-16");
                c.AddFileShare(f);
            },
            10027,
            R"({"userid":"10001","filename":"week 1.pdf","filesize":5000000000,)"
            R"("savename":"s.pdf","pwd":"p","mark":"m","isok":false,"date":"2026-12-16"})");
        add(
            "AddFileShare with backslashes",
            [](TKorAppClient &c) {
                // A path with backslashes is also cut down to "a.txt". Fields left unset arrive as
                // empty strings, and size 0.
                TFileItem f;
                f.FileName = QStringLiteral("C:\\docs\\a.txt");
                c.AddFileShare(f);
            },
            10027,
            R"({"userid":"10001","filename":"a.txt","filesize":0,"savename":"","pwd":"",)"
            R"("mark":"","isok":false,"date":""})");
        add(
            "EditFileShare",
            [](TKorAppClient &c) {
                // The file id stays a JSON number and the new name passes through unchanged.
                c.EditFileShare(3, QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("m"));
            },
            10028, R"({"userid":"10001","fileid":3,"filename":"n","pwd":"p","mark":"m"})");
        add(
            "DelFileShare", [](TKorAppClient &c) { c.DelFileShare(3, QStringLiteral("s")); }, 10029,
            R"({"userid":"10001","savename":"s","fileid":3})");
        add(
            "FileUpEnd", [](TKorAppClient &c) { c.FileUpEnd(3); }, 10030,
            R"({"userid":"10001","fileid":3})");
        // Only the arguments are expected; no MeInfo field is added.
        add(
            "GetCmdCms", [](TKorAppClient &c) { c.GetCmdCms(QStringLiteral("80001"), true); },
            10032, R"({"expertid":"80001","isgetcms":true})");
        add(
            "PlayMusic",
            [](TKorAppClient &c) {
                // PT_Stop must arrive as the number 3 in musicplaytype.
                TMusicItem m;
                m.RoomID = 7;
                m.Deptid = QStringLiteral("d");
                m.FileName = QStringLiteral("a.mp3");
                m.PlayType = PT_Stop;
                m.IsLoop = true;
                c.PlayMusic(m);
            },
            10035,
            R"({"roomid":7,"deptid":"d","usertype":1,"userid":"10001","fromnickname":"张三",)"
            R"("musicfilename":"a.mp3","musicplaytype":3,"isloop":true})");
        add(
            "Updateoauth_token",
            [](TKorAppClient &c) { c.Updateoauth_token(QStringLiteral("t"), QStringLiteral("s")); },
            10036, R"({"userid":"10001","oauth_token":"t","oauth_token_secret":"s"})");
        add(
            "SendMusicPositon",
            [](TKorAppClient &c) {
                // The body is read from the client's own player, not from arguments. After
                // PlayMusic and then PauseMusic the play type must be 1, the path is cut down to
                // "早安.mp3", and IsLoop and Postion (1234) are copied.
                TMusicPlay &player = c.MusicPlay();
                player.PlayMusic(QStringLiteral("/home/u/Musics/早安.mp3"));
                player.PauseMusic();
                player.IsLoop = true;
                player.Postion = 1234;
                c.SendMusicPositon(7, QStringLiteral("20002"));
            },
            10037,
            R"({"touser":"20002","roomid":7,"deptid":"0001","usertype":1,"userid":"10001",)"
            R"("fromnickname":"张三","musicfilename":"早安.mp3","musicplaytype":1,"isloop":true,)"
            R"("postion":1234})");
        add(
            "GetBox", [](TKorAppClient &c) { c.GetBox(7, QStringLiteral("o")); }, 10038,
            R"({"roomid":7,"operid":"o"})");
        add(
            "GetSeconds", [](TKorAppClient &c) { c.GetSeconds(QStringLiteral("o")); }, 10039,
            R"({"operid":"o"})");
        // userid is the argument "30003". This request is held back by the share-list delay set in
        // init before it is sent.
        add(
            "GetShareFileList",
            [](TKorAppClient &c) { c.GetShareFileList(QStringLiteral("30003")); }, 10031,
            R"({"userid":"30003"})");
        return t;
    }();
    return table;
}

// If decoding fails, protocol stays 0 and body stays empty, so comparisons fail cleanly.
struct Received
{
    int protocol = 0;
    QJsonObject body;
};

// DecodeProtocolData splits the envelope into protocol number, data text and version, and the
// version is ignored. Data that is not a JSON object yields an empty QJsonObject.
Received decode(const QString &envelope)
{
    Received r;
    int version = 0;
    QString data;
    if (DecodeProtocolData(envelope, r.protocol, data, version))
        r.body = QJsonDocument::fromJson(data.toUtf8()).object();
    return r;
}

} // namespace

class TestKorAppClientRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void loginConnectsWithSettingsOfTheMoment();
    void loginWhileConnectedReusesConnection();
    void shareListIsDelayedWithoutReordering();
    void refusedConnectionReportsConnectFalse();

private:
    // Login must send protocol 10018 carrying only userid and userpwd as the first frame. Tests
    // rely on it being frame 0.
    void signIn();

    std::unique_ptr<TestPeer> m_peer;
    std::unique_ptr<TKorAppClient> m_client;
    // The client reads these settings through the callback built in init, so changing them after
    // init still takes effect at the next connect.
    ServerSettings m_settings;
    // Counts each time the client asks for the settings.
    int m_settingsReads = 0;
};

void TestKorAppClientRequests::init()
{
    // The peer is created first because its port must be stored in the settings.
    m_peer = std::make_unique<TestPeer>();
    m_settings = ServerSettings();
    m_settings.port = m_peer->port();
    m_settingsReads = 0;
    // The client gets a callback instead of a copy of the settings. This lets
    // refusedConnectionReportsConnectFalse change the port after init.
    m_client = std::make_unique<TKorAppClient>([this] {
        ++m_settingsReads;
        return m_settings;
    });
    // A short 50 ms delay keeps shareListIsDelayedWithoutReordering fast while still observable.
    m_client->setShareListDelayMs(50);
    TMeInfo &me = m_client->MeInfo;
    me.UserId = QStringLiteral("10001");
    me.UserPwd = QStringLiteral("pw");
    me.NickName = QStringLiteral("张三");
    me.UserType = 1;
    me.Sex = 1;
    me.Deptid = QStringLiteral("0001");
    me.IBTeach = true;
}

void TestKorAppClientRequests::cleanup()
{
    // The client, whose callback captures this, is released before the peer it is connected to.
    m_client.reset();
    m_peer.reset();
}

void TestKorAppClientRequests::signIn()
{
    m_client->Login();
    QVERIFY(m_peer->waitForFrames(1));
    const Received login = decode(m_peer->frames().first());
    QCOMPARE(login.protocol, 10018);
    QCOMPARE(login.body, QJsonDocument::fromJson(R"({"userid":"10001","userpwd":"pw"})").object());
}

void TestKorAppClientRequests::requestBodies_data()
{
    // Only the name travels in the row. requestBodies looks the case up again by that name.
    QTest::addColumn<QString>("name");
    for (const auto &[name, c] : cases())
        QTest::newRow(qPrintable(name)) << name;
}

void TestKorAppClientRequests::requestBodies()
{
    QFETCH(QString, name);
    // at() throws on an unknown name, but the names all come from the same table.
    const Case &c = cases().at(name);
    signIn();
    c.request(*m_client);
    // Frame 0 is the login from signIn, so the request under test must be frame 1.
    QVERIFY(m_peer->waitForFrames(2));
    const Received got = decode(m_peer->frames().at(1));
    QCOMPARE(got.protocol, c.protocol);
    QJsonParseError error;
    const QJsonObject expected = QJsonDocument::fromJson(c.body, &error).object();
    // This catches a typo in a table literal, which would otherwise be compared as an empty
    // object.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject equality compares member types too: "7" is not 7.
    QCOMPARE(got.body, expected);
}

void TestKorAppClientRequests::loginConnectsWithSettingsOfTheMoment()
{
    // Set beforehand so the test shows that Login clears it.
    m_client->IsTimeOut = true;
    signIn();
    QVERIFY(!m_client->IsTimeOut);
    QCOMPARE(m_settingsReads, 1);
    QCOMPARE(m_client->transport().Host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_client->transport().Port(), m_peer->port());
}

void TestKorAppClientRequests::loginWhileConnectedReusesConnection()
{
    signIn();
    // This waits until the first connection is up, so the second Login meets a connected
    // transport.
    QTRY_VERIFY(m_client->transport().Connected());
    m_client->Login();
    QVERIFY(m_peer->waitForFrames(2));
    QCOMPARE(decode(m_peer->frames().at(1)).protocol, 10018);
    // A single accepted connection shows the second login reused the first one.
    QCOMPARE(m_peer->acceptedCount(), 1);
    QCOMPARE(m_settingsReads, 1); // settings are read only to connect
}

void TestKorAppClientRequests::shareListIsDelayedWithoutReordering()
{
    signIn();
    QTRY_VERIFY(m_client->transport().Connected());
    m_client->GetShareFileList(QStringLiteral("a"));
    m_client->GetShareFileList(QStringLiteral("b"));
    m_client->GetBox(1, QStringLiteral("x"));
    // Right after the calls nothing is queued, not even GetBox. GetBox has no delay of its own, so
    // it is held behind the delayed share-list requests to keep call order.
    QCOMPARE(m_client->transport().queuedToSend(), 0); // nothing has reached the transport yet
    QVERIFY(m_peer->waitForFrames(4));
    QList<int> order;
    for (const QString &frame : m_peer->frames())
        order.append(decode(frame).protocol);
    // The expected order is login, then a, then b, then GetBox.
    QCOMPARE(order, (QList<int>{10018, 10031, 10031, 10038}));
    // Frame 2 carrying "b" shows the two share-list requests were neither merged nor swapped.
    QCOMPARE(decode(m_peer->frames().at(2)).body.value(u"userid").toString(), QStringLiteral("b"));
}

void TestKorAppClientRequests::refusedConnectionReportsConnectFalse()
{
    // Set after init; the callback makes Login connect to this closed port.
    m_settings.port = TestPeer::closedPort();
    QList<bool> connects;
    int disconnects = 0;
    m_client->OnConnect = [&](bool ok) { connects.append(ok); };
    m_client->OnDisConnect = [&] { ++disconnects; };
    m_client->Login();
    // A refused connection must call OnConnect exactly once, with false.
    QTRY_COMPARE(connects, QList<bool>{false});
    // OnDisConnect must not fire, since no connection was ever made.
    QCOMPARE(disconnects, 0);
}

QTEST_GUILESS_MAIN(TestKorAppClientRequests)
#include "tst_KorAppClientRequests.moc"
