// The headless client as a user runs it: the real executable against a scripted peer.
#include "CliClient.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "TestPeer.h"
#include "uProtocolData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// The outcome of one client run. exitCode stays -1 when the process did not start or was killed at
// the time limit. events holds one JSON object per output line, and diagnostics holds the whole of
// stderr.
struct Run
{
    int exitCode = -1;
    QList<QJsonObject> events;
    QString diagnostics;
    QStringList eventNames() const
    {
        QStringList names;
        for (const QJsonObject &e : events)
            names << e.value(u"event").toString();
        return names;
    }
    // Returns the first event with that name, or an empty object when none came, so later value()
    // lookups give defaults instead of failing.
    QJsonObject first(const char *event) const
    {
        for (const QJsonObject &e : events) {
            if (e.value(u"event").toString() == QLatin1String(event))
                return e;
        }
        return {};
    }
};

// Answers like a chat server: sign-in, contacts, join with one room, entries and echoes.
class ScriptedServer
{
public:
    // Every frame the client sends reaches answer() through the peer's signal. loginError is the
    // errorid returned to the sign-in request.
    ScriptedServer(TestPeer &peer, int loginError)
        : m_peer(peer)
        , m_loginError(loginError)
    {
        QObject::connect(&peer, &TestPeer::frameReceived, &peer,
                         [this](const QString &text) { answer(text); });
    }
    // The protocol numbers and bodies of the client's requests, in arrival order. The tests
    // compare them with the expected request list and search the bodies for the credentials.
    QList<int> protocols;
    QStringList bodies;

private:
    void reply(int protocol, const QString &body)
    {
        m_peer.sendFrame(EncodeProtocolData(protocol, body));
    }
    void answer(const QString &text)
    {
        int protocol = 0, version = 0;
        QString data;
        // A frame that does not decode is dropped before it is recorded, so it never shows up in
        // protocols.
        if (!DecodeProtocolData(text, protocol, data, version))
            return;
        protocols << protocol;
        bodies << data;
        JsonDocument doc;
        // The parse result is not checked. Only the entry case reads b, and only to echo fields
        // back.
        doc.parse(data);
        const JsonValue b = doc.root();
        switch (protocol) {
        case 10018:
            reply(10018, JsonWriter()
                             .add(u"errorid", m_loginError)
                             .add(u"nickname", QStringLiteral("张三"))
                             .add(u"deptid", QStringLiteral("0001"))
                             .add(u"usertype", 1)
                             .add(u"ftppwd", QStringLiteral("ftp-secret"))
                             .toString());
            break;
        case 10021:
            reply(10021,
                  JsonWriter()
                      .add(u"friendlist",
                           QStringLiteral(R"({"userlist":[{"userid":"30003","usertype":3}]})"))
                      .toString());
            break;
        // A join is answered with acceptance and then, at once, with a room list holding one room.
        // The client must reuse that room's department and owner when it enters.
        case 10001:
            reply(10001, QStringLiteral(R"({"ok":true})"));
            reply(10009, QStringLiteral(R"({"roomlist":[{"roomid":1001,"roomname":"早盘",)"
                                        R"("roomdeptid":"0002","createuser":"80001"}]})"));
            break;
        // The entry is confirmed with the room, account and name that the client sent.
        case 10005:
            reply(10005, JsonWriter()
                             .add(u"ok", true)
                             .add(u"roomid", b.intOf("roomid"))
                             .add(u"userid", b.stringOf("userid"))
                             .add(u"username", b.stringOf("username"))
                             .toString());
            break;
        // chopped(1) removes the closing brace of the JSON body, so the time stamp is appended as
        // one more member and the brace is restored after it.
        case 10006:
        case 10019:
            // Echo with the server's time stamp.
            reply(protocol,
                  data.chopped(1) + QStringLiteral(R"(,"createdate":"2026-12-16 10:00:00"})"));
            break;
        default:
            break;
        }
    }

    TestPeer &m_peer;
    int m_loginError;
};

