#pragma once

#include "DataUnit.h"
#include "ServerSettings.h"
#include "uSocketClient.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Protocol numbers of the chat service.
enum ProtocolNumber : int {
    P_Heartbeat = 10000,
    P_Connect = 10001,
    P_CreateRoom = 10002,
    P_DeleteRoom = 10003,
    P_EnterRoom = 10005,
    P_RoomMessage = 10006,
    P_RoomCommand = 10007,
    P_RoomNotice = 10008,
    P_RoomList = 10009,
    P_SetAssistant = 10010,
    P_RoomUserList = 10011,
    P_ExitRoom = 10012,
    P_EditRoom = 10013,
    P_KickUser = 10014,
    P_ChangeBackList = 10015,
    P_ChangeAssistant = 10016,
    P_ImageUploadEnd = 10017,
    P_Login = 10018,
    P_IMMessage = 10019,
    P_PhoneMessage = 10020,
    P_FriendList = 10021,
    P_IMImageUploadEnd = 10022,
    P_UserState = 10023,
    P_PhoneReceived = 10024,
    P_DisConnectUser = 10025,
    P_NoDisturb = 10026,
    P_AddFileShare = 10027,
    P_EditFileShare = 10028,
    P_DelFileShare = 10029,
    P_FileUpEnd = 10030,
    P_ShareFileList = 10031,
    P_CmdCms = 10032,
    P_DecreaseCmsCount = 10033,
    P_AddImUser = 10034,
    P_PlayMusic = 10035,
    P_OauthToken = 10036,
    P_MusicPosition = 10037,
    P_GetBox = 10038,
    P_GetSeconds = 10039,
};

// The program's one gateway to the chat server: one method per request, each building its
// JSON body and handing the envelope to the transport. Requests never wait for replies.
class TKorAppClient : public QObject
{
    Q_OBJECT

public:
    // Reads the server's address and connection settings; asked at every Login so that a
    // changed option file takes effect at the next sign-in.
    using ServerSettingsSource = std::function<ServerSettings()>;

    explicit TKorAppClient(ServerSettingsSource serverSettings = {}, QObject *parent = nullptr);
    ~TKorAppClient() override;

    TKorClient &transport() { return m_transport; }

    // The option file's values, read anew on every call.
    QString Host() const { return serverSettings().host; }
    int Port() const { return serverSettings().port; }

    void Login();
    void Connect();
    void DisConnect();
    void SendData(const QString &AData);

    void CreateRoom(const QString &vRoomName, const QString &vRoomPwd, const QString &vRoomMark,
                    const QString &vRoomNotice, const QString &vUserID, const QString &vDeptID,
                    const QString &vBelong, const QString &vCType);
    void EditRoom(int vRoomID, const QString &vRoomName, const QString &vRoomPwd,
                  const QString &vRoomMark, const QString &vBelong, const QString &vCType,
                  const QString &vDeptID, const QString &vCreateUser);
    void DeleteRoom(int vRoomID, const QString &vCreateUser);
    void EnterRoom(const QString &vDeptID, int vRoomID, const QString &vRoomCreateUser,
                   const QString &vRoomPwd, const QString &vBelong, const QString &vAssistantList);
    void ExitRoom(int vRoomID, const QString &vRoomCreateUser, const QString &vDeptID);
    void SendMes(const TMessageItem &MessageItem);
    void SendCmd(const TOrderItem &OrderItem);
    void SendNotice(int RoomID, int NoticeType, const QString &Content);
    void KickUser(int RoomID, const QString &UserID, const QString &DeptId);
    void SetAssistant(int RoomID, const QString &UserID, const QString &DeptId);
    void ChageBackList(int RoomID, const QString &BackList, const QString &DeptId);
    void ChageAssistant(int RoomID, const QString &AssistantList, const QString &DeptId);
    void SendImageUploadEnd(int vRoomID, const QString &vMd5FileName);
    void SendIMImageUploadEnd(const QString &vUserID, const QString &vMd5FileName);
    void SendIMMessage(const TMessageItem &MessageItem);
    void SendPhoneMessage(const TPhoneMesItem &PhoneMesItem);
    void SetNoDisturb(bool IsAllowDisturb);
    void DisConnectUser(const QString &UserID, const QString &reason);
    void AddFileShare(const TFileItem &FileItem);
    void EditFileShare(int ID, const QString &FileName, const QString &Pwd, const QString &Mark);
    void DelFileShare(int ID, const QString &SaveName);
    void FileUpEnd(int ID);
    void GetCmdCms(const QString &expertid, bool IsGetCMs);
    void GetBox(int roomid, const QString &operid);
    void GetSeconds(const QString &operid);
    // Goes out a second later (the server needs the pause after an upload); requests made
    // meanwhile follow it, in order.
    void GetShareFileList(const QString &UserID);
    void PlayMusic(const TMusicItem &MusicItem);
    void Updateoauth_token(const QString &oauth_token, const QString &oauth_token_secret);

    // The delay of GetShareFileList; tests shorten it.
    void setShareListDelayMs(int ms) { m_shareListDelay.setInterval(ms); }

    // Settings handed out by the server at login; empty until then, never written to disk.
    QString FtpPwd;
    int FtpPort = 0;
    QString notice;
    QString StockUrl;
    QString FuturesUrl;
    QString GlobalUrl;
    QString WaihuiUrl;
    QString SysTime;
    QString FtpHost;
    QString FtpUser;
    QString FtpRootDir;
    QString ImageWebRoot;
    QString deptnotice;
    QString systemnotice;
    QString FileWebRoot;
    QString friendlistwebroot;
    QString systemappkey;
    QString systemappsecret;
    QString systemoauth_token;
    QString systemoauth_token_secret;

    // While true every received message is ignored; Login clears it.
    bool IsTimeOut = false;

    TMeInfo MeInfo; // the signed-in user

    // Events; each ignored while unassigned.
    std::function<void(bool IsOk)> OnConnect;
    std::function<void()> OnDisConnect;

private:
    ServerSettings serverSettings() const;
    void send(int protocol, const QString &body);
    void GetFriendList();
    void SendHeartbeat();
    void DoConnectEvent(bool connected);
    void DoDisConnectEvent();

    ServerSettingsSource m_serverSettings;
    TKorClient m_transport;
    QTimer m_shareListDelay;
    void sendDelayedAndFlush();

    // Requests held back while a delayed one waits, so that order is kept.
    struct Held
    {
        QString envelope;
        bool delayed = false; // itself to go out only after the delay
    };
    std::deque<Held> m_held;
    QString m_delayed; // the envelope the running delay is for
};
