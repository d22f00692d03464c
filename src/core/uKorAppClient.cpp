/*
 * Sends every chat request as one envelope, made from a JsonWriter body and its protocol number,
 * through send and SendData to the transport. SendData passes envelopes straight to the transport
 * unless a share-list delay is running; it then queues them in m_held so they go out after the
 * delayed one, in arrival order. GetShareFileList starts that single-shot delay, and
 * sendDelayedAndFlush sends the waiting envelope and drains the queue up to the next delayed one.
 * A 6 s heartbeat timer sends a keep-alive and reports liveness from MeInfo.HeartbeatDate. Login
 * resets all pending sends before signing in.
 */
#include "uKorAppClient.h"

#include "JsonWriter.h"
#include "uProtocolData.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdlib>
#include <utility>

// Messages of this category below warning level are off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcProtocol, "bw.protocol", QtWarningMsg)

TKorAppClient::TKorAppClient(ServerSettingsSource serverSettings, QObject *parent)
    : QObject(parent)
    , m_serverSettings(std::move(serverSettings))
    , m_musicPlay(std::make_unique<TMusicPlay>())
{
    // The transport's events are routed to the private handlers here; the receive path feeds every
    // frame to DoReceiveData.
    m_transport.OnConnectEvent = [this](bool connected) { DoConnectEvent(connected); };
    m_transport.OnDisConnectEvent = [this] { DoDisConnectEvent(); };
    m_transport.OnReceiveDataSuccessEvent = [this](const QString &data) { DoReceiveData(data); };
    // The transport's error event stays unassigned: a broken frame only costs that frame.
    m_heartbeat.setInterval(6000);
    // HeartbeatTimerTimer stops this timer itself and restarts it at the end, so each interval
    // counts from when the previous tick's work finished.
    connect(&m_heartbeat, &QTimer::timeout, this, &TKorAppClient::HeartbeatTimerTimer);
    // Single-shot: each delayed request gets one full interval, and sendDelayedAndFlush restarts
    // the timer only when another delayed request is waiting in m_held.
    m_shareListDelay.setSingleShot(true);
    m_shareListDelay.setInterval(1000);
    connect(&m_shareListDelay, &QTimer::timeout, this, &TKorAppClient::sendDelayedAndFlush);
}

TKorAppClient::~TKorAppClient()
{
    // The heartbeat stops and the connect handlers are cleared before the transport is closed. A
    // disconnect event raised during teardown then finds OnDisConnect unassigned and is ignored.
    m_heartbeat.stop();
    OnConnect = nullptr;
    OnDisConnect = nullptr;
    m_transport.DisConnect();
    m_friends.clear();
}

void TKorAppClient::setMusicPlay(std::unique_ptr<TMusicPlay> player)
{
    // A null player is refused, so m_musicPlay stays non-null and both MusicPlay() and
    // SendMusicPositon can dereference it without a check.
    if (player)
        m_musicPlay = std::move(player);
}

void TKorAppClient::HeartbeatTimerTimer()
{
    // The timer stays stopped while the keep-alive is sent and the handler runs; it is restarted
    // below.
    m_heartbeat.stop();
    SendHeartbeat();
    // secsTo is negative for a stamp ahead of the clock, and abs makes that count as silence too.
    // Example: stamp 12:00:00 and clock 12:00:45 give 45, which is alive; clock 12:01:01 gives 61,
    // which is not. An invalid stamp makes secsTo return 0, so validity is checked separately.
    const qint64 silent = std::abs(MeInfo.HeartbeatDate.secsTo(now()));
    const bool alive = silent <= 60 && MeInfo.HeartbeatDate.isValid();
    if (OnHeartbeat)
        OnHeartbeat(alive && m_transport.Connected());
    m_heartbeat.start();
}

ServerSettings TKorAppClient::serverSettings() const
{
    return m_serverSettings ? m_serverSettings() : ServerSettings();
}

void TKorAppClient::SendData(const QString &AData)
{
    // Requests made while a delayed one waits must not overtake it.
    if (m_shareListDelay.isActive())
        m_held.push_back({AData, false});
    else
        m_transport.SendData(AData);
}

