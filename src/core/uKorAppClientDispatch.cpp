// The receiving half of TKorAppClient: one server message in, one typed event out.
#include "uKorAppClient.h"

#include "JsonReader.h"
#include "uProtocolData.h"

namespace {

// Members of the sign-in reply that must never reach a log.
const std::initializer_list<std::string_view> LoginSecrets = {
    "ftppwd",      "systemappsecret",    "systemoauth_token", "systemoauth_token_secret",
    "oauth_token", "oauth_token_secret", "userpwd",
};

// The received text for the diagnostic log, with the sign-in reply's credentials masked.
QString loggable(const QString &text, bool decoded, int protocol, const QString &body, int version)
{
    // Only the sign-in reply carries credentials. Its body, itself a JSON text, is parsed a second
    // time and rebuilt with every member named in LoginSecrets masked. It is then put back into
    // the envelope shape, so the log line reads like the wire text without the secrets.
    if (decoded && protocol == P_Login) {
        JsonDocument doc;
        // A body that fails to parse is replaced whole rather than logged raw, because it might
        // still contain the secrets.
        const QString masked = doc.parse(body) ? doc.root().toJsonMasking(LoginSecrets)
                                               : QStringLiteral("<unreadable body>");
        return QStringLiteral("{\"protocol\":%1,\"data\":%2,\"version\":%3}")
            .arg(protocol)
            .arg(masked)
            .arg(version);
    }
    if (!decoded) {
        // Cannot tell what an unreadable text is: keep it out of the log if it might be one
        // carrying credentials.
        for (const std::string_view key : LoginSecrets) {
            // This is a plain substring test on the undecoded text. Any occurrence of a secret's
            // name, for example "userpwd" inside a chat line, hides the whole text and logs only
            // its length.
            if (text.contains(QLatin1String(key.data(), qsizetype(key.size()))))
                return QStringLiteral("<unreadable text of %1 characters>").arg(text.size());
        }
    }
    // Decoded messages other than the sign-in reply, and undecoded texts that contain none of the
    // names, are logged unchanged.
    return text;
}

// Builds a new room chat item from a message body for P_RoomMessage. The history flag is read from
// the key "Ishistory", with its capital I, unlike the other lower-case keys.
std::unique_ptr<TMessageItem> roomMessage(const JsonValue &b)
{
    auto m = std::make_unique<TMessageItem>();
    m->RoomID = b.intOf("roomid");
    m->Deptid = b.stringOf("deptid");
    m->FromUser = b.stringOf("fromuser");
    m->ToUser = b.stringOf("touser");
    m->FromUserType = b.intOf("fromusertype");
    m->FromUserIBTeach = b.boolOf("fromuseribteach");
    m->FromNickName = b.stringOf("fromnickname");
    m->CreateDate = b.stringOf("createdate");
    m->Content = b.stringOf("content");
    m->FontString = b.stringOf("font");
    m->ImgData = b.stringOf("imgdata");
    m->IsAlone = b.boolOf("isalone");
    m->IsHistory = b.boolOf("Ishistory");
    return m;
}

// Shared by P_PlayMusic and P_MusicPosition. The sender is read from "userid" and "usertype" here,
// not from the from-prefixed keys the chat messages use.
TMusicItem musicItem(const JsonValue &b)
{
    TMusicItem m;
    m.RoomID = b.intOf("roomid");
    m.Deptid = b.stringOf("deptid");
    m.FromUserType = b.intOf("usertype");
    m.FromUser = b.stringOf("userid");
    m.FromNickName = b.stringOf("fromnickname");
    m.FileName = b.stringOf("musicfilename");
    m.PlayType = static_cast<TPlayType>(b.intOf("musicplaytype"));
    m.IsLoop = b.boolOf("isloop");
    return m;
}

} // namespace

