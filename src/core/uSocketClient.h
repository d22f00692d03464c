#pragma once

#include "FrameSplitter.h"
#include "WireCodec.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class QTcpSocket;

// Settings of the chat connection that installations may need to change.
struct TransportOptions
{
    QString codepage = QString::fromLatin1(WireCodec::DefaultCodepage);
    // Pause between two frames; 0 sends as fast as the socket takes them. Some older servers
    // want them spread out (they were once sent at most ten a second).
    int sendIntervalMs = 0;
    qsizetype maxFrameBytes = FrameSplitter::DefaultMaxFrameBytes;
};

// The one TCP connection to the chat server. Turns envelope texts into zero-terminated frames
// in the wire's code page and back. Everything runs on the thread that owns the object (the
// user-interface thread): sends never block, received texts are delivered from the event
// loop in arrival order, and every event is raised on that thread.
class TKorClient : public QObject
{
    Q_OBJECT

public:
    explicit TKorClient(QObject *parent = nullptr);
    // Tears the connection down without raising any event.
    ~TKorClient() override;

    QString Host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    quint16 Port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    bool Connected() const { return m_connected; }

    void setOptions(const TransportOptions &options);
    const TransportOptions &options() const { return m_options; }
    QString codepage() const { return m_codec.codepage(); }

    // Starts connecting to Host:Port and returns at once; the outcome arrives as events.
    void Connect();
    // Closes the connection and drops unsent texts. Raises OnDisConnectEvent before it
    // returns, but only when a connection was established.
    void DisConnect();
    // Drops every queued outgoing and received text.
    void ClearAllData();
    // Queues an envelope text; queued texts leave oldest first once a connection is up.
    void SendData(const QString &Str);

    qsizetype queuedToSend() const { return qsizetype(m_sendQueue.size()); }

    // Events; each is ignored while unassigned.
    std::function<void(bool connected)> OnConnectEvent; // false: attempt failed or socket error
    std::function<void(const QString &data)> OnReceiveDataSuccessEvent;
    std::function<void()> OnDisConnectEvent;       // an established connection ended
    std::function<void()> OnReceiveDataErrorEvent; // bad input or a receive handler failed

private:
    void createSocket();
    void releaseSocket();
    void sendQueued();
    void onConnected();
    void onDisconnected();
    void onSocketError(int error);
    void onReadyRead();
    void scheduleDrain();
    void drainReceived();

    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = 8821;
    bool m_connected = false;
    bool m_linkUp = false; // the socket reported an established connection
    TransportOptions m_options;
    WireCodec m_codec;
    FrameSplitter m_splitter;
    QPointer<QTcpSocket> m_socket;
    QTimer m_paceTimer;
    std::deque<QString> m_sendQueue;
    std::deque<QString> m_receiveQueue;
    bool m_drainScheduled = false;
    bool m_receiveErrorPending = false;
};
