// The receiving side of the application client: each server message, the event it raises
// with which arguments and records, the sign-in reply, the contact registry and the heartbeat.
#include "JsonWriter.h"
#include "TestPeer.h"
#include "uKorAppClient.h"
#include "uProtocolData.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

namespace {

// Text forms of event arguments, so that each event fits on one comparable line.
QString str(int v)
{
    return QString::number(v);
}
QString str(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString str(const QString &v)
{
    return v;
}
// A room prints its id, name, department, belong, creator, assistants, back list and notice, then
// its user count. A null room prints as none.
QString str(const TRoomItem *r)
{
    if (!r)
        return QStringLiteral("none");
    return QStringLiteral("room{%1|%2|%3|%4|%5|%6|%7|%8|%9}")
        .arg(r->RoomID)
        .arg(r->RoomName, r->Deptid, r->Belong, r->CreateUser, r->AssistantList, r->BackList,
             r->Notice)
        .arg(r->UserCount);
}
// A user prints as id, nickname, type and sex, or as none when null.
QString str(const TMeInfo *u)
{
    if (!u)
        return QStringLiteral("none");
    return QStringLiteral("user{%1|%2|%3|%4}")
        .arg(u->UserId, u->NickName)
        .arg(u->UserType)
        .arg(u->Sex);
}

// Records every event of a client as one line each.
struct Recorder
{
    QStringList log;
    std::vector<std::unique_ptr<TRoomItem>> rooms; // records handed over
    // Users handed over by OnEnterRoom are kept alive here, for the same reason as the rooms.
    std::vector<std::unique_ptr<TMeInfo>> users;

    // Logs one line of the form Name(a,b,...). Each argument is turned to text by the matching str
    // overload, and the fold expression appends them left to right.
    template<class... A> void add(const char *event, const A &...args)
    {
        QStringList parts;
        (parts.append(str(args)), ...);
        log << QString::fromLatin1(event) + u'(' + parts.join(u',') + u')';
    }

    // Assigns every event callback of the client, so each raised event becomes one log line. The
    // expected strings of the test rows follow the argument order chosen here.
    void attach(TKorAppClient &c)
    {
        c.OnCreateRoom = [this](std::unique_ptr<TRoomItem> r, const QString &e) {
            add("OnCreateRoom", r.get(), e);
            // A refused creation hands over no room, so ownership is taken only when a room is
            // present.
            if (r)
                rooms.push_back(std::move(r));
        };
        c.OnAddRoomItem = [this](std::unique_ptr<TRoomItem> r) {
            // The end time is logged as well, to show that a value beyond the signed 32-bit range
            // arrives unchanged.
            add("OnAddRoomItem", r.get(), QString::number(r->SVEndTime));
            rooms.push_back(std::move(r));
        };
        c.OnDeleteRoom = [this](const QString &u, bool ok, int id) {
            add("OnDeleteRoom", u, ok, id);
        };
        // The user record is handed over, while the room is only lent by reference. A refused
        // entry passes no user.
        c.OnEnterRoom = [this](std::unique_ptr<TMeInfo> u, const TRoomItem &r, bool ok,
                               const QString &info) {
            add("OnEnterRoom", u.get(), &r, ok, info);
            if (u)
                users.push_back(std::move(u));
        };
        c.OnRecNotice = [this](int r, int t, const QString &s) { add("OnRecNotice", r, t, s); };
        c.OnRecCmd = [this](const TOrderItem &o) {
            add("OnRecCmd", o.RoomID, o.Deptid, o.FromUser, o.CreateDate, o.Content, o.FontString,
                o.HideString, o.IsHistory, o.Flag);
        };
        c.OnRecMes = [this](const TMessageItem &m) {
            add("OnRecMes", m.RoomID, m.Deptid, m.FromUser, m.ToUser, m.FromUserType,
                m.FromUserIBTeach, m.FromNickName, m.CreateDate, m.Content, m.FontString, m.ImgData,
                m.IsAlone, m.IsHistory);
        };
        c.OnConnect = [this](bool ok) { add("OnConnect", ok); };
        c.OnAddRoomUserItem = [this](int r, bool ok, const QString &l) {
            add("OnAddRoomUserItem", r, ok, l);
        };
        c.OnExitRoom = [this](int r, int t, int n, const QString &u, const QString &nick) {
            add("OnExitRoom", r, t, n, u, nick);
        };
        c.OnEditRoom = [this](const TRoomItem *r, const QString &e) {
            // The password and belong name are added here, because the room's text form leaves
            // them out.
            add("OnEditRoom", r, r ? r->RoomPwd + u'/' + r->BelongName : QString(), e);
        };
        c.OnChageBackList = [this](int r, const QString &l, const QString &d) {
            add("OnChageBackList", r, l, d);
        };
        c.OnChageAssistant = [this](int r, const QString &l, const QString &d) {
            add("OnChageAssistant", r, l, d);
        };
        c.OnSetAssistant = [this](int r, const QString &u, const QString &d) {
            add("OnSetAssistant", r, u, d);
        };
        c.OnKickUser = [this](int r, const QString &u, const QString &d) {
            add("OnKickUser", r, u, d);
        };
        c.OnDisConnect = [this] { add("OnDisConnect"); };
        c.OnImageUploadEnd = [this](int r, const QString &m) { add("OnImageUploadEnd", r, m); };
        c.OnLogin = [this](int e) { add("OnLogin", e); };
        c.OnImFriendList = [this](const QString &l) { add("OnImFriendList", l); };
        c.OnRecPhoneMes = [this](const TPhoneMesItem &p) {
            add("OnRecPhoneMes", p.IsSendOk, p.SMSCount);
        };
        c.OnRecImSendMes = [this](const TMessageItem &m) {
            add("OnRecImSendMes", m.FromUser, m.ToUser, m.FromUserType, m.FromNickName,
                m.CreateDate, m.Content, m.FontString, m.ImgData);
        };
        c.OnIMImageUploadEnd = [this](const QString &f, const QString &t, const QString &m) {
            add("OnIMImageUploadEnd", f, t, m);
        };
        c.OnUserState = [this](int t, int n, const QString &u, const QString &nick, bool on) {
            add("OnUserState", t, n, u, nick, on);
        };
        c.OnPhoneSendMes = [this](const TPhoneMesItem &p) {
            add("OnPhoneSendMes", p.FromUser, p.FromNickName, p.Content, p.PhoneNum);
        };
        c.OnDisConnectUser = [this](const QString &r) { add("OnDisConnectUser", r); };
        c.OnFileUpEnd = [this](int id) { add("OnFileUpEnd", id); };
        c.OnAddFileShare = [this](bool ok, int id) { add("OnAddFileShare", ok, id); };
        c.OnGetBox = [this](int r, bool ok, const QString &d) { add("OnGetBox", r, ok, d); };
        c.OnGetSeconds = [this](const QString &s) { add("OnGetSeconds", s); };
        c.OnGetFileList = [this](bool ok, const QString &l) { add("OnGetFileList", ok, l); };
        c.OnEditFileShare = [this](bool ok, const QString &f) { add("OnEditFileShare", ok, f); };
        c.OnDelFileShare = [this](bool ok, int id) { add("OnDelFileShare", ok, id); };
        c.OnDecreaseCmsCount = [this] { add("OnDecreaseCmsCount"); };
        c.OnAddUserToImUserList = [this](TMeInfo &u) {
            add("OnAddUserToImUserList", &u, u.PhoneNum, u.IsOnline);
        };
        c.OnMusicPlay = [this](const TMusicItem &m) {
            add("OnMusicPlay", m.RoomID, m.FromUser, m.FileName, int(m.PlayType), m.IsLoop);
        };
        c.OnMusicPositon = [this](const TMusicItem &m) {
            add("OnMusicPositon", m.RoomID, m.FileName, int(m.PlayType), m.Postion);
        };
        c.OnErrorMessage = [this](const QString &caption, const QString &text) {
            add("OnErrorMessage", caption, text);
        };
    }
};

// Wraps a UTF-8 JSON body in the protocol envelope, as the server would send it.
QString envelope(int protocol, const char *body)
{
    return EncodeProtocolData(protocol, QString::fromUtf8(body));
}

} // namespace

class TestKorAppClientEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dispatch_data();
    void dispatch();
    void unassignedEvents();
    void timeOutGatesEverything();
    void loginReplyFailure();
    void loginReplySuccessOverLoopback();
    void refusedJoinDisconnects();
    void diagnosticLineMasksCredentials();
    void contactLookups();
    void heartbeat();
};

