/*
 * Converts the client's record types into QJsonObject values for printing, one lower-case key per
 * field. The message, order, phone-message and music records share a base whose fields addBase
 * writes first; each toJson then adds the fields of its own type. TMeInfo's UserPwd is not among
 * the keys written.
 */
#include "EventJson.h"

namespace {

// Takes any record derived from TBaseInfoItem. A key inserted afterwards with the same name would
// replace the base value.
void addBase(QJsonObject &o, const TBaseInfoItem &b)
{
    o.insert(u"roomid", b.RoomID);
    o.insert(u"deptid", b.Deptid);
    o.insert(u"fromuser", b.FromUser);
    o.insert(u"fromusertype", b.FromUserType);
    o.insert(u"fromnickname", b.FromNickName);
    o.insert(u"fromuseribteach", b.FromUserIBTeach);
    o.insert(u"content", b.Content);
    o.insert(u"fontstring", b.FontString);
    o.insert(u"touser", b.ToUser);
    o.insert(u"tousertype", b.TouserType);
    o.insert(u"createdate", b.CreateDate);
    o.insert(u"ishistory", b.IsHistory);
    o.insert(u"kuaixun", b.Kuaixun);
    o.insert(u"goodstype", b.GoodsType);
}

} // namespace

QJsonObject toJson(const TMeInfo &u)
{
    return QJsonObject{
        {QStringLiteral("userid"), u.UserId},
        {QStringLiteral("nickname"), u.NickName},
        {QStringLiteral("opername"), u.OperName},
        {QStringLiteral("usertype"), u.UserType},
        {QStringLiteral("ibteach"), u.IBTeach},
        {QStringLiteral("iboperid"), u.IBOperID},
        {QStringLiteral("vipsdate"), u.Vipsdate},
        {QStringLiteral("vipedate"), u.Vipedate},
        {QStringLiteral("logindate"), u.Logindate},
        {QStringLiteral("onlinetime"), u.OnlineTime},
        {QStringLiteral("sex"), u.Sex},
        {QStringLiteral("deptid"), u.Deptid},
        {QStringLiteral("deptname"), u.DeptName},
        {QStringLiteral("belong"), u.Belong},
        {QStringLiteral("ifopen"), u.IfOpen},
        {QStringLiteral("enummodule"), u.EnumModule},
        {QStringLiteral("phonenum"), u.PhoneNum},
        {QStringLiteral("isonline"), u.IsOnline},
        {QStringLiteral("nodisturb"), u.NoDisturb},
        {QStringLiteral("phonemescount"), u.PhoneMesCount},
        {QStringLiteral("isgetcms"), u.IsGetCms},
        {QStringLiteral("iswaitgetcms"), u.IsWaitGetCms},
        {QStringLiteral("jifen"), u.Jifen},
        {QStringLiteral("money"), u.Money},
        {QStringLiteral("role"), u.Role},
    };
}

// ishavecourse comes from calling IsHaveCourse, not from a stored field, and the two time fields
// are written as 64-bit integers.
QJsonObject toJson(const TRoomItem &r)
{
    return QJsonObject{
        {QStringLiteral("roomid"), r.RoomID},
        {QStringLiteral("deptid"), r.Deptid},
        {QStringLiteral("belong"), r.Belong},
        {QStringLiteral("belongname"), r.BelongName},
        {QStringLiteral("roomname"), r.RoomName},
        {QStringLiteral("usercount"), r.UserCount},
        {QStringLiteral("createtime"), r.CreateTime},
        {QStringLiteral("createuser"), r.CreateUser},
        {QStringLiteral("nickname"), r.NickName},
        {QStringLiteral("needpwd"), r.NeedPwd},
        {QStringLiteral("mark"), r.Mark},
        {QStringLiteral("assistantlist"), r.AssistantList},
        {QStringLiteral("backlist"), r.BackList},
        {QStringLiteral("notice"), r.Notice},
        {QStringLiteral("workuser"), r.WorkUser},
        {QStringLiteral("iscreateuseronline"), r.IsCreateUserOnline},
        {QStringLiteral("svbegintime"), qint64(r.SVBeginTime)},
        {QStringLiteral("svendtime"), qint64(r.SVEndTime)},
        {QStringLiteral("pvisits"), r.PVisits},
        {QStringLiteral("ctype"), r.CType},
        {QStringLiteral("ishavecourse"), r.IsHaveCourse()},
    };
}

// A message is its base fields plus the image data and the alone flag.
QJsonObject toJson(const TMessageItem &m)
{
    QJsonObject o;
    addBase(o, m);
    o.insert(u"imgdata", m.ImgData);
    o.insert(u"isalone", m.IsAlone);
    return o;
}

QJsonObject toJson(const TOrderItem &order)
{
    QJsonObject o;
    addBase(o, order);
    o.insert(u"hidestring", order.HideString);
    o.insert(u"flag", order.Flag);
    return o;
}

QJsonObject toJson(const TPhoneMesItem &p)
{
    QJsonObject o;
    addBase(o, p);
    o.insert(u"touserlist", p.ToUserList);
    o.insert(u"senddate", p.SendDate);
    o.insert(u"isontime", p.IsOnTime);
    o.insert(u"issendok", p.IsSendOk);
    o.insert(u"phonenum", p.PhoneNum);
    o.insert(u"smscount", p.SMSCount);
    return o;
}

QJsonObject toJson(const TMusicItem &m)
{
    QJsonObject o;
    addBase(o, m);
    // PlayType is written as its integer value, not as a name.
    o.insert(u"playtype", int(m.PlayType));
    o.insert(u"filename", m.FileName);
    o.insert(u"isloop", m.IsLoop);
    o.insert(u"postion", m.Postion);
    return o;
}
