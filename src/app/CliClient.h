#pragma once

#include "DataUnit.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class TKorAppClient;

// One step of a headless session.
struct CliCommand
{
    enum class Kind { Enter, Say, Cmd, Im, Exit, Files };
    Kind kind = Kind::Enter;
    QString target; // room number or account
    QString text;   // message text, or the room password of "enter"
    QString describe() const;
};

struct CliOptions
{
    enum class PasswordSource { Environment, Stdin };
    QString root;
    QString host;
    int port = 0; // 0: from the settings file
    QString user;
    PasswordSource passwordSource = PasswordSource::Environment;
    QString passwordVariable;
    int seconds = -1; // -1: until the last command's reply
    bool verbose = false;
    bool help = false;
    QList<CliCommand> commands;
};

enum CliExitCode : int {
    CliOk = 0,
    CliUsage = 2,
    CliSignInFailed = 3,
    CliUnreachable = 4, // server not reached, or the connection lost before the end
};

QString cliUsage();
// Parses the arguments after the program name; nullopt with `error` set on a usage error.
std::optional<CliOptions> parseCliArguments(const QStringList &arguments, QString *error);

// Drives a TKorAppClient through a headless session: sign in, wait for the contact list,
// join, run the commands one after the other (each waits for its reply), keep printing.
// Every event of the client is printed as one JSON object per line.
class CliClient : public QObject
{
    Q_OBJECT

public:
    using LineSink = std::function<void(const QByteArray &line)>;

    CliClient(TKorAppClient &client, CliOptions options, LineSink out, LineSink diagnostics,
              QObject *parent = nullptr);

    void start(const QString &password);

    // How long to wait for the sign-in and for each reply, and how long to stay after
    // sign-in when there is nothing to do; tests shorten them.
    void setTimeouts(int signInMs, int replyMs, int idleMs);

Q_SIGNALS:
    void finished(int exitCode);

private:
    enum class Phase {
        SigningIn,
        WaitingForContacts,
        Joining,
        WaitingForRooms,
        Running,
        Idle,
        Done
    };

    void attachEvents();
    void print(const QString &event, QJsonObject args);
    void diag(const QString &text);
    void finish(int code);
    void startStep(int ms);
    void onStepTimeout();
    void onSignedIn();
    void startCommands();
    void runNextCommand();
    void afterLastCommand();
    bool isMe(const QString &userId) const;
    void rememberContacts(const QString &friendList);
    QString roomDept(int roomId) const;

    TKorAppClient &m_client;
    CliOptions m_options;
    LineSink m_out;
    LineSink m_diag;
    Phase m_phase = Phase::SigningIn;
    qsizetype m_next = 0;
    // The reply the running command waits for.
    std::function<bool(const QString &event, const QJsonObject &args)> m_awaited;
    QMap<int, TRoomItem> m_rooms;
    QMap<QString, int> m_contactTypes;
    QTimer m_step;
    QTimer m_deadline;
    int m_signInMs = 15000;
    int m_replyMs = 10000;
    int m_idleMs = 5000;
    int m_roomListMs = 2000; // the room list follows the join reply
};
