#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class QTreeWidgetItem; // only referred to; the core never touches widgets

// Music broadcast command; travels as the integer "musicplaytype".
enum TPlayType : std::uint8_t { PT_Play = 0, PT_Pause = 1, PT_Resume = 2, PT_Stop = 3 };

// Kind of an item that the room list hands to a room window.
enum TInfoType : int {
    IT_PubMes = 0,
    IT_AloneMes = 1,
    IT_ZhiLin = 2,
    IT_Notice = 3,
    IT_UserLogin = 4,
    IT_UserLogout = 5,
};

// One user: the signed-in user or a contact.
class TMeInfo
{
public:
    QString UserId;
    QString NickName;
    QString OperName;
    QString UserPwd;
    int UserType = 0;
    bool IBTeach = false;
    QString IBOperID;
    QString Vipsdate;
    QString Vipedate;
    QString Logindate;
    double OnlineTime = 0;
    int Sex = 0;
    QString Deptid;
    QString DeptName;
    QString Belong;
    bool IfOpen = false;
    QString EnumModule;
    QString PhoneNum;
    QString UserList;
    bool IsOnline = false;
    bool NoDisturb = false;
    int PhoneMesCount = 0;
    bool IsGetCms = false;
    bool IsWaitGetCms = false;
    QDateTime HeartbeatDate;
    QString Seconds;
    QTreeWidgetItem *UserNode = nullptr; // not owned
    QString oauth_token;
    QString oauth_token_secret;
    int Jifen = 0;
    int Money = 0;
    QString Role;
};

// One interactive room.
class TRoomItem
{
public:
    int RoomID = 0;
    QString Deptid;
    QString Belong;
    QString BelongName;
    QString RoomName;
    int UserCount = 0;
    QString CreateTime;
    QString CreateUser;
    QString NickName;
    int CreateUserID = 0;
    QString RoomPwd;
    bool NeedPwd = false;
    QString Mark;
    QString AssistantList;
    QString BackList;
    QString Notice;
    QString WorkUser;
    bool IsCreateUserOnline = false;
    std::uint32_t SVBeginTime = 0;
    std::uint32_t SVEndTime = 0;
    int PVisits = 0;
    bool Inbox = false;
    int CType = 0;

    // A course runs now: begin inclusive, end exclusive, both in seconds of the local wall
    // clock counted from 1970-01-01 00:00 (no time-zone correction).
    bool IsHaveCourse() const;
    // The same rule against a given clock, which is read once per bound.
    bool isHaveCourseAt(const std::function<qint64()> &localSeconds) const;

    // Seconds from 1970-01-01 00:00 to the given local date and time, rounded to the nearest
    // second, reading the wall clock as if it were UTC.
    static qint64 localClockSeconds(const QDateTime &localTime);
};

// Common part of every message-like record.
class TBaseInfoItem
{
public:
    virtual ~TBaseInfoItem() = default;

    int RoomID = 0;
    QString Deptid;
    QString FromUser;
    int FromUserType = 0;
    QString FromNickName;
    bool FromUserIBTeach = false;
    QString Content;
    QString FontString;
    QString ToUser;
    int TouserType = 0;
    QString CreateDate;
    bool IsHistory = false;
    QString Kuaixun;
    QString GoodsType;

protected:
    TBaseInfoItem() = default;
    TBaseInfoItem(const TBaseInfoItem &) = default;
    TBaseInfoItem &operator=(const TBaseInfoItem &) = default;
};

// A room or one-to-one chat message.
class TMessageItem : public TBaseInfoItem
{
public:
    QString ImgData; // {"imagelist":[{"filename":"<md5>.<ext>"}, ...]}
    bool IsAlone = false;
};

// A trading instruction.
class TOrderItem : public TBaseInfoItem
{
public:
    QString HideString;
    int Flag = 0;
};

// A system hint shown in a room (user entered, user left, notice).
class THintInfoItem : public TBaseInfoItem
{};

// A phone message (SMS).
class TPhoneMesItem : public TBaseInfoItem
{
public:
    QString ToUserList;
    QString SendDate;
    bool IsOnTime = false;
    bool IsSendOk = false;
    QString PhoneNum;
    int SMSCount = 0;
};

// A music broadcast command.
class TMusicItem : public TBaseInfoItem
{
public:
    TPlayType PlayType = PT_Play;
    QString FileName;
    bool IsLoop = false;
    int Postion = 0;
};

// An image attached to a message being composed.
class TImageItem
{
public:
    QString Md5; // lower-case hex digest, also the image's name on the server
    QString ImgFile;
};

// One shared file.
class TFileItem
{
public:
    int ID = 0;
    QString FileName;
    qint64 FileSize = 0;
    QString SaveName;
    QString UserId;
    bool IsOk = false;
    QString Pwd;
    QString Mark;
    QString Date;
    bool IsHavePwd = false;
};
