#pragma once

#include "ContactRegistry.h"
#include "DataUnit.h"
#include "ServerSettings.h"
#include "uMusicPlay.h"
#include "uSocketClient.h"

#include <QDateTime>
#include <QLoggingCategory>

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

Q_DECLARE_LOGGING_CATEGORY(lcProtocol)

// The program's one gateway to the chat server: one method per request, each building its
// JSON body and handing the envelope to the transport, and one event per server message.
// Requests never wait for replies. Everything runs on the thread that owns the object.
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

    // Contacts (the registry owns its records).
    void AddFriendInfo(std::unique_ptr<TMeInfo> UserInfo) { m_friends.add(std::move(UserInfo)); }
    void ClearFriendList() { m_friends.clear(); }
    int FriendCount() const { return m_friends.count(); }
    TMeInfo *GetFriendInfo(int Index) const { return m_friends.at(Index); }
    TMeInfo *FindFriendInfoByID(const QString &UserID) const { return m_friends.findById(UserID); }
    TMeInfo *FindFriendInfoByNum(const QString &PhoneNum) const
    {
        return m_friends.findByPhoneNum(PhoneNum);
    }
    int GetOnlieUserCountByType(int AUserType) const
    {
        return m_friends.onlineCountOfType(AUserType);
    }

    // Tells the current music of a room to a listener who came in late.
    void SendMusicPositon(int RoomID, const QString &ToUserID);
    TMusicPlay &MusicPlay() { return *m_musicPlay; }
    void setMusicPlay(std::unique_ptr<TMusicPlay> player);

    // Handles one received envelope text; the transport calls it for every frame.
    void DoReceiveData(const QString &Data);

    // The heartbeat: every 6 s a keep-alive goes out and OnHeartbeat tells whether the server
    // was heard from within the last 60 s. Tests shorten the interval and set the clock.
    bool heartbeatRunning() const { return m_heartbeat.isActive(); }
    void setHeartbeatIntervalMs(int ms) { m_heartbeat.setInterval(ms); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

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

    // Events; each ignored while unassigned. A record passed as std::unique_ptr becomes the
    // handler's; one passed by reference or pointer lives only for the call (a pointer may be
    // null where the message carries no record).
    std::function<void(std::unique_ptr<TRoomItem> RoomItem, const QString &ErrorInfo)> OnCreateRoom;
    std::function<void(std::unique_ptr<TRoomItem> RoomItem)> OnAddRoomItem;
    std::function<void(const QString &UserID, bool IsOk, int RoomID)> OnDeleteRoom;
    std::function<void(std::unique_ptr<TMeInfo> UserInfo, const TRoomItem &RoomItem, bool IsOk,
                       const QString &Info)>
        OnEnterRoom;
    std::function<void(int RoomID, int NoticeType, const QString &Content)> OnRecNotice;
    std::function<void(const TOrderItem &OrderItem)> OnRecCmd;
    std::function<void(const TMessageItem &MessageItem)> OnRecMes;
    std::function<void(bool IsOk)> OnConnect;
    std::function<void(int RoomID, bool IsOk, const QString &UserInfoList)> OnAddRoomUserItem;
    std::function<void(int RoomID, int UserType, int UserCount, const QString &UserID,
                       const QString &NickName)>
        OnExitRoom;
    std::function<void(const TRoomItem *RoomItem, const QString &ErrorInfo)> OnEditRoom;
    std::function<void(int RoomID, const QString &BackList, const QString &DeptId)> OnChageBackList;
    std::function<void(int RoomID, const QString &Assistant, const QString &DeptId)>
        OnChageAssistant;
    std::function<void(int RoomID, const QString &UserID, const QString &DeptId)> OnSetAssistant;
    std::function<void(int RoomID, const QString &UserID, const QString &DeptId)> OnKickUser;
    std::function<void()> OnDisConnect;
    std::function<void(int RoomID, const QString &MD5)> OnImageUploadEnd;
    std::function<void(int errorid)> OnLogin;
    std::function<void(const QString &FriendList)> OnImFriendList;
    std::function<void(const TPhoneMesItem &PhoneMesItem)> OnRecPhoneMes;
    std::function<void(const TMessageItem &MessageItem)> OnRecImSendMes;
    std::function<void(const QString &FromUserID, const QString &ToUserID,
                       const QString &MD5FileName)>
        OnIMImageUploadEnd;
    std::function<void(int UserType, int UserCountOnline, const QString &UserID,
                       const QString &NickName, bool IsOnline)>
        OnUserState;
    std::function<void(const TPhoneMesItem &PhoneMesItem)> OnPhoneSendMes;
    std::function<void(const QString &reason)> OnDisConnectUser;
    std::function<void(bool IsConnect)> OnHeartbeat;
    std::function<void(int ID)> OnFileUpEnd;
    std::function<void(bool IsOk, int ID)> OnAddFileShare;
    std::function<void(int RoomID, bool IsOk, const QString &EDate)> OnGetBox;
    std::function<void(const QString &Seconds)> OnGetSeconds;
    std::function<void(bool IsOk, const QString &FileList)> OnGetFileList;
    std::function<void(bool IsOk, const QString &FileInfo)> OnEditFileShare;
    std::function<void(bool IsOk, int ID)> OnDelFileShare;
    std::function<void()> OnDecreaseCmsCount;
    std::function<void(TMeInfo &UserInfo)> OnAddUserToImUserList; // the registry keeps it
    std::function<void(const TMusicItem &MusicItem)> OnMusicPlay;
    std::function<void(const TMusicItem &MusicItem)> OnMusicPositon;

    // A message for the user (caption, text) that the core cannot show itself; the program
    // connects it to its message-box seam. Unassigned, it goes to the diagnostic log.
    std::function<void(const QString &caption, const QString &text)> OnErrorMessage;

private:
    ServerSettings serverSettings() const;
    void send(int protocol, const QString &body);
    void GetFriendList();
    void SendHeartbeat();
    void DoConnectEvent(bool connected);
    void DoDisConnectEvent();
    void HeartbeatTimerTimer();
    void handleLoginReply(const QString &body);
    void dispatch(int protocol, const QString &body);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    ServerSettingsSource m_serverSettings;
    ContactRegistry m_friends;
    std::unique_ptr<TMusicPlay> m_musicPlay;
    std::function<QDateTime()> m_clock;
    QTimer m_heartbeat;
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
