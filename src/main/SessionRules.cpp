/*
 * Functions without state that turn the signed-in user's record and server texts into several
 * results: session values, status and toast texts, reminder decisions, contact groups and the
 * fields of a trading instruction. The caller passes in the session values and keeps whatever is
 * written back.
 */
#include "SessionRules.h"

#include "DataUnit.h"
#include "SessionValues.h"
#include "uProtocolConstant.h"

void UpdateSessionValues(SessionValues &session, const TMeInfo &me)
{
    // The partner name is empty or already ends in a blank, so it joins the brand directly. The
    // IBTeach flag picks the brand text with the platinum marker.
    session.gTitlePrefix =
        session.gPartner + (me.IBTeach ? QStringLiteral("BrightwayTrade【白金版】 ")
                                       : QStringLiteral("BrightwayTrade "));
    session.gUserID = me.UserId;
    session.gOperName = me.OperName;
    session.gUserType = me.UserType;
    // A super administrator belongs to no department, so both department values are cleared for
    // that type only.
    const bool admin = me.UserType == UT_SuperAdmin;
    session.gDeptID = admin ? QString() : me.Deptid;
    session.gDeptName = admin ? QString() : me.DeptName;
    if (admin)
        session.gIsAdmin = true; // never reset within a run
    session.gEnumModule = me.EnumModule;
}

QStringList StatusPanelTexts(const SessionValues &session, const TMeInfo &me)
{
    const QString typeName = GetUserTypeName(me.UserType);
    // Five texts, one per panel. IBTeach adds the VIP marker before the type name, and online time
    // shows one decimal, so 3 hours reads "3.0".
    return {QStringLiteral("当前状态：连接"), QStringLiteral("账号：") + session.gUserID,
            QStringLiteral("昵称：") + session.gOperName,
            me.IBTeach ? QStringLiteral("身份：【VIP】") + typeName
                       : QStringLiteral("身份：") + typeName,
            QStringLiteral("等级：") + me.Role + QStringLiteral("，积分：") +
                QString::number(me.Jifen) + QStringLiteral("，明途币：") +
                QString::number(me.Money) + QStringLiteral(",活跃时长：") +
                QString::number(me.OnlineTime, 'f', 1) + QStringLiteral("小时")};
}

QString GreetingForHour(int hour)
{
    // Ranges are inclusive. Hour 0, hours 19 to 23 and any value outside 0 to 23 fall through to
    // the evening greeting; for example, 14 gives "中午好".
    if (hour >= 1 && hour <= 6)
        return QStringLiteral("午夜好");
    if (hour >= 7 && hour <= 11)
        return QStringLiteral("早上好");
    if (hour >= 12 && hour <= 14)
        return QStringLiteral("中午好");
    if (hour >= 15 && hour <= 18)
        return QStringLiteral("下午好");
    return QStringLiteral("晚上好");
}

