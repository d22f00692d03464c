#pragma once

#include "ConfigFiles.h"
#include "DataUnit.h"
#include "UiTimings.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class ChildWindowFactory;
class ContactTree;
class FileShareForm;
class HintNotices;
class HtmlCleaner;
class MessageBoxes;
class PasswordStore;
class ProfileFile;
class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class RoomListForm;
class TDataManage;
class TKorAppClient;
class TPathInfo;
class TalkForm;
class TfrmLogin;
struct SessionValues;

namespace Ui {
class TfrmMain;
}

// Everything the main window works with; the window owns none of it but its history store.
struct MainServices
{
    TKorAppClient &client;
    const TPathInfo &paths;
    ProfileFile &local; // Local.ini
    const InstallationSettings &installation;
    SessionValues &session;
    MessageBoxes &boxes;
    PasswordStore &passwords;
    HintNotices &notices;
    ChildWindowFactory &windows;
    UiTimings timings;
    std::function<void(const QStringList &arguments)> startUpdater;
    std::function<void()> showRegistration;
    // Ends the program (the login was abandoned, forced offline, the window closed).
    std::function<void(int exitCode)> terminate;
};

// The visible main window: the contact tree, the tabs, the status bar, the reconnection
// panel, and the handling of every session event of the application client.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(MainServices services, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Opens the login dialog; the window shows itself once the first login has completed.
    void ShowLoginForm();
    TfrmLogin *loginForm() const { return m_login; }

    TalkForm *FindTalkForm(const QString &UserID) const;
    TalkForm *ShowTalkForm(const QString &UserID, bool IsUserDo);
    void RemoveTalkForm(TalkForm *TalkForm);
    FileShareForm *FindFileShareForm(const QString &UserID) const;
    FileShareForm *ShowFileShareForm(const QString &UserID);
    // Activates the tab captioned TCaption, or makes one holding what create() returns.
    QWidget *OpenChildForm(const std::function<QWidget *(QWidget *parent)> &create,
                           const QString &TCaption);
    void OpenRoomListTab();
    RoomListForm *roomList() const { return m_roomList; }
    void ShowCmdStr(const QString &ACmdStr, const QString &ACmdFrom);
    // Sends the news of a finished picture upload (room pictures, talk pictures).
    void ImageUploadEnded(int RoomID, const QString &Md5FileName);
    void IMImageUploadEnded(const QString &UserID, const QString &Md5FileName);

    void UpdateUserInfo();
    void LoadUserConfig();
    void SaveUserConfig();
    TDataManage &history() { return *m_history; }
    ContactTree &contacts() { return *m_contacts; }
    const UserSettings &userSettings() const { return m_userSettings; }
    int tryConnectTimes() const { return FTryConnectTimes; }

    QAction *mnOpenRoomSound = nullptr;
    QAction *mnOpenImSound = nullptr;
    QAction *mnOpenMessage = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void assignClientEvents();
    void DoLoginSuccess();
    void LoadFriendList();
    void OnUserState(int UserType, int UserCountOnline, const QString &UserID,
                     const QString &NickName, bool IsOnline);
    void OnRecImSendMes(const TMessageItem &MessageItem);
    void OnRecNotice(int RoomID, int NoticeType, const QString &Content);
    void OnRecPhoneMes(const TPhoneMesItem &PhoneMesItem);
    void OnPhoneSendMes(const TPhoneMesItem &PhoneMesItem);
    void OnDisConnectUser(const QString &reason);
    void OnCreateRoom(std::unique_ptr<TRoomItem> RoomItem, const QString &ErrorInfo);
    void connectionLost();
    void tmrTryConnectTimer();
    void BtnConnectClick();
    void showTryConnectPanel();
    void SearchUser(const QString &text);
    void closeTab(int index);
    void setStatus(int panel, const QString &text);
    void showNotice(const QString &title, const QString &content);
    void finishClose();

    std::unique_ptr<Ui::TfrmMain> ui;
    MainServices m_services;
    std::unique_ptr<TDataManage> m_history;
    std::unique_ptr<ContactTree> m_contacts;
    std::unique_ptr<HtmlCleaner> m_cleaner;
    UserSettings m_userSettings;
    QPointer<TfrmLogin> m_login;
    RoomListForm *m_roomList = nullptr;
    QList<TalkForm *> FTalkFormList;
    QList<FileShareForm *> FFileShareFormList;
    int FTryConnectTimes = 0;
    bool m_firstLoginDone = false;
    bool m_closing = false;

    QListWidget *ListBoxSearch = nullptr;
    QFrame *PlTryConnectWait = nullptr;
    QLabel *lbTryConnectHint = nullptr;
    QPushButton *BtnConnect = nullptr;
    QTimer *tmrTryConnect = nullptr;
    QList<QLabel *> m_panels;
};