void TKorAppClient::sendDelayedAndFlush()
{
    // exchange leaves m_delayed empty, so the same envelope is never sent twice.
    m_transport.SendData(std::exchange(m_delayed, QString()));
    // Held envelopes go out in arrival order until a delayed one turns up. That one becomes
    // m_delayed and restarts the timer, and everything after it stays queued until the next
    // timeout. Example: share list, CreateRoom, share list gives the first list after 1 s with
    // CreateRoom right behind it, then the second list 1 s later.
    while (!m_held.empty()) {
        Held next = std::move(m_held.front());
        m_held.pop_front();
        if (next.delayed) {
            m_delayed = std::move(next.envelope);
            m_shareListDelay.start();
            return;
        }
        m_transport.SendData(next.envelope);
    }
}

void TKorAppClient::send(int protocol, const QString &body)
{
    SendData(EncodeProtocolData(protocol, body));
}

void TKorAppClient::Login()
{
    IsTimeOut = false;
    // Settings are read and applied only when a new connection must be made; a transport that is
    // already connected keeps its host, port and options.
    if (!m_transport.Connected()) {
        const ServerSettings settings = serverSettings();
        m_transport.setOptions(settings.transport);
        m_transport.setHost(settings.host);
        m_transport.setPort(quint16(settings.port));
        m_transport.Connect();
    }
    // Everything pending from before is dropped: transport data, held requests, a waiting
    // share-list envelope and its timer. With the timer stopped, SendData hands the login request
    // straight to the transport instead of queueing it.
    m_transport.ClearAllData();
    m_held.clear();
    m_delayed.clear();
    m_shareListDelay.stop();
    send(P_Login,
         JsonWriter().add(u"userid", MeInfo.UserId).add(u"userpwd", MeInfo.UserPwd).toString());
}

void TKorAppClient::Connect()
{
    send(P_Connect, JsonWriter()
                        .add(u"userid", MeInfo.UserId)
                        .add(u"sex", MeInfo.Sex)
                        .add(u"userpwd", MeInfo.UserPwd)
                        .add(u"usertype", MeInfo.UserType)
                        .add(u"deptid", MeInfo.Deptid)
                        .toString());
}

void TKorAppClient::DisConnect()
{
    m_transport.DisConnect();
}

// Only a failed connect is acted on: the transport is closed and OnConnect(false) is raised. A
// successful connect raises nothing here.
void TKorAppClient::DoConnectEvent(bool connected)
{
    if (connected)
        return;
    m_transport.DisConnect();
    if (OnConnect)
        OnConnect(false);
}

void TKorAppClient::DoDisConnectEvent()
{
    if (OnDisConnect)
        OnDisConnect();
}

void TKorAppClient::GetFriendList()
{
    send(P_FriendList, JsonWriter().add(u"userid", MeInfo.UserId).toString());
}

