#pragma once

#include "UiTimings.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class MessageBoxes;
class PasswordStore;
class ProfileFile;
class QTimer;
class TKorAppClient;
struct InstallationSettings;
struct SessionValues;

namespace Ui {
class TfrmLogin;
}

// What the login dialog works with.
struct LoginServices
{
    TKorAppClient &client;
    ProfileFile &local; // Local.ini
    const InstallationSettings &installation;
    SessionValues &session;
    MessageBoxes &boxes;
    PasswordStore &passwords;
    UiTimings timings;
    std::function<void(const QStringList &arguments)> startUpdater;
    std::function<void()> showRegistration;
};

// The modal sign-in dialog. The main window passes it the login replies (DoLoginResult) and
// closes it once the contact list has arrived; closed any other way, the program ends
// (abandoned()).
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogin(LoginServices services, QWidget *parent = nullptr);
    ~TfrmLogin() override;

    int TryTimes() const { return FTryTimes; }
    // Past three failures the program ends, after saying so.
    void setTryTimes(int value);
    bool IsLogin() const { return FIsLogin; }
    void setIsLogin(bool value) { FIsLogin = value; }
    int timeSeconds() const { return FTimeSeconds; }

    void LoadConfig();
    void SaveConfig();
    void EnableControl(bool ABool);
    void UpdateStateInfo(const QString &StateInfo);
    void ResetTimeOutTime(int ATimeSeconds);
    // The sign-in reply of the server (0 accepted, else the reason).
    void DoLoginResult(int errorid);

    void done(int result) override;

Q_SIGNALS:
    void abandoned();

private:
    void BtnLoginClick();
    void TmrTimeOutTimer();

    std::unique_ptr<Ui::TfrmLogin> ui;
    LoginServices m_services;
    QTimer *TmrTimeOut;
    int FTryTimes = 0;
    bool FIsLogin = false;
    int FTimeSeconds = 10;
    int m_ticks = 0;
    bool m_abandonReported = false;
};
