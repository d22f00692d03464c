#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A scripted chat peer on a loopback socket: accepts clients, collects the frames they send
// (decoded from the wire's code page) and sends canned bytes or frames back.
class TestPeer : public QObject
{
    Q_OBJECT

public:
    explicit TestPeer(QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // The newest accepted client.
    QTcpSocket *client() const { return m_client; }
    int acceptedCount() const { return m_accepted; }
    // Waits until `count` clients have been accepted in all.
    bool waitForClient(int count = 1, int timeoutMs = 5000);
    bool waitForFrames(int count, int timeoutMs = 5000);
    bool waitForClientGone(int timeoutMs = 5000);

    QStringList frames() const { return m_frames; }
    QList<QByteArray> rawFrames() const { return m_rawFrames; }
    void clearFrames();

    // Sends to the newest client and waits until the bytes have left.
    void sendRaw(const QByteArray &bytes);
    void sendFrame(const QString &envelope);
    void closeClient();

    // A loopback port on which nothing listens.
    static quint16 closedPort();

Q_SIGNALS:
    void frameReceived(const QString &text);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    int m_accepted = 0;
    QByteArray m_pending;
    QStringList m_frames;
    QList<QByteArray> m_rawFrames;
};