// Each row holds one incoming protocol number and body, and the exact event lines it must raise.
// Numbers the client does not turn into events expect an empty list.
void TestKorAppClientEvents::dispatch_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("events");

    const auto row = [](const char *name, int protocol, const char *body, QStringList events) {
        QTest::newRow(name) << protocol << QByteArray(body) << events;
    };
    // The usercount of a create reply is not carried into the room, whose count stays 0, and
    // notice and belong come from roomnotice and belong.
    row("create room ok", 10002,
        R"({"ok":true,"roomid":9,"belong":"g","belongname":"G","ctype":"2","roomname":"早盘",)"
        R"("createtime":"t","userid":"80001","nickname":"王","needpwd":1,"roommark":"m",)"
        R"("roomnotice":"n","roomdeptid":"0002","workuser":"w","usercount":5})",
        {QStringLiteral("OnCreateRoom(room{9|早盘|0002|g|80001|||n|0},)")});
    row("create room refused", 10002, R"({"ok":false,"errorinfo":"重名"})",
        {QStringLiteral("OnCreateRoom(none,重名)")});
    row("delete room", 10003, R"({"userid":"80001","ok":true,"roomid":"9"})",
        {QStringLiteral("OnDeleteRoom(80001,true,9)")});
    // On entry, the room takes its lists with their bars and a count of 12. It has no name,
    // because the reply carries none.
    row("enter room ok", 10005,
        R"({"ok":true,"userid":"10001","username":"张三","usertype":1,"sex":"1","roomid":9,)"
        R"("roomdeptid":"0002","belong":"g","createuser":"80001","assistantlist":"|a|",)"
        R"("backlist":"|b|","notice":"欢迎","isonline":true,"usercount":12,"pvisits":3,)"
        R"("info":"进入"})",
        {QStringLiteral("OnEnterRoom(user{10001|张三|1|1},room{9||0002|g|80001||a|||b||欢迎|12},"
                        "true,进入)")});
    // A refused entry still passes a room holding only its id. The notice is not copied into it.
    row("enter room refused", 10005,
        R"({"ok":false,"roomid":9,"userid":"10001","notice":"x","info":"密码错误"})",
        {QStringLiteral("OnEnterRoom(none,room{9||||||||0},false,密码错误)")});
    // "\n" in the raw string is a JSON escape, so the content holds a real line break. History is
    // read from the "Ishistory" key.
    row("room message", 10006,
        R"({"roomid":9,"deptid":"0002","fromuser":"80001","touser":"","fromusertype":2,)"
        R"("fromuseribteach":false,"fromnickname":"王","createdate":"2026-12-16 09:30:05",)"
        R"("content":"多\n单","font":"f","imgdata":"{}","isalone":false,"Ishistory":true})",
        {QStringLiteral("OnRecMes(9,0002,80001,,2,false,王,2026-12-16 09:30:05,多\n单,f,{},"
                        "false,true)")});
    row("instruction", 10007,
        R"({"roomid":9,"deptid":"d","fromuser":"80001","createdate":"c","content":"x",)"
        R"("font":"f","hidestr":"h","Ishistory":false,"flag":2})",
        {QStringLiteral("OnRecCmd(9,d,80001,c,x,f,h,false,2)")});
    row("notice", 10008, R"({"roomid":9,"noticetype":3,"content":"c"})",
        {QStringLiteral("OnRecNotice(9,3,c)")});
    // Each list entry raises its own event, in list order. Entries without an end time pass 0.
    row("room list in order", 10009,
        R"({"roomlist":[{"roomid":1,"roomname":"a","svendtime":4000000000},)"
        R"({"roomid":2,"roomname":"b"},{"roomid":3,"roomname":"c","belong":"0000"}]})",
        {QStringLiteral("OnAddRoomItem(room{1|a|||||||0},4000000000)"),
         QStringLiteral("OnAddRoomItem(room{2|b|||||||0},0)"),
         QStringLiteral("OnAddRoomItem(room{3|c||0000|||||0},0)")});
    // An empty or missing list raises no event.
    row("empty room list", 10009, R"({"roomlist":[]})", {});
    row("missing room list", 10009, R"({})", {});
    row("set assistant", 10010, R"({"roomid":9,"userid":"a|","deptid":"d"})",
        {QStringLiteral("OnSetAssistant(9,a|,d)")});
    row("room users", 10011, R"({"ok":true,"roomid":9,"data":"{\"userlist\":[]}"})",
        {QStringLiteral("OnAddRoomUserItem(9,true,{\"userlist\":[]})")});
    // On refusal the data member is not passed on, and the list text is empty.
    row("room users refused", 10011, R"({"ok":false,"roomid":9,"data":"x"})",
        {QStringLiteral("OnAddRoomUserItem(9,false,)")});
    row("exit room", 10012,
        R"({"roomid":9,"usertype":1,"usercount":4,"userid":"u","nickname":"n"})",
        {QStringLiteral("OnExitRoom(9,1,4,u,n)")});
    // A successful edit passes a room filled from the reply. A refusal passes none, only the error
    // text.
    row("edit room", 10013,
        R"({"ok":true,"roomid":9,"roomname":"r","roompwd":"p","belongname":"B"})",
        {QStringLiteral("OnEditRoom(room{9|r|||||||0},p/B,)")});
    row("edit room refused", 10013, R"({"ok":false,"errorinfo":"e"})",
        {QStringLiteral("OnEditRoom(none,,e)")});
    row("kick", 10014, R"({"roomid":9,"userid":"u","deptid":"d"})",
        {QStringLiteral("OnKickUser(9,u,d)")});
    row("black list", 10015, R"({"roomid":9,"backlist":"|u|","deptid":"d"})",
        {QStringLiteral("OnChageBackList(9,|u|,d)")});
    row("assistants", 10016, R"({"roomid":9,"assistant":"|u|","deptid":"d"})",
        {QStringLiteral("OnChageAssistant(9,|u|,d)")});
    row("room image", 10017, R"({"roomid":9,"md5filename":"m.jpg"})",
        {QStringLiteral("OnImageUploadEnd(9,m.jpg)")});
    row("private message", 10019,
        R"({"fromuser":"a","touser":"b","fromusertype":3,"fromnickname":"n","createdate":"c",)"
        R"("content":"x","font":"f","imgdata":"i"})",
        {QStringLiteral("OnRecImSendMes(a,b,3,n,c,x,f,i)")});
    row("sms result", 10020, R"({"ok":true,"smscount":41})",
        {QStringLiteral("OnRecPhoneMes(true,41)")});
    row("contact list", 10021, R"({"friendlist":"{\"userlist\":[]}"})",
        {QStringLiteral("OnImFriendList({\"userlist\":[]})")});
    row("private image", 10022, R"({"fromuserid":"a","touserid":"b","md5filename":"m"})",
        {QStringLiteral("OnIMImageUploadEnd(a,b,m)")});
    row("presence", 10023,
        R"({"usertype":2,"usercountonline":7,"userid":"u","username":"n","isonline":true})",
        {QStringLiteral("OnUserState(2,7,u,n,true)")});
    row("incoming sms", 10024,
        R"({"fromuser":"a","fromnickname":"n","content":"c","phonenum":"139"})",
        {QStringLiteral("OnPhoneSendMes(a,n,c,139)")});
    row("forced off", 10025, R"({"reason":"r"})", {QStringLiteral("OnDisConnectUser(r)")});
    row("file added", 10027, R"({"ok":true,"fileid":5})",
        {QStringLiteral("OnAddFileShare(true,5)")});
    row("file edited", 10028, R"({"ok":true,"fileinfo":"{}"})",
        {QStringLiteral("OnEditFileShare(true,{})")});
    row("file deleted", 10029, R"({"ok":false,"fileid":5})",
        {QStringLiteral("OnDelFileShare(false,5)")});
    row("upload done", 10030, R"({"fileid":5})", {QStringLiteral("OnFileUpEnd(5)")});
    row("file list", 10031, R"({"ok":true,"filelist":"[]"})",
        {QStringLiteral("OnGetFileList(true,[])")});
    // A failed subscription raises OnErrorMessage with a caption and text fixed in the client
    // rather than taken from the reply.
    row("subscription failed", 10032, R"({"ok":false,"expertid":"e"})",
        {QStringLiteral("OnErrorMessage(提示,订阅短信失败咯，请联系管理员！)")});
    // This message carries no members. Its count-down, which happens only with listeners, is
    // checked in unassignedEvents.
    row("quota used", 10033, R"({})", {QStringLiteral("OnDecreaseCmsCount()")});
    row("new contact", 10034,
        R"({"userid":"c1","deptid":"d","nickname":"n","sex":1,"usertype":3,"phonenum":"139",)"
        R"("isonline":true})",
        {QStringLiteral("OnAddUserToImUserList(user{c1|n|3|1},139,true)")});
    row("music", 10035,
        R"({"roomid":9,"deptid":"d","usertype":2,"userid":"e","fromnickname":"n",)"
        R"("musicfilename":"a.mp3","musicplaytype":1,"isloop":true})",
        {QStringLiteral("OnMusicPlay(9,e,a.mp3,1,true)")});
    row("music position", 10037,
        R"({"roomid":9,"musicfilename":"a.mp3","musicplaytype":0,"postion":1234})",
        {QStringLiteral("OnMusicPositon(9,a.mp3,0,1234)")});
    row("box", 10038, R"({"roomid":9,"ok":true,"edate":"2027-01-01"})",
        {QStringLiteral("OnGetBox(9,true,2027-01-01)")});
    row("web key", 10039, R"({"sec":"k"})", {QStringLiteral("OnGetSeconds(k)")});
    // These numbers, and one the client does not know at all, raise no event.
    row("unused number", 10004, R"({"ok":true})", {});
    row("token echo", 10036, R"({"ok":true})", {});
    row("unknown number", 12345, R"({"ok":true})", {});
    // This message only updates a known contact's record. With no contacts registered, it changes
    // nothing.
    row("do not disturb", 10026, R"({"userid":"x","allowdisturb":true})", {});
}

