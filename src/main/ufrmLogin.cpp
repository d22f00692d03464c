/*
 * Runs the sign-in dialog: it fills the account and password from the local profile and the
 * password store, checks the fields, hands the credentials to the client and starts a tick timer.
 * The main window forwards the server's reply through DoLoginResult. Counting ticks against
 * FTimeSeconds turns silence into a timeout that disconnects the client. Success saves the
 * settings and stretches the limit to 60 ticks while data downloads. Each failure re-enables the
 * controls, shows the reason and raises TryTimes, and the dialog is rejected past three. Closing
 * before IsLogin is set emits abandoned once.
 */
#include "ufrmLogin.h"

#include "ConfigFiles.h"
#include "MessageBoxes.h"
#include "PasswordStore.h"
#include "PwdCodec.h"
#include "SessionValues.h"
#include "uKorAppClient.h"
#include "ui_ufrmLogin.h"

#include <QPointer>
#include <QTimer>

TfrmLogin::TfrmLogin(LoginServices services, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmLogin>())
    , m_services(std::move(services))
    , TmrTimeOut(new QTimer(this))
{
    ui->setupUi(this);
    TmrTimeOut->setObjectName(QStringLiteral("TmrTimeOut"));
    // One tick per loginTick, and FTimeSeconds counts ticks rather than seconds. With a one-second
    // tick and the default 10, the attempt times out after ten seconds.
    TmrTimeOut->setInterval(m_services.timings.loginTick);
    connect(TmrTimeOut, &QTimer::timeout, this, &TfrmLogin::TmrTimeOutTimer);
    connect(ui->BtnLogin, &QPushButton::clicked, this, &TfrmLogin::BtnLoginClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lblReg, &QLabel::linkActivated, this, [this] {
        if (m_services.showRegistration)
            m_services.showRegistration();
    });
    connect(ui->RzLabel1, &QLabel::linkActivated, this, [this] {
        if (m_services.startUpdater)
            m_services.startUpdater({QStringLiteral("Forceupdate")});
    });

    // LoadConfig must run before the title is set, because it fills gPartner, which prefixes the
    // title.
    FTryTimes = 0;
    FTimeSeconds = 10;
    LoadConfig();
    setWindowTitle(m_services.session.gPartner + windowTitle());
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::LoadConfig()
{
    SessionValues &session = m_services.session;
    session.gServerHost = m_services.installation.serverHost;

    const LoginSettings login = readLoginSettings(m_services.local);
    ui->edUserName->setText(login.user);
    session.gLoginTimes = login.times;
    // The space separates the partner name from the title. With an empty partner the value is just
    // " ", which trims to empty and is cleared, so the title gets no prefix.
    session.gPartner = login.partner + u' ';
    if (!session.gPartner.trimmed().isEmpty())
        ui->lblReg->hide(); // a partner's installation offers no self-registration
    else
        session.gPartner.clear();

    const QString account = login.user.trimmed();
    if (!login.pwd.isEmpty()) {
        // A password remembered the old way: use it, and move it into the keychain.
        const std::optional<QString> plain = DecodePwd(login.pwd, m_services.installation.pwdKey);
        // An undecodable stored password leaves the field empty. It also skips the migration and
        // the store lookup, since the method returns here.
        if (!plain) {
            m_services.boxes.information(this, QStringLiteral("密文错误！"));
            return;
        }
        ui->edPassword->setText(*plain);
        if (account.isEmpty())
            return;
        // The store answers asynchronously. The QPointer lets the callback notice that the dialog
        // is gone and then leave the profile untouched.
        QPointer<TfrmLogin> self(this);
        ProfileFile *local = &m_services.local;
        // The legacy Pwd entry is blanked, and the profile restricted to its owner, only after the
        // store confirms the write. A failed write keeps the old copy as the only one.
        m_services.passwords.write(account, *plain, [local, self](bool ok) {
            if (!ok || !self)
                return;
            local->setOwnerOnly(true);
            local->writeString(u"Login", u"Pwd", QString());
        });
    } else if (!account.isEmpty()) {
        QPointer<TfrmLogin> self(this);
        // The account is captured by value so the reply can be compared with the name as it was
        // when the request went out.
        m_services.passwords.read(account, [self, account](bool ok, const QString &password) {
            // Not when the user has started typing or changed the account meanwhile.
            if (!ok || !self || !self->ui->edPassword->text().isEmpty() ||
                self->ui->edUserName->text().trimmed() != account)
                return;
            self->ui->edPassword->setText(password);
        });
    }
}

void TfrmLogin::SaveConfig()
{
    ProfileFile &local = m_services.local;
    local.setOwnerOnly(true);
    LoginSettings login;
    login.user = ui->edUserName->text().trimmed();
    // Counts successful sign-ins: SaveConfig runs only on an accepted reply.
    login.times = m_services.session.gLoginTimes + 1;
    login.pwd.clear(); // the keychain keeps it; the old form only where none runs
    writeLoginSettings(local, login);

    const QString password = ui->edPassword->text().trimmed();
    // An unchecked "remember" box removes the stored password. No callback is needed.
    if (!ui->ckUser->isChecked()) {
        m_services.passwords.remove(login.user, {});
        return;
    }
    // Encoded up front so the callback can fall back to writing the legacy form into the profile
    // if the store refuses the password.
    const QString legacy = EncodePwd(password, m_services.installation.pwdKey);
    ProfileFile *file = &local;
    m_services.passwords.write(login.user, password, [file, legacy](bool ok) {
        if (!ok)
            file->writeString(u"Login", u"Pwd", legacy);
    });
}

// false locks the inputs and starts the timeout timer for a pending attempt; true stops it. The
// tick count restarts either way, so each attempt gets the full limit.
void TfrmLogin::EnableControl(bool ABool)
{
    ui->edUserName->setEnabled(ABool);
    ui->edPassword->setEnabled(ABool);
    ui->ckUser->setEnabled(ABool);
    ui->BtnLogin->setEnabled(ABool);
    m_ticks = 0;
    if (ABool)
        TmrTimeOut->stop();
    else
        TmrTimeOut->start();
}

void TfrmLogin::UpdateStateInfo(const QString &StateInfo)
{
    ui->LbState->setText(StateInfo);
}

// Leaves the timer running: only the limit changes, and it counts from now because the ticks
// restart at zero.
void TfrmLogin::ResetTimeOutTime(int ATimeSeconds)
{
    m_ticks = 0;
    FTimeSeconds = ATimeSeconds;
}

void TfrmLogin::BtnLoginClick()
{
    const QString user = ui->edUserName->text().trimmed();
    // Both fields are trimmed, so surrounding spaces never reach the server; SaveConfig trims the
    // same way.
    const QString password = ui->edPassword->text().trimmed();
    if (user.isEmpty()) {
        m_services.boxes.information(this, QStringLiteral("帐号不能为空！"));
        ui->edUserName->setFocus();
        return;
    }
    if (password.isEmpty()) {
        m_services.boxes.information(this, QStringLiteral("密码不能为空！"));
        ui->edPassword->setFocus();
        return;
    }
    // The client reads the credentials from MeInfo, so they must be set before Login.
    m_services.client.MeInfo.UserId = user;
    m_services.client.MeInfo.UserPwd = password;
    m_services.client.Login();
    EnableControl(false);
    UpdateStateInfo(QStringLiteral("正在连接服务器......"));
}

void TfrmLogin::TmrTimeOutTimer()
{
    // Pre-increment: with FTimeSeconds 10, ticks 1 to 9 return here and the tenth gives up.
    if (++m_ticks < FTimeSeconds)
        return;
    // Flagged before disconnecting so the client can tell this disconnect apart.
    m_services.client.IsTimeOut = true;
    m_services.client.DisConnect();
    // Stops the timer before the modal error box, so no further ticks arrive while it is shown.
    EnableControl(true);
    m_services.boxes.error(this, QStringLiteral("登录超时，请重试！"));
}

void TfrmLogin::DoLoginResult(int errorid)
{
    // On success the controls stay locked and the timer keeps running, now allowing 60 ticks for
    // the download. The main window closes the dialog when the friend list arrives.
    if (errorid == 0) {
        SaveConfig();
        ResetTimeOutTime(60);
        UpdateStateInfo(QStringLiteral("验证成功，正在下载网络数据......"));
        return;
    }
    EnableControl(true);
    UpdateStateInfo(QStringLiteral("验证失败，请重新输入帐号或密码！"));
    m_services.client.DisConnect();
    QString text;
    switch (errorid) {
    case 1:
        text = QStringLiteral("该帐号已经登录！");
        break;
    case 2:
        text = QStringLiteral("登录失败！服务器错误！");
        break;
    case 3:
        text = QStringLiteral("无法连接到服务器，请检查网络连接！");
        break;
    case 4:
        text = QStringLiteral(
                   "客户端版本太低，请尽快升级，如升级后仍无法使用，请访问明途星海官方网址 ") +
               m_services.installation.serviceWebSite +
               QStringLiteral(" 下载最新版本软件后重新覆盖安装即可！");
        break;
    case 5:
        text = QStringLiteral("用户名或密码错误！");
        break;
    case 6:
        text = QStringLiteral("该账号已被限制登录，请联系您的财富顾问！");
        break;
    // Unknown codes show no box, but they still count as a failed try below.
    default:
        break;
    }
    if (!text.isEmpty())
        m_services.boxes.error(this, text);
    // Code 4 also launches the updater with the Forceupdate argument after the message.
    if (errorid == 4 && m_services.startUpdater)
        m_services.startUpdater({QStringLiteral("Forceupdate")});
    // Every failure counts, whatever its reason. The fourth one reaches 4 and triggers the exit in
    // setTryTimes.
    setTryTimes(TryTimes() + 1);
}

void TfrmLogin::setTryTimes(int value)
{
    FTryTimes = value;
    // 4 is the first value past the limit, so three failures are tolerated.
    if (value > 3) {
        m_services.boxes.error(this,
                               QStringLiteral("你密码错误的次数超过了三次，系统将自动退出！"));
        reject();
    }
}

void TfrmLogin::done(int result)
{
    // Stops the timer on every close path, so no timeout fires into a closing dialog.
    TmrTimeOut->stop();
    QDialog::done(result);
    // DoLoginSuccess sets IsLogin before closing, so only closes without a successful sign-in
    // report abandonment. The flag keeps it to one emission.
    if (!FIsLogin && !m_abandonReported) {
        m_abandonReported = true;
        Q_EMIT abandoned();
    }
}
