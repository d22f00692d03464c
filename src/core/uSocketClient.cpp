#include "uSocketClient.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

TKorClient::TKorClient(QObject *parent)
    : QObject(parent)
{
    m_paceTimer.setSingleShot(true);
    connect(&m_paceTimer, &QTimer::timeout, this, &TKorClient::sendQueued);
}

TKorClient::~TKorClient()
{
    OnConnectEvent = nullptr;
    OnReceiveDataSuccessEvent = nullptr;
    OnDisConnectEvent = nullptr;
    OnReceiveDataErrorEvent = nullptr;
    DisConnect(); // the socket, a child, goes with this object
}

void TKorClient::setOptions(const TransportOptions &options)
{
    m_options = options;
    m_options.sendIntervalMs = std::max(0, options.sendIntervalMs);
    m_codec = WireCodec(options.codepage);
    if (m_codec.isFallback())
        qWarning("[TKorClient.setOptions] unusable code page \"%s\", using %s",
                 qUtf8Printable(options.codepage), WireCodec::DefaultCodepage);
    m_splitter.setMaxFrameBytes(options.maxFrameBytes);
}

void TKorClient::createSocket()
{
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TKorClient::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TKorClient::onDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TKorClient::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onSocketError(int(error)); });
}

// Forgets the socket without any further notification. Deletion is deferred because this
// may run inside one of the socket's own signals.
void TKorClient::releaseSocket()
{
    if (QTcpSocket *socket = m_socket.data()) {
        m_socket.clear();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_linkUp = false;
}

void TKorClient::Connect()
{
    createSocket();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        qWarning("[TKorClient.Connect] a connection is already open or opening");
        return;
    }
    // Bytes of a frame broken off by an earlier connection must not precede this one's.
    m_splitter.clear();
    QHostAddress address;
    if (address.setAddress(m_host))
        m_socket->connectToHost(address, m_port);
    else
        m_socket->connectToHost(m_host, m_port);
}

void TKorClient::DisConnect()
{
    m_connected = false;
    const bool wasUp = m_linkUp;
    releaseSocket();
    m_sendQueue.clear();
    m_paceTimer.stop();
    // Raised last, so that a handler may reconnect at once.
    if (wasUp && OnDisConnectEvent)
        OnDisConnectEvent();
}

void TKorClient::ClearAllData()
{
    m_sendQueue.clear();
    m_receiveQueue.clear();
}

void TKorClient::SendData(const QString &Str)
{
    m_sendQueue.push_back(Str);
    sendQueued();
}

void TKorClient::sendQueued()
{
    // The socket buffers what it cannot write yet, so this never waits; frames leave in
    // queue order because only this thread writes.
    while (m_connected && m_socket && !m_sendQueue.empty() && !m_paceTimer.isActive()) {
        const QString text = std::move(m_sendQueue.front());
        m_sendQueue.pop_front();
        const QByteArray frame = m_codec.encodeFrame(text);
        if (m_socket->write(frame) != frame.size())
            qWarning("[TKorClient.SendOneData] %s", qUtf8Printable(m_socket->errorString()));
        if (m_options.sendIntervalMs > 0)
            m_paceTimer.start(m_options.sendIntervalMs);
    }
}

void TKorClient::onConnected()
{
    m_linkUp = true;
    m_connected = true;
    if (m_socket)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    sendQueued();
}

void TKorClient::onDisconnected()
{
    m_connected = false;
    if (!std::exchange(m_linkUp, false))
        return;
    if (OnDisConnectEvent)
        OnDisConnectEvent();
}

void TKorClient::onSocketError(int error)
{
    // A peer that closes an established connection is a disconnect, reported as such.
    if (error == QAbstractSocket::RemoteHostClosedError && m_linkUp)
        return;
    m_connected = false;
    if (OnConnectEvent)
        OnConnectEvent(false);
}

void TKorClient::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    QList<QByteArray> frames;
    const bool ok = m_splitter.feed(bytes, frames);
    for (const QByteArray &frame : std::as_const(frames))
        m_receiveQueue.push_back(m_codec.decode(frame));
    if (!ok) {
        qWarning("[TKorClient.SocketRead] a frame exceeds %lld bytes; connection dropped",
                 static_cast<long long>(m_splitter.maxFrameBytes()));
        // Texts already received are still delivered; queued requests stay for the next
        // connection.
        m_connected = false;
        releaseSocket();
        m_receiveErrorPending = true;
    }
    if (!frames.isEmpty() || !ok)
        scheduleDrain();
}

void TKorClient::scheduleDrain()
{
    if (std::exchange(m_drainScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &TKorClient::drainReceived, Qt::QueuedConnection);
}

void TKorClient::drainReceived()
{
    m_drainScheduled = false;
    while (!m_receiveQueue.empty()) {
        const QString text = std::move(m_receiveQueue.front());
        m_receiveQueue.pop_front();
        if (!OnReceiveDataSuccessEvent)
            continue;
        try {
            OnReceiveDataSuccessEvent(text);
        } catch (...) {
            // The rest waits for the next delivery, as after any failed handler.
            if (!m_receiveQueue.empty())
                scheduleDrain();
            if (OnReceiveDataErrorEvent)
                OnReceiveDataErrorEvent();
            return;
        }
    }
    if (std::exchange(m_receiveErrorPending, false) && OnReceiveDataErrorEvent)
        OnReceiveDataErrorEvent();
}