// Feeds one frame straight into the dispatcher, with no socket involved, and compares the whole
// event log.
void TestKorAppClientEvents::dispatch()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, body);
    TKorAppClient client;
    Recorder rec;
    rec.attach(client);
    client.DoReceiveData(EncodeProtocolData(protocol, QString::fromUtf8(body)));
    QTEST(rec.log, "events");
    // Records handed over stay valid after the dispatcher returned.
    for (const auto &room : rec.rooms)
        QVERIFY(room->RoomID > 0);

    // Without listeners the same message changes nothing but the quota of an SMS reply and
    // the contact-list text, which are kept for later.
    TKorAppClient bare;
    // A nonzero starting quota shows which messages overwrite it. Only the SMS result does,
    // setting it to that row's 41.
    bare.MeInfo.PhoneMesCount = 9;
    bare.DoReceiveData(EncodeProtocolData(protocol, QString::fromUtf8(body)));
    // With no listener, the new-contact message adds no record.
    QCOMPARE(bare.FriendCount(), 0);
    QCOMPARE(bare.MeInfo.PhoneMesCount, protocol == 10020 ? 41 : 9);
    // None of the messages made the client queue anything for sending.
    QVERIFY(bare.transport().queuedToSend() == 0);
}

void TestKorAppClientEvents::unassignedEvents()
{
    TKorAppClient client;
    client.MeInfo.PhoneMesCount = 5;
    // Without listeners, the new-contact message adds nothing and the quota message leaves the
    // count alone.
    client.DoReceiveData(envelope(10034, R"({"userid":"c1"})"));
    client.DoReceiveData(envelope(10033, R"({})"));
    QCOMPARE(client.FriendCount(), 0);
    QCOMPARE(client.MeInfo.PhoneMesCount, 5);

    // Handled whether or not anyone listens.
    client.DoReceiveData(envelope(10020, R"({"ok":true,"smscount":40})"));
    QCOMPARE(client.MeInfo.PhoneMesCount, 40);
    client.DoReceiveData(envelope(10021, R"({"friendlist":"L"})"));
    QCOMPARE(client.MeInfo.UserList, QStringLiteral("L"));

    // Registry updates by 10026 and 10032, for known contacts only.
    auto expert = std::make_unique<TMeInfo>();
    expert->UserId = QStringLiteral("Exp01");
    expert->IsWaitGetCms = true;
    // The contact is stored with mixed case. The messages and lookup below use other cases, so
    // account matching ignores ASCII case.
    client.AddFriendInfo(std::move(expert));
    client.DoReceiveData(envelope(10026, R"({"userid":"exp01","allowdisturb":true})"));
    client.DoReceiveData(envelope(10032, R"({"ok":true,"expertid":"EXP01","isgetcms":true})"));
    // A message for an unknown account is ignored and adds no record.
    client.DoReceiveData(envelope(10026, R"({"userid":"nobody","allowdisturb":true})"));
    const TMeInfo *e = client.FindFriendInfoByID(QStringLiteral("exp01"));
    QVERIFY(e->NoDisturb);
    QVERIFY(e->IsGetCms);
    // The subscription reply sets IsGetCms and clears the waiting flag of the contact that was
    // waiting.
    QVERIFY(!e->IsWaitGetCms);
    QCOMPARE(client.FriendCount(), 1);

    // With a listener, 10034 adds the contact and 10033 counts down.
    Recorder rec;
    rec.attach(client);
    // With listeners assigned, c2 is added online with type 3. The quota drops from the 40 set
    // above to 39.
    client.DoReceiveData(envelope(10034, R"({"userid":"c2","isonline":true,"usertype":3})"));
    client.DoReceiveData(envelope(10033, R"({})"));
    QCOMPARE(client.FriendCount(), 2);
    QCOMPARE(client.GetOnlieUserCountByType(3), 1);
    QCOMPARE(client.MeInfo.PhoneMesCount, 39);
}