void TKorAppClient::SendHeartbeat()
{
    // The timestamp comes from the local wall clock, not from the injectable clock that
    // HeartbeatTimerTimer compares against.
    send(P_Heartbeat, JsonWriter()
                          .add(u"deptid", MeInfo.Deptid)
                          .add(u"userid", MeInfo.UserId)
                          .add(u"datetime", QDateTime::currentDateTime().toString(
                                                QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                          .toString());
}

void TKorAppClient::CreateRoom(const QString &vRoomName, const QString &vRoomPwd,
                               const QString &vRoomMark, const QString &vRoomNotice,
                               const QString &vUserID, const QString &vDeptID,
                               const QString &vBelong, const QString &vCType)
{
    // userid is whatever the caller passes, while workuser is always the signed-in user.
    send(P_CreateRoom, JsonWriter()
                           .add(u"roomname", vRoomName)
                           .add(u"roompwd", vRoomPwd)
                           .add(u"userid", vUserID)
                           .add(u"deptid", vDeptID)
                           .add(u"roommark", vRoomMark)
                           .add(u"roomnotice", vRoomNotice)
                           .add(u"belong", vBelong)
                           .add(u"ctype", vCType)
                           .add(u"workuser", MeInfo.UserId)
                           .toString());
}

void TKorAppClient::EditRoom(int vRoomID, const QString &vRoomName, const QString &vRoomPwd,
                             const QString &vRoomMark, const QString &vBelong,
                             const QString &vCType, const QString &vDeptID,
                             const QString &vCreateUser)
{
    send(P_EditRoom, JsonWriter()
                         .add(u"roomid", vRoomID)
                         .add(u"roomname", vRoomName)
                         .add(u"roompwd", vRoomPwd)
                         .add(u"roommark", vRoomMark)
                         .add(u"deptid", vDeptID)
                         .add(u"createuser", vCreateUser)
                         .add(u"belong", vBelong)
                         .add(u"ctype", vCType)
                         .toString());
}

void TKorAppClient::DeleteRoom(int vRoomID, const QString &vCreateUser)
{
    // The caller names the room's creator; the department and acting user always come from MeInfo.
    send(P_DeleteRoom, JsonWriter()
                           .add(u"roomid", vRoomID)
                           .add(u"deptid", MeInfo.Deptid)
                           .add(u"userid", MeInfo.UserId)
                           .add(u"createuser", vCreateUser)
                           .toString());
}

void TKorAppClient::EnterRoom(const QString &vDeptID, int vRoomID, const QString &vRoomCreateUser,
                              const QString &vRoomPwd, const QString &vBelong,
                              const QString &vAssistantList)
{
    // The department is the room's, as given by the caller, not MeInfo.Deptid; all user fields
    // come from MeInfo.
    send(P_EnterRoom, JsonWriter()
                          .add(u"userid", MeInfo.UserId)
                          .add(u"username", MeInfo.NickName)
                          .add(u"userpwd", MeInfo.UserPwd)
                          .add(u"usertype", MeInfo.UserType)
                          .add(u"deptid", vDeptID)
                          .add(u"sex", MeInfo.Sex)
                          .add(u"roomid", vRoomID)
                          .add(u"roompwd", vRoomPwd)
                          .add(u"createuser", vRoomCreateUser)
                          .add(u"belong", vBelong)
                          .add(u"assistantlist", vAssistantList)
                          .toString());
}

void TKorAppClient::ExitRoom(int vRoomID, const QString &vRoomCreateUser, const QString &vDeptID)
{
    send(P_ExitRoom, JsonWriter()
                         .add(u"userid", MeInfo.UserId)
                         .add(u"nickname", MeInfo.NickName)
                         .add(u"usertype", MeInfo.UserType)
                         .add(u"roomid", vRoomID)
                         .add(u"deptid", vDeptID)
                         .add(u"createuser", vRoomCreateUser)
                         .toString());
}

void TKorAppClient::SendMes(const TMessageItem &MessageItem)
{
    // Room, department and recipient fields come from the item; every sender field comes from
    // MeInfo.
    send(P_RoomMessage, JsonWriter()
                            .add(u"deptid", MessageItem.Deptid)
                            .add(u"roomid", MessageItem.RoomID)
                            .add(u"fromusertype", MeInfo.UserType)
                            .add(u"fromuseribteach", MeInfo.IBTeach)
                            .add(u"fromuser", MeInfo.UserId)
                            .add(u"fromnickname", MeInfo.NickName)
                            .add(u"tousertype", MessageItem.TouserType)
                            .add(u"touser", MessageItem.ToUser)
                            .add(u"content", MessageItem.Content)
                            .add(u"font", MessageItem.FontString)
                            .add(u"isalone", MessageItem.IsAlone)
                            .add(u"imgdata", MessageItem.ImgData)
                            .add(u"kuaixun", MessageItem.Kuaixun)
                            .add(u"goodstype", MessageItem.GoodsType)
                            .toString());
}

void TKorAppClient::SendCmd(const TOrderItem &OrderItem)
{
    send(P_RoomCommand, JsonWriter()
                            .add(u"roomid", OrderItem.RoomID)
                            .add(u"deptid", OrderItem.Deptid)
                            .add(u"usertype", 2) // instructions always travel as an expert's
                            .add(u"userid", MeInfo.UserId)
                            .add(u"fromnickname", MeInfo.NickName)
                            .add(u"content", OrderItem.Content)
                            .add(u"font", OrderItem.FontString)
                            .add(u"hidestr", OrderItem.HideString)
                            .add(u"goodstype", OrderItem.GoodsType)
                            .toString());
}

void TKorAppClient::SendNotice(int RoomID, int NoticeType, const QString &Content)
{
    send(P_RoomNotice, JsonWriter()
                           .add(u"deptid", MeInfo.Deptid)
                           .add(u"userid", MeInfo.UserId)
                           .add(u"usertype", MeInfo.UserType)
                           .add(u"roomid", RoomID)
                           .add(u"noticetype", NoticeType)
                           .add(u"content", Content)
                           .toString());
}

void TKorAppClient::KickUser(int RoomID, const QString &UserID, const QString &DeptId)
{
    // The id gets a trailing '|': "u42" goes out as "u42|".
    send(P_KickUser, JsonWriter()
                         .add(u"deptid", DeptId)
                         .add(u"userid", UserID + u'|')
                         .add(u"roomid", RoomID)
                         .toString());
}

void TKorAppClient::SetAssistant(int RoomID, const QString &UserID, const QString &DeptId)
{
    // Same '|' suffix as KickUser: "u42" is sent as "u42|".
    send(P_SetAssistant, JsonWriter()
                             .add(u"deptid", DeptId)
                             .add(u"userid", UserID + u'|')
                             .add(u"roomid", RoomID)
                             .toString());
}

void TKorAppClient::ChageBackList(int RoomID, const QString &BackList, const QString &DeptId)
{
    send(P_ChangeBackList, JsonWriter()
                               .add(u"deptid", DeptId)
                               .add(u"backlist", BackList)
                               .add(u"roomid", RoomID)
                               .toString());
}

void TKorAppClient::ChageAssistant(int RoomID, const QString &AssistantList, const QString &DeptId)
{
    send(P_ChangeAssistant, JsonWriter()
                                .add(u"deptid", DeptId)
                                .add(u"assistant", AssistantList)
                                .add(u"roomid", RoomID)
                                .toString());
}

void TKorAppClient::SendImageUploadEnd(int vRoomID, const QString &vMd5FileName)
{
    send(P_ImageUploadEnd,
         JsonWriter().add(u"roomid", vRoomID).add(u"md5filename", vMd5FileName).toString());
}

void TKorAppClient::SendIMImageUploadEnd(const QString &vUserID, const QString &vMd5FileName)
{
    send(P_IMImageUploadEnd, JsonWriter()
                                 .add(u"fromuserid", MeInfo.UserId)
                                 .add(u"touserid", vUserID)
                                 .add(u"md5filename", vMd5FileName)
                                 .toString());
}

void TKorAppClient::SendIMMessage(const TMessageItem &MessageItem)
{
    // Unlike SendMes, no room, department, alone, quick-news or goods fields are sent.
    send(P_IMMessage, JsonWriter()
                          .add(u"fromusertype", MeInfo.UserType)
                          .add(u"fromuser", MeInfo.UserId)
                          .add(u"fromnickname", MeInfo.NickName)
                          .add(u"tousertype", MessageItem.TouserType)
                          .add(u"touser", MessageItem.ToUser)
                          .add(u"content", MessageItem.Content)
                          .add(u"font", MessageItem.FontString)
                          .add(u"imgdata", MessageItem.ImgData)
                          .toString());
}

void TKorAppClient::SendPhoneMessage(const TPhoneMesItem &PhoneMesItem)
{
    // Every SMS carries its sender's signature.
    const QString signedContent =
        MeInfo.NickName + u'[' + MeInfo.UserId + QStringLiteral("]:") + PhoneMesItem.Content;
    // Example: nickname "nick", id "7" and content "hi" give the content "nick[7]:hi", while
    // fromnickname still carries the bare nickname.
    send(P_PhoneMessage, JsonWriter()
                             .add(u"fromusertype", MeInfo.UserType)
                             .add(u"fromuser", MeInfo.UserId)
                             .add(u"fromnickname", MeInfo.NickName)
                             .add(u"touserlist", PhoneMesItem.ToUserList)
                             .add(u"content", signedContent)
                             .add(u"isontime", PhoneMesItem.IsOnTime)
                             .add(u"senddate", PhoneMesItem.SendDate)
                             .toString());
}

void TKorAppClient::SetNoDisturb(bool IsAllowDisturb)
{
    send(P_NoDisturb, JsonWriter()
                          .add(u"deptid", MeInfo.Deptid)
                          .add(u"userid", MeInfo.UserId)
                          .add(u"allowdisturb", IsAllowDisturb)
                          .toString());
}

void TKorAppClient::DisConnectUser(const QString &UserID, const QString &reason)
{
    send(P_DisConnectUser, JsonWriter().add(u"userid", UserID).add(u"reason", reason).toString());
}

void TKorAppClient::AddFileShare(const TFileItem &FileItem)
{
    // Only the name travels, never the local folders.
    QString name = FileItem.FileName;
    // Backslashes become slashes first, so QFileInfo::fileName() strips Windows-style folders on
    // every platform: "C:\docs\a.txt" gives "a.txt".
    name.replace(u'\\', u'/');
    send(P_AddFileShare, JsonWriter()
                             .add(u"userid", MeInfo.UserId)
                             .add(u"filename", QFileInfo(name).fileName())
                             .add(u"filesize", FileItem.FileSize)
                             .add(u"savename", FileItem.SaveName)
                             .add(u"pwd", FileItem.Pwd)
                             .add(u"mark", FileItem.Mark)
                             .add(u"isok", FileItem.IsOk)
                             .add(u"date", FileItem.Date)
                             .toString());
}

void TKorAppClient::EditFileShare(int ID, const QString &FileName, const QString &Pwd,
                                  const QString &Mark)
{
    // Unlike AddFileShare, the file name goes out exactly as given, with no folder stripping.
    send(P_EditFileShare, JsonWriter()
                              .add(u"userid", MeInfo.UserId)
                              .add(u"fileid", ID)
                              .add(u"filename", FileName)
                              .add(u"pwd", Pwd)
                              .add(u"mark", Mark)
                              .toString());
}

void TKorAppClient::DelFileShare(int ID, const QString &SaveName)
{
    send(P_DelFileShare, JsonWriter()
                             .add(u"userid", MeInfo.UserId)
                             .add(u"savename", SaveName)
                             .add(u"fileid", ID)
                             .toString());
}

void TKorAppClient::FileUpEnd(int ID)
{
    send(P_FileUpEnd, JsonWriter().add(u"userid", MeInfo.UserId).add(u"fileid", ID).toString());
}

void TKorAppClient::GetCmdCms(const QString &expertid, bool IsGetCMs)
{
    send(P_CmdCms, JsonWriter().add(u"expertid", expertid).add(u"isgetcms", IsGetCMs).toString());
}

void TKorAppClient::GetBox(int roomid, const QString &operid)
{
    send(P_GetBox, JsonWriter().add(u"roomid", roomid).add(u"operid", operid).toString());
}

void TKorAppClient::GetSeconds(const QString &operid)
{
    send(P_GetSeconds, JsonWriter().add(u"operid", operid).toString());
}

void TKorAppClient::GetShareFileList(const QString &UserID)
{
    // The envelope is built now, so the user id is fixed at call time even though the request
    // leaves only after the delay.
    const QString envelope =
        EncodeProtocolData(P_ShareFileList, JsonWriter().add(u"userid", UserID).toString());
    // A delay is already running: this request joins the held queue marked delayed, so it gets its
    // own full delay once everything queued before it has gone.
    if (m_shareListDelay.isActive()) {
        m_held.push_back({envelope, true});
        return;
    }
    // Otherwise it becomes the waiting envelope, and every request sent before the timeout is held
    // behind it.
    m_delayed = envelope;
    m_shareListDelay.start();
}

void TKorAppClient::PlayMusic(const TMusicItem &MusicItem)
{
    // PlayType goes out as its integer value.
    send(P_PlayMusic, JsonWriter()
                          .add(u"roomid", MusicItem.RoomID)
                          .add(u"deptid", MusicItem.Deptid)
                          .add(u"usertype", MeInfo.UserType)
                          .add(u"userid", MeInfo.UserId)
                          .add(u"fromnickname", MeInfo.NickName)
                          .add(u"musicfilename", MusicItem.FileName)
                          .add(u"musicplaytype", int(MusicItem.PlayType))
                          .add(u"isloop", MusicItem.IsLoop)
                          .toString());
}

void TKorAppClient::SendMusicPositon(int RoomID, const QString &ToUserID)
{
    // The file, mode, loop flag and position come from the client's own player, not from an item.
    // The player is never null, since the constructor creates one and setMusicPlay refuses null.
    // Folders are stripped as in AddFileShare.
    QString file = m_musicPlay->FileName;
    file.replace(u'\\', u'/');
    send(P_MusicPosition, JsonWriter()
                              .add(u"touser", ToUserID)
                              .add(u"roomid", RoomID)
                              .add(u"deptid", MeInfo.Deptid)
                              .add(u"usertype", MeInfo.UserType)
                              .add(u"userid", MeInfo.UserId)
                              .add(u"fromnickname", MeInfo.NickName)
                              .add(u"musicfilename", QFileInfo(file).fileName())
                              .add(u"musicplaytype", int(m_musicPlay->PlayType))
                              .add(u"isloop", m_musicPlay->IsLoop)
                              .add(u"postion", m_musicPlay->position())
                              .toString());
}

void TKorAppClient::Updateoauth_token(const QString &oauth_token, const QString &oauth_token_secret)
{
    // The tokens are stored in MeInfo before the request is sent, and nothing here waits for the
    // server to accept them.
    MeInfo.oauth_token = oauth_token;
    MeInfo.oauth_token_secret = oauth_token_secret;
    send(P_OauthToken, JsonWriter()
                           .add(u"userid", MeInfo.UserId)
                           .add(u"oauth_token", oauth_token)
                           .add(u"oauth_token_secret", oauth_token_secret)
                           .toString());
}
