// brightway-chatd: the reference chat server.
#include "ChatServer.h"
#include "ChatStore.h"
#include "ChatdSettings.h"
#include "PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair: the signal handler writes to end 1, and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    // Only a one-byte write happens inside the handler, because write may be called from a signal
    // handler while Qt calls may not. The result is ignored: even if the write fails because the
    // buffer is full, unread bytes are already there to wake the loop.
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so that unsaved room traffic is written first.
void quitOnTerminate(QCoreApplication &app)
{
    // If the pair cannot be made, no handlers are installed, and the signals keep their default
    // effect of ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // quit makes app.exec return, so main's locals, the server among them, are destroyed in order.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
}

} // namespace

int main(int argc, char **argv)
{
    // The plain poll-based event loop costs less per socket notification than GLib's, and
    // a chat server is mostly socket notifications.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brightway-chatd"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The reference chat server."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Folder holding chatd.ini (default: .)."),
                                        QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("PORT"));
    const QCommandLineOption initOption(QStringLiteral("init-db"),
                                        QStringLiteral("Create the schema in an empty database."));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("With --init-db: load the demo data."));
    const QCommandLineOption initOnlyOption(
        QStringLiteral("init-only"), QStringLiteral("With --init-db: exit instead of serving."));
    const QCommandLineOption hashOption(
        QStringLiteral("hash-password"),
        QStringLiteral("Print the stored form of the password read from standard input, for "
                       "the password column of T_Operator, and exit."));
    const QCommandLineOption iterationsOption(
        QStringLiteral("iterations"),
        QStringLiteral("With --hash-password: key derivation rounds."), QStringLiteral("N"),
        QString::number(PasswordHash::DefaultIterations));
    parser.addOptions({rootOption, portOption, initOption, demoOption, initOnlyOption, hashOption,
                       iterationsOption});
    parser.process(app);

    // Handled before any settings or database are touched, so hashing works without a root folder.
    // A non-numeric --iterations reads as 0 and is refused like an empty password, with exit code
    // 2.
    if (parser.isSet(hashOption)) {
        QTextStream in(stdin);
        const QString password = in.readLine();
        const int iterations = parser.value(iterationsOption).toInt();
        if (password.isEmpty() || iterations < 1) {
            std::fprintf(stderr, "brightway-chatd: give a password on standard input\n");
            return 2;
        }
        std::printf("%s\n", qUtf8Printable(PasswordHash::hash(password, iterations)));
        return 0;
    }

    const QString root = QDir(parser.value(rootOption)).absolutePath();
    ChatdSettings settings = readChatdSettings(root);
    // --port overrides [Server] Port. 0 is accepted, and server.port() reports the port actually
    // bound.
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535) {
            std::fprintf(stderr, "brightway-chatd: --port needs a number from 0 to 65535\n");
            return 2;
        }
        settings.port = quint16(port);
    }

    QString error;
    QSqlDatabase db = CentralDb::open(settings.database, QStringLiteral("chatd"), &error);
    // Exit codes: 2 for bad arguments, 3 for database trouble, and 4 when the server cannot
    // listen.
    if (!db.isOpen()) {
        std::fprintf(stderr, "brightway-chatd: cannot open the central database: %s\n",
                     qUtf8Printable(error));
        return 3;
    }
    // Schema creation runs only with --init-db; --demo alone does nothing.
    if (parser.isSet(initOption)) {
        if (!CentralDb::createSchema(db, &error)) {
            std::fprintf(stderr, "brightway-chatd: cannot create the schema: %s\n",
                         qUtf8Printable(error));
            return 3;
        }
        if (parser.isSet(demoOption)) {
            QFile demo(QStringLiteral(":/demo/demo.sql"));
            if (!demo.open(QIODevice::ReadOnly) ||
                !CentralDb::runScript(db, QString::fromUtf8(demo.readAll()), &error)) {
                std::fprintf(stderr, "brightway-chatd: cannot load the demo data: %s\n",
                             qUtf8Printable(error));
                return 3;
            }
        }
    }

    // --init-only exits here even without --init-db, after only checking that the database opens.
    if (parser.isSet(initOnlyOption))
        return 0;

    quitOnTerminate(app);
    // store is declared before server so it outlives it, since locals are destroyed in reverse
    // order.
    ChatStore store(db);
    ChatServer server(settings, store);
    if (!server.listen(&error)) {
        std::fprintf(stderr, "brightway-chatd: cannot listen: %s\n", qUtf8Printable(error));
        return 4;
    }
    // The one line scripts and tests wait for.
    std::printf("brightway-chatd listening on %s:%u\n",
                qUtf8Printable(settings.listenAddress.toString()), unsigned(server.port()));
    // Flushed at once because stdout to a pipe is fully buffered, and a waiting reader would
    // otherwise not see the line.
    std::fflush(stdout);
    return app.exec();
}