void TestKorAppClientEvents::timeOutGatesEverything()
{
    TKorAppClient client;
    // The injected clock supplies the time recorded in HeartbeatDate.
    QDateTime clock = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    client.setClock([&] { return clock; });
    Recorder rec;
    rec.attach(client);
    // While IsTimeOut is set, every message is ignored. That means no event, no heartbeat time and
    // no heartbeat start, even for a sign-in reply.
    client.IsTimeOut = true;
    client.DoReceiveData(envelope(10006, R"({"roomid":1})"));
    client.DoReceiveData(envelope(10018, R"({"errorid":0})"));
    QVERIFY(rec.log.isEmpty());
    QVERIFY(!client.MeInfo.HeartbeatDate.isValid());
    QVERIFY(!client.heartbeatRunning());

    client.IsTimeOut = false;
    // Text that is not a frame raises no event.
    client.DoReceiveData(QStringLiteral("not json"));
    QCOMPARE(client.MeInfo.HeartbeatDate, clock); // a sign of life all the same
    QVERIFY(rec.log.isEmpty());
}

void TestKorAppClientEvents::loginReplyFailure()
{
    TestPeer peer;
    ServerSettings settings;
    settings.port = peer.port();
    TKorAppClient client([&] { return settings; });
    Recorder rec;
    rec.attach(client);
    client.MeInfo.UserId = QStringLiteral("10001");
    client.Login();
    QVERIFY(peer.waitForFrames(1));
    peer.sendFrame(envelope(10018, R"({"errorid":5,"nickname":"x","ftphost":"h"})"));
    // A refused sign-in raises OnLogin with the errorid and starts the heartbeat. It copies none
    // of the reply's other fields.
    QTRY_COMPARE(rec.log, QStringList{QStringLiteral("OnLogin(5)")});
    QVERIFY(client.heartbeatRunning());
    QVERIFY(client.MeInfo.HeartbeatDate.isValid());
    QVERIFY(client.MeInfo.NickName.isEmpty());
    QVERIFY(client.FtpHost.isEmpty());
    // The wait gives the client time to send a contact-list request, if it were going to.
    QTest::qWait(100);
    QCOMPARE(peer.frames().size(), 1); // no contact-list request
}