// Runs the real client executable with the given arguments and stdin. It waits up to 30 s and
// turns each non-blank stdout line into one JSON event.
Run runCli(const QStringList &args, const QByteArray &stdinText = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Rows that pass --password-env name this variable.
    env.insert(QStringLiteral("BW_TEST_PASSWORD"), QStringLiteral("pw-123"));
    // The root points at a folder under the temporary directory, so the client does not use the
    // settings of any installed program folder.
    env.insert(QStringLiteral("BRIGHTWAY_ROOT"), QDir::tempPath() + QStringLiteral("/bw-cli-none"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BW_CLI_PATH), args);
    Run run;
    if (!process.waitForStarted(5000))
        return run;
    // Closing the write channel gives the client end of input right after the optional password
    // line.
    process.write(stdinText);
    process.closeWriteChannel();
    // The peer lives in this process: keep its event loop turning while the client runs.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        // A client still running at the time limit is killed and reported with exitCode -1.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.diagnostics = QString::fromUtf8(process.readAllStandardError());
    // Blank lines are skipped, including the one after the final newline. A line that is not JSON
    // becomes an empty object.
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            run.events << QJsonDocument::fromJson(line).object();
    }
    return run;
}

} // namespace

class TestBrightwayCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessions_data();
    void sessions();
    void usageErrors_data();
    void usageErrors();
    void unreachableServer();
};

// Each row holds the commands, the errorid the server returns at sign-in, how the password is
// passed, the expected exit code, the event names in order and the request protocols in order.
void TestBrightwayCli::sessions_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("loginError");
    QTest::addColumn<bool>("passwordOnStdin");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("requests");

    // These events come from every accepted sign-in before any command runs: the sign-in reply,
    // the contact list, the join reply and the single room of the room list.
    const QStringList signedIn{QStringLiteral("OnLogin"), QStringLiteral("OnImFriendList"),
                               QStringLiteral("OnConnect"), QStringLiteral("OnAddRoomItem")};
    QTest::newRow("enter and say")
        << QStringList{QStringLiteral("enter"), QStringLiteral("1001"), QStringLiteral("say"),
                       QStringLiteral("1001"), QStringLiteral("买入 <b>")}
        << 0 << false << 0
        << signedIn + QStringList{QStringLiteral("OnEnterRoom"), QStringLiteral("OnRecMes")}
        << QList<int>{10018, 10021, 10001, 10005, 10006};
    QTest::newRow("private message, password on stdin")
        << QStringList{QStringLiteral("im"), QStringLiteral("30003"), QStringLiteral("你好")} << 0
        << true << 0 << signedIn + QStringList{QStringLiteral("OnRecImSendMes")}
        << QList<int>{10018, 10021, 10001, 10019};
    QTest::newRow("no commands, bounded by --seconds")
        << QStringList{QStringLiteral("--seconds"), QStringLiteral("1")} << 0 << false << 0
        << signedIn << QList<int>{10018, 10021, 10001};
    // A nonzero errorid ends the client after the sign-in reply with exit code 3 and no further
    // request.
    QTest::newRow("sign-in refused") << QStringList{} << 5 << false << 3
                                     << QStringList{QStringLiteral("OnLogin")} << QList<int>{10018};
}

