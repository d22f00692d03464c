// The transport against a scripted peer over a real loopback socket.
#include "TestPeer.h"
#include "uSocketClient.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Records every event of a transport.
struct EventLog
{
    // Installs one lambda on each of the four transport events. Each lambda captures this and
    // appends to or counts in the matching field.
    explicit EventLog(TKorClient &client)
    {
        client.OnConnectEvent = [this](bool ok) { connects.append(ok); };
        client.OnDisConnectEvent = [this] { ++disconnects; };
        client.OnReceiveDataSuccessEvent = [this](const QString &t) { texts.append(t); };
        client.OnReceiveDataErrorEvent = [this] { ++errors; };
    }
    // The tests expect this list to stay empty after a successful connect and to get a single
    // false entry for a refused one.
    QList<bool> connects;
    int disconnects = 0;
    QStringList texts;
    int errors = 0;
};

} // namespace

class TestSocketClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void queuedTextsLeaveOldestFirstOnceConnected();
    void clearAllDataDropsQueuedTexts();
    void framesSplitAndMergedAcrossSegments();
    void refusedConnection();
    void disConnectOnEstablishedConnection();
    void disConnectWhileOpeningRaisesNothing();
    void peerClosing();
    void codepageOnTheWire();
    void pacedSendingNeverBlocks();
    void oversizedFrameDropsConnectionOnly();
    void brokenFrameNeverPrecedesNextConnection();
    void failingHandlerCostsOnlyItsOwnText();

private:
    // Starts a connection and waits up to five seconds. The peer counts accepted clients in total,
    // so a reconnect passes 2.
    void connectClient(int expectedAccepted = 1);

    // init creates a fresh peer and client for each test, and cleanup destroys the client before
    // the peer.
    std::unique_ptr<TestPeer> m_peer;
    std::unique_ptr<TKorClient> m_client;
};

void TestSocketClient::init()
{
    m_peer = std::make_unique<TestPeer>();
    QVERIFY(m_peer->isListening());
    m_client = std::make_unique<TKorClient>();
    m_client->setHost(QStringLiteral("127.0.0.1"));
    m_client->setPort(m_peer->port());
}

void TestSocketClient::cleanup()
{
    m_client.reset();
    m_peer.reset();
}

void TestSocketClient::connectClient(int expectedAccepted)
{
    m_client->Connect();
    QVERIFY(m_peer->waitForClient(expectedAccepted));
    QTRY_VERIFY_WITH_TIMEOUT(m_client->Connected(), 5000);
}

// SendData before Connect queues the texts. Once connected they leave in call order, and later
// texts follow them.
void TestSocketClient::queuedTextsLeaveOldestFirstOnceConnected()
{
    for (int i = 1; i <= 3; ++i)
        m_client->SendData(QStringLiteral("text %1").arg(i));
    QCOMPARE(m_client->queuedToSend(), 3);
    QVERIFY(m_peer->frames().isEmpty());

    connectClient();
    QVERIFY(m_peer->waitForFrames(3));
    m_client->SendData(QStringLiteral("text 4"));
    QVERIFY(m_peer->waitForFrames(4));
    QCOMPARE(m_peer->frames(), (QStringList{QStringLiteral("text 1"), QStringLiteral("text 2"),
                                            QStringLiteral("text 3"), QStringLiteral("text 4")}));
    QCOMPARE(m_client->queuedToSend(), 0);
}

void TestSocketClient::clearAllDataDropsQueuedTexts()
{
    m_client->SendData(QStringLiteral("stale"));
    // ClearAllData empties the queue, so only the text sent after connecting arrives. The short
    // wait gives a stale frame time to appear.
    m_client->ClearAllData();
    connectClient();
    m_client->SendData(QStringLiteral("fresh"));
    QVERIFY(m_peer->waitForFrames(1));
    QTest::qWait(50);
    QCOMPARE(m_peer->frames(), QStringList{QStringLiteral("fresh")});
}

void TestSocketClient::framesSplitAndMergedAcrossSegments()
{
    EventLog log(*m_client);
    connectClient();
    // The first chunk carries two complete frames. The next three pieces build one frame across
    // segments, and the trailing extra NUL yields a fourth, empty text.
    m_peer->sendRaw(QByteArray("{\"a\":1}\0{\"b\":2}\0", 16));
    m_peer->sendRaw("{\"split\"");
    QTest::qWait(20);
    m_peer->sendRaw(":\"");
    QTest::qWait(20);
    m_peer->sendRaw(QByteArray("x\"}\0\0", 5));
    // Empty frames are delivered as empty texts rather than skipped.
    QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 4, 5000);
    QCOMPARE(log.texts, (QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}"),
                                     QStringLiteral("{\"split\":\"x\"}"), QString()}));
    QCOMPARE(log.errors, 0);
}

void TestSocketClient::refusedConnection()
{
    EventLog log(*m_client);
    // A port with no listener raises OnConnectEvent once with false and raises no disconnect
    // event.
    m_client->setPort(TestPeer::closedPort());
    m_client->Connect();
    QTRY_COMPARE_WITH_TIMEOUT(log.connects.size(), 1, 5000);
    QCOMPARE(log.connects.first(), false);
    QTest::qWait(50);
    QCOMPARE(log.connects.size(), 1);
    QCOMPARE(log.disconnects, 0);
    QVERIFY(!m_client->Connected());
}

