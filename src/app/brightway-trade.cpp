// The desktop client: the login dialog, then the main window.
#include "ChildWindows.h"
#include "ConfigFiles.h"
#include "MessageBoxes.h"
#include "PasswordStore.h"
#include "SessionValues.h"
#include "fReg.h"
#include "fdmMain.h"
#include "uKorAppClient.h"
#include "uPathInfo.h"
#include "ufrmHintNotice.h"
#include "ufrmLogin.h"
#include "ufrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Windows of parts that are not in this build yet.
class PendingWindows final : public ChildWindowFactory
{
public:
    TalkForm *createTalkForm(const QString &) override { return nullptr; }
    FileShareForm *createFileShareForm(const QString &) override { return nullptr; }
    RoomListForm *createRoomList(QWidget *) override { return nullptr; }
    QWidget *createPhoneMessageForm(const TPhoneMesItem &) override { return nullptr; }
    void showTradeDesk(const QString &, const TradeDeskFill &) override {}
    QWidget *createPointsPane(QWidget *) override { return nullptr; }
    void showNewsDetail(const QString &, const QUrl &) override {}
};

// An explicit --root value is used as given. Otherwise TPathInfo::chooseRoot is offered the
// BRIGHTWAY_ROOT environment variable, the executable's folder and a brightway-trade folder under
// the generic data location, and only the chosen path is kept.
QString chooseRoot(const QString &option)
{
    if (!option.isEmpty())
        return option;
    const TPathInfo::RootChoice choice = TPathInfo::chooseRoot(
        {}, qEnvironmentVariable("BRIGHTWAY_ROOT"), QCoreApplication::applicationDirPath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("brightway-trade")));
    return choice.path;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt requires this attribute to be set before the QApplication object exists, so it comes
    // first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brightway-trade"));
    QApplication::setApplicationDisplayName(QStringLiteral("明途星海 远航一号"));
    // The main window is hidden and shown on its own; the program ends when it says so.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brightway Trade desktop client"));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Program folder (settings, data, users)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Account to put into the login dialog."),
                                        QStringLiteral("account"));
    const QCommandLineOption passwordEnvOption(
        QStringLiteral("password-env"),
        QStringLiteral("Sign in at once with the password held by this environment variable."),
        QStringLiteral("variable"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("After signing in, save a picture of the main window here and quit."),
        QStringLiteral("file"));
    parser.addOptions({rootOption, userOption, passwordEnvOption, screenshotOption});
    // process() also handles --help. On an unknown option or a missing value, it prints the error
    // and ends the program before any settings are read.
    parser.process(app);

    const TPathInfo paths(chooseRoot(parser.value(rootOption)));
    ProfileFile bwOption(paths.BWOptionFile());
    ProfileFile local(paths.LocalConfigFile());
    const InstallationSettings installation = readInstallationSettings(bwOption);

    // The central database module; it connects when a window first needs it.
    TdmMain dmMain(readCentralDbSettings(bwOption, QStringLiteral("Database"), paths.BinPath()));
    // The client gets a callback instead of values, and each call builds a fresh ProfileFile over
    // the option file rather than reusing bwOption. The callback captures paths by reference;
    // paths is declared earlier, so it outlives the client.
    TKorAppClient client(
        [&paths] { return readServerSettings(ProfileFile(paths.BWOptionFile())); });
    SessionValues session;
    WidgetMessageBoxes boxes;
    KeychainPasswordStore passwords;
    HintNotices notices;
    PendingWindows windows;
    Q_UNUSED(dmMain) // the administration windows that use it come later

    const auto startUpdater = [&paths, &installation, &boxes](const QStringList &arguments) {
        // Runs the updater detached, so it keeps running after this program quits. When the
        // installation settings name no updater, it falls back to the Update program in the binary
        // folder. A start failure is reported in a box with no parent window.
        const QString program = installation.updaterProgram.isEmpty()
                                    ? paths.BinPath() + QStringLiteral("Update")
                                    : installation.updaterProgram;
        if (!QProcess::startDetached(program, arguments))
            boxes.error(nullptr, QStringLiteral("无法启动升级程序：") + program);
    };
    // Opens the registration dialog modally for the current session's server host, reading tmpid
    // from the local config at each call.
    const auto showRegistration = [&session, &local] {
        TfrmReg reg(TfrmReg::registrationPage(session.gServerHost), readTradeParams(local).tmpid);
        reg.exec();
    };

    // The window holds references to the services above; since it is declared after them, it is
    // destroyed before them. Its quit callback ends the event loop, and the exit code becomes the
    // return value of app.exec().
    TfrmMain main(MainServices{client, paths, local, installation, session, boxes, passwords,
                               notices, windows, UiTimings{}, startUpdater, showRegistration,
                               [](int code) { QCoreApplication::exit(code); }});
    main.ShowLoginForm();

    // Without a login form, the --user and --password-env options have no effect.
    if (TfrmLogin *login = main.loginForm()) {
        if (parser.isSet(userOption))
            login->findChild<QLineEdit *>(QStringLiteral("edUserName"))
                ->setText(parser.value(userOption));
        if (parser.isSet(passwordEnvOption)) {
            // The option names an environment variable, and that variable's value becomes the
            // password.
            const QString password =
                qEnvironmentVariable(parser.value(passwordEnvOption).toLocal8Bit().constData());
            login->findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(password);
            // A zero delay queues the click until app.exec() starts the event loop, so the login
            // runs with the dialog already up.
            QTimer::singleShot(0, login->findChild<QPushButton *>(QStringLiteral("BtnLogin")),
                               &QPushButton::click);
        }
    }
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // Parented to the application, so it is deleted along with it. It ticks once the event
        // loop runs and does nothing until the main window is visible.
        auto *poll = new QTimer(&app);
        poll->setInterval(500);
        QObject::connect(poll, &QTimer::timeout, &app, [poll, &main, file] {
            // The static count persists across ticks and counts only the ticks where the main
            // window is visible. At 500 ms per tick, the second visible tick (about 1 s) shows the
            // contacts pane and the eighth (about 4 s) grabs the window.
            static int settled = 0;
            // Give the panes a moment to paint once the window is up, with the contacts shown.
            if (!main.isVisible())
                return;
            if (++settled == 2) {
                if (QAction *contacts = main.findChild<QAction *>(QStringLiteral("tbShowLeft")))
                    contacts->trigger();
            }
            if (settled < 8)
                return;
            poll->stop();
            // The exit code is 0 when the picture was written and 1 when saving failed.
            const bool saved = main.grab().save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
        poll->start();
    }
    return app.exec();
}
