#pragma once

#include "CentralDb.h"

#include <QByteArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

// brightway-chatd on a free loopback port with a fresh database holding the demo data (SQLite,
// or PostgreSQL when BW_TEST_DIALECT=postgres and the test script has started a server).
class ChatdProcess
{
public:
    explicit ChatdProcess(const QByteArray &extraSettings = {});
    ~ChatdProcess();
    ChatdProcess(const ChatdProcess &) = delete;
    ChatdProcess &operator=(const ChatdProcess &) = delete;

    static bool usePostgres();

    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // A connection of the test's own to the server's database.
    QSqlDatabase database(const QString &name) const { return CentralDb::open(m_db, name); }

    // Stops the server; start() brings it back on the same port with the same database.
    void stop();
    // Stops the server as a service manager would (SIGTERM), letting it finish its writes.
    void terminate();
    bool start();

private:
    bool launch(const QStringList &arguments);

    QTemporaryDir m_root;
    CentralDbSettings m_db;
    QProcess m_process;
    quint16 m_port = 0;
};