int ServerHour(const QString &sysTime, const QDateTime &localNow)
{
    const QString text = sysTime.trimmed();
    // Formats are tried in order and the first valid result wins. Text matching none, including
    // empty text, falls back to the local clock's hour.
    for (const QString &format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd H:mm:ss"),
          QStringLiteral("yyyy/M/d H:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime t = QDateTime::fromString(text, format);
        if (t.isValid())
            return t.time().hour();
    }
    return localNow.time().hour();
}

QString WelcomeHtml(const TMeInfo &me)
{
    // Text fields from the server are HTML-escaped; numbers need no escaping. The "jifen=1" link
    // is what HintNotices looks for to open the points pane.
    return QStringLiteral("<ul style=\"line-height:22px;margin:5 5 0 0;font-size:12px;"
                          "list-style-type:none;margin-left:10px;\">") +
           QStringLiteral("<li>账号：") + me.UserId.toHtmlEscaped() + QStringLiteral("</li>") +
           QStringLiteral("<li>等级：") + me.Role.toHtmlEscaped() + QStringLiteral("</li>") +
           QStringLiteral("<li>积分：") + QString::number(me.Jifen) +
           QStringLiteral("    <a href=\"jifen=1\" target=\"_blank\">了解积分计划</a></li>") +
           QStringLiteral("<li>明途币：") + QString::number(me.Money) + QStringLiteral("</li>") +
           QStringLiteral("<li style=\"margin-top:10px;\">上次登录：<span style=color:red>") +
           me.Logindate.toHtmlEscaped() + QStringLiteral("</span></li></ul>");
}

QString WelcomeTitle(const TMeInfo &me, const QString &sysTime, const QDateTime &localNow)
{
    return GreetingForHour(ServerHour(sysTime, localNow)) + QStringLiteral("  ") + me.OperName;
}

// Keeps everything up to and including the '>' of ">*", and everything from the '<' of "*<" on,
// dropping the starred part; "<b>*x*</b>" becomes "<b>" + teaser + "</b>". Without ">*", nothing
// before "*<" is kept; without "*<", the whole content follows the teaser.
QString MaskBoxNotice(const QString &content)
{
    const qsizetype open = content.indexOf(QLatin1String(">*"));
    const qsizetype close = content.indexOf(QLatin1String("*<"));
    const QString before = open >= 0 ? content.left(open + 1) : QString();
    const QString after = close >= 0 ? content.mid(close + 1) : content;
    return before + QStringLiteral(" 来自百宝箱的一份礼物，欢迎订阅！ ") + after;
}

bool RemindsPresence(int ownType, int contactType, bool online)
{
    // Customers are reminded only when an expert comes online. Customer service and wealth
    // advisers are reminded both of arrivals and departures of their listed types, and every other
    // type is never reminded.
    switch (ownType) {
    case UT_Customer:
        return contactType == UT_Expert && online;
    case UT_CustomerService:
        return contactType == UT_Customer || contactType == UT_Expert ||
               contactType == UT_WealthAdviser;
    case UT_WealthAdviser:
        return contactType == UT_Customer;
    default:
        return false;
    }
}

QString PresenceReminderHtml(int contactType, const QString &userId, const QString &nickName,
                             bool online)
{
    return QStringLiteral("<div style=margin-top:10px;margin-bottom:10px;font-size:10pt;"
                          "font-weight:bold;color:#ff0000>【我的") +
           GetUserTypeName(contactType) +
           QStringLiteral("】</div><div style=font-size:10pt;font-weight:bold;color:#0000ff>") +
           QStringLiteral("【") + userId.toHtmlEscaped() + QStringLiteral("】") +
           nickName.toHtmlEscaped() +
           (online ? QStringLiteral("上线了！</div>") : QStringLiteral("下线了！</div>"));
}

QString PresenceReminderTitle(bool online)
{
    return online ? QStringLiteral("上线提醒") : QStringLiteral("下线提醒");
}

// The administrator gets the same four groups as customer service, in a different order. Experts
// share the customers' single group, and an unknown type gets no groups.
QList<ContactGroup> ContactGroupsFor(int ownType)
{
    const ContactGroup service{UT_CustomerService, QStringLiteral("星海客服")};
    const ContactGroup customers{UT_Customer, QStringLiteral("我的客户")};
    const ContactGroup advisers{UT_WealthAdviser, QStringLiteral("我的财富顾问")};
    const ContactGroup experts{UT_Expert, QStringLiteral("我的专家")};
    switch (ownType) {
    case UT_Customer:
    case UT_Expert:
        return {service};
    case UT_CustomerService:
        return {service, customers, advisers, experts};
    case UT_WealthAdviser:
        return {service, customers};
    case UT_SuperAdmin:
        return {service, experts, advisers, customers};
    default:
        return {};
    }
}

// Blanks are any character up to U+0020, so outside quotes they end an entry just as a comma does.
// For example, ` a, "x ""y""" ,` gives "a", `x "y"` and an empty last entry, and "a b" gives two
// entries. Empty or all-blank text gives no entries.
QStringList SplitCommaText(const QString &text)
{
    QStringList entries;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto isBlank = [](QChar c) { return c.unicode() <= 0x20; };
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString entry;
        if (text[i] == u'"') {
            // A quoted entry; "" stands for one quote.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            // A comma right after another comma stops this loop at once, giving an empty entry.
            while (i < n && text[i] != u',' && !isBlank(text[i]))
                entry += text[i++];
        }
        entries << entry;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == u',') {
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
            if (i == n)
                entries << QString(); // a trailing comma ends in an empty entry
        }
    }
    return entries;
}

TradeDeskFill ParseCmdStr(const QString &ACmdStr)
{
    TradeDeskFill fill;
    for (const QString &entry : SplitCommaText(ACmdStr)) {
        // Splits at the first '=' only, so a value may itself contain '='. Entries without one are
        // skipped.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = entry.left(eq);
        const QString value = entry.mid(eq + 1);
        // Unknown names are ignored, and a repeated name keeps its last value. zhiyin is stored
        // already wrapped in its label and trailing comma, ready to show.
        if (name == QStringLiteral("交易品种代码"))
            fill.goodsCode = value;
        else if (name == QStringLiteral("交易单位"))
            fill.unit = value;
        else if (name == QStringLiteral("交易品种"))
            fill.goods = value;
        else if (name == QStringLiteral("进场点"))
            fill.entry = value;
        else if (name == QStringLiteral("止损点"))
            fill.stopLoss = value;
        else if (name == QStringLiteral("止盈点"))
            fill.zhiyin = QStringLiteral("止盈点：") + value + QStringLiteral("，");
        else if (name == QStringLiteral("合约"))
            fill.contract = value;
    }
    return fill;
}