void TestKorAppClientEvents::loginReplySuccessOverLoopback()
{
    TestPeer peer;
    ServerSettings settings;
    settings.port = peer.port();
    TKorAppClient client([&] { return settings; });
    Recorder rec;
    rec.attach(client);
    client.MeInfo.UserId = QStringLiteral("10001");
    client.Login();
    QVERIFY(peer.waitForFrames(1));
    // The fixture holds a recorded sign-in reply as bytes, so this covers decoding a real frame as
    // well as dispatch.
    QFile fixture(QFINDTESTDATA("fixtures/login_reply_10018.bin"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    peer.sendRaw(fixture.readAll());
    QTRY_COMPARE(rec.log, QStringList{QStringLiteral("OnLogin(0)")});
    QCOMPARE(client.MeInfo.NickName, QStringLiteral("张三"));
    QCOMPARE(client.MeInfo.UserType, 1);
    // 12.5 shows that the online time is read as a floating value.
    QCOMPARE(client.MeInfo.OnlineTime, 12.5);
    QCOMPARE(client.MeInfo.PhoneMesCount, 3);
    QVERIFY(client.MeInfo.IfOpen); // "yes" is a non-empty text
    QCOMPARE(client.MeInfo.UserList, QStringLiteral(R"([{"userid":"80001","nickname":"王老师"}])"));
    QCOMPARE(client.FtpPwd, QStringLiteral("s3cret"));

    // Every member of the reply reaches its place.
    const QString full = JsonWriter()
                             .add(u"errorid", 0)
                             .add(u"deptid", QStringLiteral("d"))
                             .add(u"belong", QStringLiteral("b"))
                             .add(u"fromuseribteach", true)
                             .add(u"iboperid", QStringLiteral("io"))
                             .add(u"vipsdate", QStringLiteral("vs"))
                             .add(u"vipedate", QStringLiteral("ve"))
                             .add(u"logindate", QStringLiteral("ld"))
                             .add(u"sex", 1)
                             .add(u"opername", QStringLiteral("on"))
                             .add(u"deptname", QStringLiteral("dn"))
                             .add(u"enummodule", QStringLiteral("1,2"))
                             .add(u"phonenum", QStringLiteral("139"))
                             .add(u"oauth_token", QStringLiteral("ot"))
                             .add(u"oauth_token_secret", QStringLiteral("os"))
                             .add(u"jifen", 7)
                             .add(u"money", 8)
                             .add(u"role", QStringLiteral("r"))
                             .add(u"systemappkey", QStringLiteral("k"))
                             .add(u"systemappsecret", QStringLiteral("ks"))
                             .add(u"systemoauth_token", QStringLiteral("st"))
                             .add(u"systemoauth_token_secret", QStringLiteral("sts"))
                             .add(u"systemnotice", QStringLiteral("sn"))
                             .add(u"deptnotice", QStringLiteral("dno"))
                             .add(u"fnotice", QStringLiteral("fn"))
                             .add(u"stockurl", QStringLiteral("su"))
                             .add(u"futuresurl", QStringLiteral("fu"))
                             .add(u"globalurl", QStringLiteral("gu"))
                             .add(u"waihuiurl", QStringLiteral("wu"))
                             .add(u"systime", QStringLiteral("2026-12-16 08:00:00"))
                             .add(u"ftphost", QStringLiteral("fh"))
                             .add(u"ftpport", QStringLiteral("2121"))
                             .add(u"ftpuser", QStringLiteral("fus"))
                             .add(u"ftppwd", QStringLiteral("fp"))
                             .add(u"ftprootdir", QStringLiteral("fr"))
                             .add(u"imagewebroot", QStringLiteral("iw"))
                             .add(u"filewebroot", QStringLiteral("fw"))
                             .add(u"friendlistwebroot", QStringLiteral("flw"))
                             .toString();
    // This goes straight to the dispatcher, not through the socket. The checks then cover the
    // account record and the client's own fields alike.
    client.DoReceiveData(EncodeProtocolData(10018, full));
    const TMeInfo &me = client.MeInfo;
    QCOMPARE((QStringList{me.Deptid, me.Belong, me.IBOperID, me.Vipsdate, me.Vipedate, me.Logindate,
                          me.OperName, me.DeptName, me.EnumModule, me.PhoneNum, me.oauth_token,
                          me.oauth_token_secret, me.Role}),
             (QStringList{QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("io"),
                          QStringLiteral("vs"), QStringLiteral("ve"), QStringLiteral("ld"),
                          QStringLiteral("on"), QStringLiteral("dn"), QStringLiteral("1,2"),
                          QStringLiteral("139"), QStringLiteral("ot"), QStringLiteral("os"),
                          QStringLiteral("r")}));
    QVERIFY(me.IBTeach);
    QCOMPARE(me.Sex, 1);
    QCOMPARE(me.Jifen, 7);
    QCOMPARE(me.Money, 8);
    QCOMPARE((QStringList{client.systemappkey, client.systemappsecret, client.systemoauth_token,
                          client.systemoauth_token_secret, client.systemnotice, client.deptnotice,
                          client.notice, client.StockUrl, client.FuturesUrl, client.GlobalUrl,
                          client.WaihuiUrl, client.SysTime, client.FtpHost, client.FtpUser,
                          client.FtpPwd, client.FtpRootDir, client.ImageWebRoot, client.FileWebRoot,
                          client.friendlistwebroot}),
             (QStringList{QStringLiteral("k"), QStringLiteral("ks"), QStringLiteral("st"),
                          QStringLiteral("sts"), QStringLiteral("sn"), QStringLiteral("dno"),
                          QStringLiteral("fn"), QStringLiteral("su"), QStringLiteral("fu"),
                          QStringLiteral("gu"), QStringLiteral("wu"),
                          QStringLiteral("2026-12-16 08:00:00"), QStringLiteral("fh"),
                          QStringLiteral("fus"), QStringLiteral("fp"), QStringLiteral("fr"),
                          QStringLiteral("iw"), QStringLiteral("fw"), QStringLiteral("flw")}));
    // The port arrives as text and is stored as a number.
    QCOMPARE(client.FtpPort, 2121);

    // Both successful replies asked for the contact list.
    QVERIFY(peer.waitForFrames(3));
    int version = 0, protocol = 0;
    QString body;
    // Frame 1 is the contact request that followed the first reply. It carries only the account
    // id.
    QVERIFY(DecodeProtocolData(peer.frames().at(1), protocol, body, version));
    QCOMPARE(protocol, 10021);
    QCOMPARE(body, QStringLiteral(R"({"userid":"10001"})"));
}

void TestKorAppClientEvents::refusedJoinDisconnects()
{
    TestPeer peer;
    ServerSettings settings;
    settings.port = peer.port();
    TKorAppClient client([&] { return settings; });
    client.Login();
    QVERIFY(peer.waitForFrames(1));
    QTRY_VERIFY(client.transport().Connected());
    // Unassigned OnConnect: the transport is still closed.
    client.DoReceiveData(envelope(10001, R"({"ok":false})"));
    QVERIFY(!client.transport().Connected());

    // Assigned: the transport is already closed when the event comes.
    client.Login();
    QVERIFY(peer.waitForClient(2));
    QTRY_VERIFY(client.transport().Connected());
    QList<bool> seen;
    // The listener records ok together with the transport state at the moment of the event. This
    // shows the close happens before the event is raised.
    client.OnConnect = [&](bool ok) { seen << ok << client.transport().Connected(); };
    client.DoReceiveData(envelope(10001, R"({"ok":false})"));
    QCOMPARE(seen, (QList<bool>{false, false}));
    // A non-boolean ok of "yes" counts as accepted.
    client.DoReceiveData(envelope(10001, R"({"ok":"yes"})"));
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.at(2), true);
}

void TestKorAppClientEvents::diagnosticLineMasksCredentials()
{
    // Static, so the capture-less handler lambda, which must convert to a plain function pointer,
    // can reach it.
    static QStringList lines;
    lines.clear();
    // Enables the protocol debug category, so each received text is logged as one line.
    QLoggingCategory::setFilterRules(QStringLiteral("bw.protocol.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &msg) { lines << msg; });
    TKorAppClient client;
    QFile fixture(QFINDTESTDATA("fixtures/login_reply_10018.bin"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QStringDecoder gbk("GBK");
    // The fixture is GBK on the wire. Decoding it without its final byte gives the text that the
    // dispatcher takes.
    const QString reply = gbk.decode(fixture.readAll().chopped(1));
    client.DoReceiveData(reply);
    client.DoReceiveData(envelope(10006, R"({"content":"hello"})"));
    // Even text that is not valid JSON is masked before it is logged.
    client.DoReceiveData(QStringLiteral(R"({"broken":"ftppwd":"s3cret")"));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // There is one line per received text, including the unparsable one.
    QCOMPARE(lines.size(), 3);
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(line.startsWith(QStringLiteral("收到数据：")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    }
    QVERIFY(reply.contains(QStringLiteral("s3cret")));
    // The masked value may appear with escaped or plain quotes, depending on how the line quotes
    // the frame.
    QVERIFY(lines.at(0).contains(QStringLiteral(R"(\"ftppwd\":\"******\")")) ||
            lines.at(0).contains(QStringLiteral(R"("ftppwd":"******")")));
    QVERIFY(lines.at(0).contains(QStringLiteral("张三"))); // the rest stays readable
    QVERIFY(lines.at(1).contains(QStringLiteral("hello")));
}

void TestKorAppClientEvents::contactLookups()
{
    TKorAppClient client;
    const auto contact = [](const char *id, const char *phone, int type, bool online) {
        auto c = std::make_unique<TMeInfo>();
        c->UserId = QString::fromUtf8(id);
        c->PhoneNum = QString::fromUtf8(phone);
        c->UserType = type;
        c->IsOnline = online;
        return c;
    };
    client.AddFriendInfo(contact("Kf01", "13900000001", 3, true));
    // Same account as the first record in another case. The lookups below show which of the two is
    // found.
    client.AddFriendInfo(contact("kF01", "13900000002", 3, false));
    client.AddFriendInfo(contact("Ä1", "", 2, true));
    QCOMPARE(client.FriendCount(), 3);
    // The newest of two records with the same account wins; ASCII letters only fold.
    QCOMPARE(client.FindFriendInfoByID(QStringLiteral("KF01")), client.GetFriendInfo(1));
    QCOMPARE(client.FindFriendInfoByID(QStringLiteral("ä1")), nullptr);
    QCOMPARE(client.FindFriendInfoByID(QStringLiteral("Ä1")), client.GetFriendInfo(2));
    // Phone lookup is exact: a shorter prefix finds nothing.
    QCOMPARE(client.FindFriendInfoByNum(QStringLiteral("13900000001")), client.GetFriendInfo(0));
    QCOMPARE(client.FindFriendInfoByNum(QStringLiteral("1")), nullptr);
    // Both type-3 records count, but only one of them is online.
    QCOMPARE(client.GetOnlieUserCountByType(3), 1);
    QCOMPARE(client.GetOnlieUserCountByType(2), 1);
    client.ClearFriendList();
    QCOMPARE(client.FriendCount(), 0);
}

void TestKorAppClientEvents::heartbeat()
{
    TestPeer peer;
    ServerSettings settings;
    settings.port = peer.port();
    TKorAppClient client([&] { return settings; });
    // A 20 ms interval lets the test see several beats quickly.
    client.setHeartbeatIntervalMs(20);
    QDateTime clock(QDate(2026, 12, 16), QTime(9, 0));
    // The injected clock decides how old the last message looks. The keep-alive body still gets
    // the real time.
    client.setClock([&] { return clock; });
    QList<bool> beats;
    client.OnHeartbeat = [&](bool up) { beats << up; };

    client.Login();
    QVERIFY(peer.waitForFrames(1));
    QTest::qWait(100);
    QVERIFY(beats.isEmpty()); // nothing before the first login reply
    QCOMPARE(peer.frames().size(), 1);

    // Any sign-in reply, even a refused one, starts the heartbeat.
    peer.sendFrame(envelope(10018, R"({"errorid":5})"));
    QTRY_VERIFY(beats.size() >= 2);
    QVERIFY(!beats.contains(false));
    QTRY_VERIFY(peer.frames().size() >= 2);
    int protocol = 0, version = 0;
    QString body;
    QVERIFY(DecodeProtocolData(peer.frames().at(1), protocol, body, version));
    QCOMPARE(protocol, 10000);
    // The keep-alive carries the wall-clock time, not the injected one.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\{"deptid":"","userid":"","datetime":")"
                                               R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"\}$)"))
                 .match(body)
                 .hasMatch(),
             qPrintable(body));

    clock = clock.addSecs(60); // exactly 60 s of silence still counts as alive
    beats.clear();
    QTRY_VERIFY(beats.size() >= 1);
    QCOMPARE(beats.last(), true);

    // One second more and every beat reports the connection as down.
    clock = clock.addSecs(1);
    beats.clear();
    QTRY_VERIFY(beats.size() >= 1);
    QVERIFY(!beats.contains(true));

    // One message of any kind brings it back.
    peer.sendFrame(envelope(10004, R"({})"));
    QTRY_VERIFY(!beats.isEmpty() && beats.last());
    // The heartbeat keeps running through the down period; it is not stopped.
    QVERIFY(client.heartbeatRunning());
}

QTEST_GUILESS_MAIN(TestKorAppClientEvents)
#include "tst_KorAppClientEvents.moc"