// Handles each received envelope text. It decodes the envelope, writes the log line, refreshes the
// heartbeat date and hands the body to dispatch, in that order.
void TKorAppClient::DoReceiveData(const QString &Data)
{
    int protocol = 0, version = 0;
    QString body;
    const bool decoded = DecodeProtocolData(Data, protocol, body, version);
    // The debug check comes first, so the second parse that loggable does for a sign-in reply only
    // happens when debug output is enabled.
    if (lcProtocol().isDebugEnabled())
        qCDebug(lcProtocol).noquote()
            << QStringLiteral("收到数据：") + loggable(Data, decoded, protocol, body, version);

    // Once IsTimeOut is set, the heartbeat date is no longer refreshed and nothing is dispatched.
    // The debug line above is still written.
    if (IsTimeOut)
        return;
    // This runs before the decode check, so even a text that cannot be decoded keeps the
    // connection counted as alive.
    MeInfo.HeartbeatDate = now(); // any text counts as a sign of life
    if (!decoded)
        return;
    dispatch(protocol, body);
}

// Turns one decoded body into the matching event. Most cases leave at once when their handler is
// unassigned, so the body is never parsed. A few cases update client state whatever the handlers
// are: the heartbeat date, the SMS quota, the friend list, contact flags and the local
// PhoneMesCount.
void TKorAppClient::dispatch(int protocol, const QString &bodyText)
{
    // Parsed on first use: most messages whose event is unassigned are not parsed at all.
    JsonDocument doc;
    bool parsed = false;
    // The first call parses the body and sets the flag. Every later call in the same dispatch
    // returns the same root without parsing again. A failed parse is not checked here.
    const auto body = [&]() -> JsonValue {
        if (!parsed) {
            doc.parse(bodyText);
            parsed = true;
        }
        return doc.root();
    };

    switch (protocol) {
    // A heartbeat only refreshes the time, which DoReceiveData has already set.
    case P_Heartbeat:
        MeInfo.HeartbeatDate = now();
        break;
    case P_Connect: {
        const bool ok = body().boolOf("ok");
        // When the server refuses the connect, the transport is closed before the handler is told
        // false.
        if (!ok)
            m_transport.DisConnect();
        if (OnConnect)
            OnConnect(ok);
        break;
    }
    case P_CreateRoom:
        if (!OnCreateRoom)
            break;
        // On success the handler takes ownership of a new room. UserCount starts at 0 and is not
        // read from the body. On failure the handler gets nullptr and the server's "errorinfo"
        // text.
        if (body().boolOf("ok")) {
            const JsonValue b = body();
            auto room = std::make_unique<TRoomItem>();
            room->RoomID = b.intOf("roomid");
            room->Belong = b.stringOf("belong");
            room->BelongName = b.stringOf("belongname");
            room->CType = b.intOf("ctype");
            room->RoomName = b.stringOf("roomname");
            room->UserCount = 0;
            room->CreateTime = b.stringOf("createtime");
            room->CreateUser = b.stringOf("userid");
            room->NickName = b.stringOf("nickname");
            room->NeedPwd = b.boolOf("needpwd");
            room->Mark = b.stringOf("roommark");
            room->Notice = b.stringOf("roomnotice");
            room->Deptid = b.stringOf("roomdeptid");
            room->WorkUser = b.stringOf("workuser");
            OnCreateRoom(std::move(room), QString());
        } else {
            OnCreateRoom(nullptr, body().stringOf("errorinfo"));
        }
        break;
    case P_DeleteRoom:
        if (OnDeleteRoom)
            OnDeleteRoom(body().stringOf("userid"), body().boolOf("ok"), body().intOf("roomid"));
        break;
    case P_EnterRoom: {
        if (!OnEnterRoom)
            break;
        // On failure the handler gets nullptr, a room with only RoomID set, and the "info" text.
        // On success it also gets ownership of the entering user.
        const JsonValue b = body();
        TRoomItem room;
        room.RoomID = b.intOf("roomid");
        if (b.boolOf("ok")) {
            auto user = std::make_unique<TMeInfo>();
            user->UserId = b.stringOf("userid");
            user->NickName = b.stringOf("username");
            user->UserType = b.intOf("usertype");
            user->Sex = b.intOf("sex");
            room.Deptid = b.stringOf("roomdeptid");
            room.Belong = b.stringOf("belong");
            room.CreateUser = b.stringOf("createuser");
            room.AssistantList = b.stringOf("assistantlist");
            room.BackList = b.stringOf("backlist");
            room.Notice = b.stringOf("notice");
            room.IsCreateUserOnline = b.boolOf("isonline");
            room.UserCount = b.intOf("usercount");
            room.PVisits = b.intOf("pvisits");
            OnEnterRoom(std::move(user), room, true, b.stringOf("info"));
        } else {
            OnEnterRoom(nullptr, room, false, b.stringOf("info"));
        }
        break;
    }
    case P_RoomMessage:
        // The unique_ptr returned by roomMessage is a temporary, so the item it holds lives only
        // until the handler call returns.
        if (OnRecMes)
            OnRecMes(*roomMessage(body()));
        break;
    case P_RoomCommand: {
        if (!OnRecCmd)
            break;
        const JsonValue b = body();
        TOrderItem order;
        order.RoomID = b.intOf("roomid");
        order.Deptid = b.stringOf("deptid");
        order.FromUser = b.stringOf("fromuser");
        order.CreateDate = b.stringOf("createdate");
        order.Content = b.stringOf("content");
        order.FontString = b.stringOf("font");
        order.HideString = b.stringOf("hidestr");
        order.IsHistory = b.boolOf("Ishistory");
        order.Flag = b.intOf("flag");
        OnRecCmd(order);
        break;
    }
    case P_RoomNotice:
        if (OnRecNotice)
            OnRecNotice(body().intOf("roomid"), body().intOf("noticetype"),
                        body().stringOf("content"));
        break;
    case P_RoomList:
        if (!OnAddRoomItem)
            break;
        // The rooms are handed over one at a time, in array order, and the handler owns each one.
        // An empty list raises no event.
        for (const JsonValue &r : body().arrayOf("roomlist")) {
            auto room = std::make_unique<TRoomItem>();
            room->RoomID = r.intOf("roomid");
            room->CType = r.intOf("ctype");
            room->RoomName = r.stringOf("roomname");
            room->UserCount = r.intOf("usercount");
            room->CreateTime = r.stringOf("createtime");
            room->CreateUser = r.stringOf("createuser");
            room->NickName = r.stringOf("nickname");
            room->NeedPwd = r.boolOf("needpwd");
            room->RoomPwd = r.stringOf("roompwd");
            room->Mark = r.stringOf("roommark");
            room->Deptid = r.stringOf("roomdeptid");
            room->Belong = r.stringOf("belong");
            room->BelongName = r.stringOf("belongname");
            room->BackList = r.stringOf("backlist");
            room->AssistantList = r.stringOf("assistantlist");
            room->IsCreateUserOnline = r.boolOf("isonline");
            // The 64-bit values are cut down to 32 bits by the cast.
            room->SVBeginTime = static_cast<std::uint32_t>(r.int64Of("svbegintime"));
            room->SVEndTime = static_cast<std::uint32_t>(r.int64Of("svendtime"));
            room->PVisits = r.intOf("pvisits");
            OnAddRoomItem(std::move(room));
            // The handler is checked again after each call. If a handler has cleared itself, the
            // loop stops instead of calling an empty std::function, which would throw
            // std::bad_function_call.
            if (!OnAddRoomItem) // a handler may unassign itself
                break;
        }
        break;
    case P_SetAssistant:
        if (OnSetAssistant)
            OnSetAssistant(body().intOf("roomid"), body().stringOf("userid"),
                           body().stringOf("deptid"));
        break;
    case P_RoomUserList:
        if (!OnAddRoomUserItem)
            break;
        // When the listing fails, the handler gets an empty string instead of the body's "data".
        if (body().boolOf("ok"))
            OnAddRoomUserItem(body().intOf("roomid"), true, body().stringOf("data"));
        else
            OnAddRoomUserItem(body().intOf("roomid"), false, QString());
        break;
    case P_ExitRoom:
        if (OnExitRoom)
            OnExitRoom(body().intOf("roomid"), body().intOf("usertype"), body().intOf("usercount"),
                       body().stringOf("userid"), body().stringOf("nickname"));
        break;
    case P_EditRoom:
        if (!OnEditRoom)
            break;
        // Unlike P_CreateRoom, the edited room lives on the stack. The handler gets its address,
        // which is valid only during the call.
        if (body().boolOf("ok")) {
            const JsonValue b = body();
            TRoomItem room;
            room.RoomID = b.intOf("roomid");
            room.Belong = b.stringOf("belong");
            room.BelongName = b.stringOf("belongname");
            room.CType = b.intOf("ctype");
            room.RoomName = b.stringOf("roomname");
            room.NeedPwd = b.boolOf("needpwd");
            room.RoomPwd = b.stringOf("roompwd");
            room.Mark = b.stringOf("roommark");
            OnEditRoom(&room, QString());
        } else {
            OnEditRoom(nullptr, body().stringOf("errorinfo"));
        }
        break;
    case P_KickUser:
        if (OnKickUser)
            OnKickUser(body().intOf("roomid"), body().stringOf("userid"),
                       body().stringOf("deptid"));
        break;
    case P_ChangeBackList:
        if (OnChageBackList)
            OnChageBackList(body().intOf("roomid"), body().stringOf("backlist"),
                            body().stringOf("deptid"));
        break;
    case P_ChangeAssistant:
        if (OnChageAssistant)
            OnChageAssistant(body().intOf("roomid"), body().stringOf("assistant"),
                             body().stringOf("deptid"));
        break;
    case P_ImageUploadEnd:
        if (OnImageUploadEnd)
            OnImageUploadEnd(body().intOf("roomid"), body().stringOf("md5filename"));
        break;
    case P_Login:
        // The raw text is passed because handleLoginReply parses its own document. body() may
        // never have run here.
        handleLoginReply(bodyText);
        break;
    case P_IMMessage: {
        if (!OnRecImSendMes)
            break;
        const JsonValue b = body();
        TMessageItem m;
        m.FromUser = b.stringOf("fromuser");
        m.ToUser = b.stringOf("touser");
        m.FromUserType = b.intOf("fromusertype");
        m.FromNickName = b.stringOf("fromnickname");
        m.CreateDate = b.stringOf("createdate");
        m.Content = b.stringOf("content");
        m.FontString = b.stringOf("font");
        m.ImgData = b.stringOf("imgdata");
        OnRecImSendMes(m);
        break;
    }
    case P_PhoneMessage: {
        // The quota is the server's figure whether or not anyone listens.
        MeInfo.PhoneMesCount = body().intOf("smscount");
        if (!OnRecPhoneMes)
            break;
        TPhoneMesItem p;
        p.IsSendOk = body().boolOf("ok");
        p.SMSCount = body().intOf("smscount");
        OnRecPhoneMes(p);
        break;
    }
    case P_FriendList:
        // The friend list is kept in MeInfo whether or not a handler is assigned.
        MeInfo.UserList = body().stringOf("friendlist");
        if (OnImFriendList)
            OnImFriendList(MeInfo.UserList);
        break;
    case P_IMImageUploadEnd:
        if (OnIMImageUploadEnd)
            OnIMImageUploadEnd(body().stringOf("fromuserid"), body().stringOf("touserid"),
                               body().stringOf("md5filename"));
        break;
    case P_UserState:
        if (OnUserState)
            OnUserState(body().intOf("usertype"), body().intOf("usercountonline"),
                        body().stringOf("userid"), body().stringOf("username"),
                        body().boolOf("isonline"));
        break;
    case P_PhoneReceived: {
        if (!OnPhoneSendMes)
            break;
        TPhoneMesItem p;
        p.FromUser = body().stringOf("fromuser");
        p.FromNickName = body().stringOf("fromnickname");
        p.Content = body().stringOf("content");
        p.PhoneNum = body().stringOf("phonenum");
        OnPhoneSendMes(p);
        break;
    }
    case P_DisConnectUser:
        if (OnDisConnectUser)
            OnDisConnectUser(body().stringOf("reason"));
        break;
    case P_NoDisturb:
        // This changes only a contact that FindFriendInfoByID already knows. An unknown userid is
        // ignored.
        if (TMeInfo *contact = FindFriendInfoByID(body().stringOf("userid")))
            contact->NoDisturb = body().boolOf("allowdisturb");
        break;
    case P_AddFileShare:
        if (OnAddFileShare)
            OnAddFileShare(body().boolOf("ok"), body().intOf("fileid"));
        break;
    case P_EditFileShare:
        if (OnEditFileShare)
            OnEditFileShare(body().boolOf("ok"), body().stringOf("fileinfo"));
        break;
    case P_DelFileShare:
        if (OnDelFileShare)
            OnDelFileShare(body().boolOf("ok"), body().intOf("fileid"));
        break;
    case P_FileUpEnd:
        if (OnFileUpEnd)
            OnFileUpEnd(body().intOf("fileid"));
        break;
    case P_ShareFileList:
        if (OnGetFileList)
            OnGetFileList(body().boolOf("ok"), body().stringOf("filelist"));
        break;
    case P_CmdCms:
        // This case has no handler of its own. On success it updates the named expert's
        // subscription flags in the contact list. On failure it shows a fixed notice through
        // OnErrorMessage or, when that is unassigned, writes it to the log.
        if (body().boolOf("ok")) {
            if (TMeInfo *expert = FindFriendInfoByID(body().stringOf("expertid"))) {
                expert->IsWaitGetCms = false;
                expert->IsGetCms = body().boolOf("isgetcms");
            }
        } else {
            const QString caption = QStringLiteral("提示");
            const QString text = QStringLiteral("订阅短信失败咯，请联系管理员！");
            if (OnErrorMessage)
                OnErrorMessage(caption, text);
            else
                qCWarning(lcProtocol).noquote() << "[TKorAppClient.DoReceiveData]" << text;
        }
        break;
    case P_DecreaseCmsCount:
        // The local count drops by one only while a handler is assigned. It drops before the call,
        // so the handler sees the new value.
        if (OnDecreaseCmsCount) {
            --MeInfo.PhoneMesCount;
            OnDecreaseCmsCount();
        }
        break;
    case P_AddImUser: {
        if (!OnAddUserToImUserList)
            break;
        const JsonValue b = body();
        auto user = std::make_unique<TMeInfo>();
        user->UserId = b.stringOf("userid");
        user->Deptid = b.stringOf("deptid");
        user->NickName = b.stringOf("nickname");
        user->Sex = b.intOf("sex");
        user->UserType = b.intOf("usertype");
        user->PhoneNum = b.stringOf("phonenum");
        user->IsOnline = b.boolOf("isonline");
        // The reference is taken before the move, because user is empty after AddFriendInfo. The
        // handler gets the same object that was handed to AddFriendInfo.
        TMeInfo &kept = *user;
        AddFriendInfo(std::move(user));
        OnAddUserToImUserList(kept);
        break;
    }
    case P_PlayMusic:
        if (OnMusicPlay)
            OnMusicPlay(musicItem(body()));
        break;
    case P_MusicPosition:
        if (OnMusicPositon) {
            // These are the same fields as P_PlayMusic, plus the position read from the key
            // "postion".
            TMusicItem m = musicItem(body());
            m.Postion = body().intOf("postion");
            OnMusicPositon(m);
        }
        break;
    case P_GetBox:
        if (OnGetBox)
            OnGetBox(body().intOf("roomid"), body().boolOf("ok"), body().stringOf("edate"));
        break;
    case P_GetSeconds:
        if (OnGetSeconds)
            OnGetSeconds(body().stringOf("sec"));
        break;
    default:
        break; // 10004, 10036 and unknown numbers
    }
}

