/*
 * Acts as a scripted peer on a loopback port the system picks. Each accepted connection becomes
 * the current client and clears any partial frame. Incoming bytes are split at NUL bytes into
 * frames, kept both raw and decoded from GBK, and each frame is signalled. sendFrame encodes to
 * GBK and appends the NUL terminator.
 */
#include "TestPeer.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

TestPeer::TestPeer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestPeer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void TestPeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        // Only the newest socket is tracked. Older ones stay open until they disconnect, and their
        // data is dropped by onReadyRead.
        m_client = socket;
        m_pending.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // m_client is a QPointer, so it becomes null once the socket deletes itself after
        // disconnecting.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestPeer::onReadyRead(QTcpSocket *socket)
{
    if (socket != m_client)
        return;
    m_pending += socket->readAll();
    qsizetype zero;
    // For example, with pending "ab\0c" the loop yields frame "ab" and keeps "c" for the next
    // read.
    while ((zero = m_pending.indexOf('\0')) >= 0) {
        const QByteArray raw = m_pending.left(zero);
        m_pending.remove(0, zero + 1);
        // A new decoder for each frame keeps one frame's partial multibyte state from leaking into
        // the next.
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(raw);
        m_rawFrames.append(raw);
        m_frames.append(text);
        Q_EMIT frameReceived(text);
    }
}

bool TestPeer::waitForClient(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_accepted >= count; }, timeoutMs);
}

bool TestPeer::waitForFrames(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_frames.size() >= count; }, timeoutMs);
}

bool TestPeer::waitForClientGone(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] { return !m_client || m_client->state() == QAbstractSocket::UnconnectedState; },
        timeoutMs);
}

void TestPeer::clearFrames()
{
    m_frames.clear();
    m_rawFrames.clear();
}

void TestPeer::sendRaw(const QByteArray &bytes)
{
    if (!m_client)
        return;
    m_client->write(bytes);
    m_client->flush();
    // This blocks for at most one second.
    m_client->waitForBytesWritten(1000);
}

void TestPeer::sendFrame(const QString &envelope)
{
    QStringEncoder gbk("GBK");
    QByteArray bytes = gbk.encode(envelope);
    bytes.append('\0');
    sendRaw(bytes);
}

void TestPeer::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

// Binds a port the system picks, notes its number and releases it again.
quint16 TestPeer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