void TestBrightwayCli::sessions()
{
    QFETCH(QStringList, commands);
    QFETCH(int, loginError);
    QFETCH(bool, passwordOnStdin);
    TestPeer peer;
    ScriptedServer server(peer, loginError);
    QStringList args{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QString::number(peer.port()),
                     QStringLiteral("--user"), QStringLiteral("10001")};
    args << (passwordOnStdin ? QStringList{QStringLiteral("--password-stdin")}
                             : QStringList{QStringLiteral("--password-env"),
                                           QStringLiteral("BW_TEST_PASSWORD")});
    // Options first, then the commands.
    if (commands.startsWith(QStringLiteral("--seconds"))) {
        // --seconds and its value are moved ahead of the commands. The row using it has no other
        // commands.
        args << commands.mid(0, 2);
        commands = commands.mid(2);
    }
    args << commands;
    const Run run = runCli(args, passwordOnStdin ? QByteArray("pw-123\n") : QByteArray());

    // -1 means the process never started or was killed at the time limit.
    QVERIFY2(run.exitCode >= 0, "the client did not end by itself");
    QTEST(run.exitCode, "exitCode");
    QTEST(run.eventNames(), "events");
    QTEST(server.protocols, "requests");
    // The password travels only in the sign-in request, never in the output.
    QVERIFY(server.bodies.first().contains(QStringLiteral("\"userpwd\":\"pw-123\"")));
    QVERIFY(!run.diagnostics.contains(QStringLiteral("pw-123")));
    QVERIFY(!run.diagnostics.contains(QStringLiteral("ftp-secret")));
    // The OnLogin event carries whatever errorid the scripted server returned.
    QCOMPARE(run.first("OnLogin").value(u"errorid").toInt(), loginError);

    if (QTest::currentDataTag() == QByteArray("enter and say")) {
        const QJsonObject room = run.first("OnAddRoomItem").value(u"roomitem").toObject();
        QCOMPARE(room.value(u"roomname").toString(), QStringLiteral("早盘"));
        // The entry used the room's own department and owner from the room list.
        QVERIFY(server.bodies.at(3).contains(QStringLiteral("\"deptid\":\"0002\"")));
        QVERIFY(server.bodies.at(3).contains(QStringLiteral("\"createuser\":\"80001\"")));
        const QJsonObject message = run.first("OnRecMes").value(u"messageitem").toObject();
        // The markup in the said text comes back as entities. The time stamp is the one that the
        // server's echo appended.
        QCOMPARE(message.value(u"content").toString(), QStringLiteral("买入 &lt;b&gt;"));
        QCOMPARE(message.value(u"createdate").toString(), QStringLiteral("2026-12-16 10:00:00"));
        QCOMPARE(message.value(u"roomid").toInt(), 1001);
    }
}

// Each row is an argument list that the client must reject, paired with a fragment of the expected
// message.
void TestBrightwayCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList user{QStringLiteral("--user"), QStringLiteral("1")};
    const QStringList pwd{QStringLiteral("--password-env"), QStringLiteral("BW_TEST_PASSWORD")};
    QTest::newRow("no user") << pwd << QStringLiteral("--user is required");
    QTest::newRow("no password") << user << QStringLiteral("--password-env VAR or");
    QTest::newRow("two passwords") << user + pwd + QStringList{QStringLiteral("--password-stdin")}
                                   << QStringLiteral("one way only");
    QTest::newRow("password variable unset")
        << user + QStringList{QStringLiteral("--password-env"), QStringLiteral("BW_NO_SUCH_VAR")}
        << QStringLiteral("no password given");
    QTest::newRow("unknown command") << user + pwd + QStringList{QStringLiteral("dance")}
                                     << QStringLiteral("unknown command dance");
    QTest::newRow("room not a number")
        << user + pwd + QStringList{QStringLiteral("say"), QStringLiteral("x"), QStringLiteral("t")}
        << QStringLiteral("say needs a room number");
    // Port 0 is rejected as a usage error, not tried as a connection.
    QTest::newRow("bad port") << user + pwd +
                                     QStringList{QStringLiteral("--port"), QStringLiteral("0")}
                              << QStringLiteral("--port needs");
}

// A usage error ends with exit code 2 and a message on stderr. Stdout stays empty, so not even an
// OnConnect event was raised.
void TestBrightwayCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.diagnostics.contains(message), qPrintable(run.diagnostics));
    QVERIFY(run.events.isEmpty());
}

// With nothing listening on the port, the client's only event is a failed OnConnect. It exits with
// code 4 and never reaches its enter command.
void TestBrightwayCli::unreachableServer()
{
    const Run run = runCli({QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--port"), QString::number(TestPeer::closedPort()),
                            QStringLiteral("--user"), QStringLiteral("1"),
                            QStringLiteral("--password-env"), QStringLiteral("BW_TEST_PASSWORD"),
                            QStringLiteral("enter"), QStringLiteral("1001")});
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(run.eventNames(), QStringList{QStringLiteral("OnConnect")});
    QCOMPARE(run.first("OnConnect").value(u"isok").toBool(), false);
}

QTEST_GUILESS_MAIN(TestBrightwayCli)
#include "tst_BrightwayCli.moc"