// Applies the sign-in reply. The heartbeat date and timer restart whatever the outcome. The
// profile and server settings are copied only when errorid is 0, and OnLogin receives the errorid
// in every case.
void TKorAppClient::handleLoginReply(const QString &bodyText)
{
    // The date is refreshed before the timer starts, so the first tick measures from this reply.
    MeInfo.HeartbeatDate = now();
    m_heartbeat.start();

    JsonDocument doc;
    doc.parse(bodyText);
    const JsonValue b = doc.root();
    // An errorid of 0 means the sign-in succeeded. Any other value leaves MeInfo and the server
    // settings as they were.
    if (b.intOf("errorid") == 0) {
        TMeInfo &me = MeInfo;
        me.Deptid = b.stringOf("deptid");
        me.Belong = b.stringOf("belong");
        me.IfOpen = b.boolOf("ifopen");
        me.UserType = b.intOf("usertype");
        me.IBTeach = b.boolOf("fromuseribteach");
        me.IBOperID = b.stringOf("iboperid");
        me.Vipsdate = b.stringOf("vipsdate");
        me.Vipedate = b.stringOf("vipedate");
        me.Logindate = b.stringOf("logindate");
        me.OnlineTime = b.doubleOf("OnlineTime");
        me.Sex = b.intOf("sex");
        me.NickName = b.stringOf("nickname");
        me.OperName = b.stringOf("opername");
        me.DeptName = b.stringOf("deptname");
        me.EnumModule = b.stringOf("enummodule");
        me.PhoneNum = b.stringOf("phonenum");
        me.UserList = b.stringOf("userlist");
        me.PhoneMesCount = b.intOf("phonemescount");
        me.oauth_token = b.stringOf("oauth_token");
        me.oauth_token_secret = b.stringOf("oauth_token_secret");
        me.Jifen = b.intOf("jifen");
        me.Money = b.intOf("money");
        me.Role = b.stringOf("role");

        systemappkey = b.stringOf("systemappkey");
        systemappsecret = b.stringOf("systemappsecret");
        systemoauth_token = b.stringOf("systemoauth_token");
        systemoauth_token_secret = b.stringOf("systemoauth_token_secret");
        systemnotice = b.stringOf("systemnotice");
        deptnotice = b.stringOf("deptnotice");
        notice = b.stringOf("fnotice");
        StockUrl = b.stringOf("stockurl");
        FuturesUrl = b.stringOf("futuresurl");
        GlobalUrl = b.stringOf("globalurl");
        WaihuiUrl = b.stringOf("waihuiurl");
        SysTime = b.stringOf("systime");
        FtpHost = b.stringOf("ftphost");
        FtpPort = b.intOf("ftpport");
        FtpUser = b.stringOf("ftpuser");
        FtpPwd = b.stringOf("ftppwd");
        FtpRootDir = b.stringOf("ftprootdir");
        ImageWebRoot = b.stringOf("imagewebroot");
        FileWebRoot = b.stringOf("filewebroot");
        friendlistwebroot = b.stringOf("friendlistwebroot");

        // The friend list is requested only after a successful sign-in, once the fields above,
        // including friendlistwebroot, are set.
        GetFriendList();
    }
    // Raised for success and failure alike. On success it comes after the friend list has been
    // requested.
    if (OnLogin)
        OnLogin(b.intOf("errorid"));
}
