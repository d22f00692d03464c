/*
 * Runs the chat server as a child process for a test. The constructor prepares a fresh SQLite or
 * PostgreSQL database and writes chatd.ini with Port=0, so the server picks a free port. It then
 * launches the server with --init-db and --demo. launch reads standard output until the first line
 * and takes the port after its last colon. start relaunches on that remembered port. stop kills
 * the process. terminate asks first and kills after ten seconds. The destructor stops the server.
 */
#include "ChatdProcess.h"

#include "TestDatabases.h"

#include <QFile>
#include <QTest>

bool ChatdProcess::usePostgres()
{
    return qEnvironmentVariable("BW_TEST_DIALECT") == u"postgres";
}

ChatdProcess::ChatdProcess(const QByteArray &extraSettings)
{
    QString error;
    // Only the PostgreSQL path can set the error. On error the server is never launched, so
    // running() stays false and port() stays 0.
    m_db = usePostgres() ? TestDatabases::freshPostgres(&error)
                         : TestDatabases::freshSqlite(m_root.path());
    if (!error.isEmpty()) {
        qWarning("%s", qUtf8Printable(error));
        return;
    }
    QFile ini(m_root.filePath(QStringLiteral("chatd.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return;
    // extraSettings land right after Port=0 inside [Server], so the caller's bytes either add
    // Server keys or open sections of their own.
    ini.write("[Server]\nPort=0\n" + extraSettings + "\n[Database]\nDriver=" +
              m_db.driver.toUtf8() + "\nDatabase=" + m_db.database.toUtf8() +
              "\nHost=" + m_db.host.toUtf8() + "\nPort=" + QByteArray::number(m_db.port) +
              "\nUser=" + m_db.user.toUtf8() + "\nPassword=" + m_db.password.toUtf8() +
              "\n[Login]\nftphost=ftp.example.test\nftpport=2121\nftppwd=ftp-secret\n"
              "deptnotice=<b>部门公告</b>\n");
    ini.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launch({QStringLiteral("--root"), m_root.path(), QStringLiteral("--init-db"),
            QStringLiteral("--demo")});
}

ChatdProcess::~ChatdProcess()
{
    stop();
}

void ChatdProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

void ChatdProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        stop();
}

bool ChatdProcess::start()
{
    // Nothing is done when the server is already running, or when no port was ever learned because
    // the first launch failed. The current running state is returned.
    if (running() || m_port == 0)
        return running();
    return launch({QStringLiteral("--root"), m_root.path(), QStringLiteral("--port"),
                   QString::number(m_port)});
}

bool ChatdProcess::launch(const QStringList &arguments)
{
    m_process.start(QStringLiteral(BW_CHATD_PATH), arguments);
    QByteArray out;
    // Output may arrive in pieces, so reads accumulate until a newline appears or the process
    // exits, for at most 20 seconds.
    const bool up = QTest::qWaitFor(
        [&] {
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        20000);
    // For example, a first line ending in ":40123\n" gives port 40123. A colon at index 0 or no
    // colon leaves the port unchanged.
    const qsizetype colon = out.lastIndexOf(':');
    if (up && colon > 0)
        m_port = quint16(out.mid(colon + 1).trimmed().toUInt());
    return up && running();
}