void TestSocketClient::disConnectOnEstablishedConnection()
{
    EventLog log(*m_client);
    connectClient();
    // Texts that cannot leave right now: paced behind the first one.
    TransportOptions paced;
    paced.sendIntervalMs = 10000;
    m_client->setOptions(paced);
    m_client->SendData(QStringLiteral("one"));
    m_client->SendData(QStringLiteral("two"));
    QCOMPARE(m_client->queuedToSend(), 1);

    m_client->DisConnect();
    // DisConnect raises its event synchronously and clears the queue. The later wait checks that
    // closing the socket adds no second event.
    QCOMPARE(log.disconnects, 1); // raised before DisConnect returned
    QVERIFY(!m_client->Connected());
    QCOMPARE(m_client->queuedToSend(), 0);
    QVERIFY(m_peer->waitForClientGone());
    QTest::qWait(50);
    QCOMPARE(log.disconnects, 1);
    QVERIFY(log.connects.isEmpty());
}

void TestSocketClient::disConnectWhileOpeningRaisesNothing()
{
    EventLog log(*m_client);
    // Cancelling an attempt still in progress raises neither a connect event nor a disconnect
    // event.
    m_client->Connect();
    m_client->DisConnect();
    QTest::qWait(100);
    QCOMPARE(log.disconnects, 0);
    QVERIFY(log.connects.isEmpty());
    QVERIFY(!m_client->Connected());
}

void TestSocketClient::peerClosing()
{
    EventLog log(*m_client);
    connectClient();
    // A close from the peer raises one disconnect event. The client can then reconnect, which the
    // peer counts as its second client.
    m_peer->closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(log.disconnects, 1, 5000);
    QVERIFY(!m_client->Connected());
    QVERIFY(log.connects.isEmpty());
    // The transport can connect again afterwards.
    connectClient(2);
}

void TestSocketClient::codepageOnTheWire()
{
    EventLog log(*m_client);
    connectClient();
    // Outgoing text is encoded in the wire code page. U+00A0 has no mapping there and goes out as
    // a question mark.
    m_client->SendData(QStringLiteral("中文") + QChar(0x00A0));
    QVERIFY(m_peer->waitForFrames(1));
    QCOMPARE(m_peer->rawFrames().first(), QByteArray("\xd6\xd0\xce\xc4?"));

    // Incoming bytes are decoded with the same code page before the success event is raised.
    m_peer->sendRaw(QByteArray("\xd7\xa8\xbc\xd2\0", 5));
    QTRY_COMPARE_WITH_TIMEOUT(log.texts, QStringList{QStringLiteral("专家")}, 5000);
}

void TestSocketClient::pacedSendingNeverBlocks()
{
    TransportOptions paced;
    // With a 30 ms interval SendData returns at once. The other four texts then leave from the
    // queue one per interval, in order.
    paced.sendIntervalMs = 30;
    m_client->setOptions(paced);
    connectClient();
    for (int i = 0; i < 5; ++i)
        m_client->SendData(QString::number(i));
    // Only the first left at once; the rest wait in the queue, not in a sleeping caller.
    QCOMPARE(m_client->queuedToSend(), 4);
    QVERIFY(m_peer->waitForFrames(5));
    QCOMPARE(m_peer->frames(),
             (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("4")}));
}

void TestSocketClient::oversizedFrameDropsConnectionOnly()
{
    EventLog log(*m_client);
    TransportOptions small;
    // A frame over 1024 bytes drops the connection. The complete frame before it is still
    // delivered, and the overflow raises one error event but no disconnect event.
    small.maxFrameBytes = 1024;
    m_client->setOptions(small);
    connectClient();
    m_peer->sendRaw(QByteArray("{\"ok\":1}\0", 9) + QByteArray(2000, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(log.errors, 1, 5000);
    QCOMPARE(log.texts, QStringList{QStringLiteral("{\"ok\":1}")});
    QVERIFY(!m_client->Connected());
    QCOMPARE(log.disconnects, 0);
    QVERIFY(m_peer->waitForClientGone());

    // Requests made meanwhile wait for the next connection.
    m_client->SendData(QStringLiteral("after"));
    connectClient(2);
    QVERIFY(m_peer->waitForFrames(1));
    QCOMPARE(m_peer->frames(), QStringList{QStringLiteral("after")});
}

void TestSocketClient::brokenFrameNeverPrecedesNextConnection()
{
    EventLog log(*m_client);
    connectClient();
    // Unterminated bytes pending when the peer closes are discarded. The next connection's first
    // text is therefore the new frame alone.
    m_peer->sendRaw("{\"broken");
    QTest::qWait(50);
    m_peer->closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(log.disconnects, 1, 5000);

    connectClient(2);
    m_peer->sendRaw(QByteArray("{\"next\":1}\0", 11));
    QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 1, 5000);
    QCOMPARE(log.texts.first(), QStringLiteral("{\"next\":1}"));
}

void TestSocketClient::failingHandlerCostsOnlyItsOwnText()
{
    EventLog log(*m_client);
    bool failOnce = true;
    // Replaces the log's success handler. std::exchange makes it throw only the first time it sees
    // "bad".
    m_client->OnReceiveDataSuccessEvent = [&](const QString &text) {
        if (text == u"bad" && std::exchange(failOnce, false))
            throw std::runtime_error("handler failed");
        log.texts.append(text);
    };
    connectClient();
    // The thrown exception counts as one error event. The texts before and after it are still
    // delivered, and the connection stays up.
    m_peer->sendRaw(QByteArray("a\0bad\0c\0", 8));
    QTRY_COMPARE_WITH_TIMEOUT(log.texts, (QStringList{QStringLiteral("a"), QStringLiteral("c")}),
                              5000);
    QCOMPARE(log.errors, 1);
    QVERIFY(m_client->Connected());
}

QTEST_GUILESS_MAIN(TestSocketClient)
#include "tst_SocketClient.moc"
