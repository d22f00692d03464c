#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TMeInfo;
struct SessionValues;

// The main window's rules that need no window: session values and status texts after a
// sign-in, the welcome toast, notices, reminders and the reading of trading instructions.

// Sets the session values that follow from the signed-in user.
void UpdateSessionValues(SessionValues &session, const TMeInfo &me);
// The texts of status panels 0 to 4.
QStringList StatusPanelTexts(const SessionValues &session, const TMeInfo &me);

// "晚上好", "午夜好", ... by the hour of the server's clock.
QString GreetingForHour(int hour);
// The hour of the server time text of the login reply; the local hour when it cannot be read.
int ServerHour(const QString &sysTime, const QDateTime &localNow = QDateTime::currentDateTime());
QString WelcomeHtml(const TMeInfo &me);
QString WelcomeTitle(const TMeInfo &me, const QString &sysTime,
                     const QDateTime &localNow = QDateTime::currentDateTime());

// Treasure-box notices for users without the box: the starred part gives way to a teaser.
QString MaskBoxNotice(const QString &content);
// Whether a user of ownType is reminded when a contact of contactType comes (or goes).
bool RemindsPresence(int ownType, int contactType, bool online);
QString PresenceReminderHtml(int contactType, const QString &userId, const QString &nickName,
                             bool online);
QString PresenceReminderTitle(bool online);

// The groups of the contact tree for a user type, in order: (group id, caption).
struct ContactGroup
{
    int id;
    QString name;
};
QList<ContactGroup> ContactGroupsFor(int ownType);

// A trading instruction's hidden part read into the fields of the trading desk.
struct TradeDeskFill
{
    QString goodsCode; // 交易品种代码
    QString unit;      // 交易单位
    QString goods;     // 交易品种
    QString entry;     // 进场点
    QString stopLoss;  // 止损点
    QString zhiyin;    // "止盈点：" + value + "，"
    QString contract;  // 合约
    bool operator==(const TradeDeskFill &) const = default;
};
// Comma text: entries split at commas and blanks outside double quotes.
QStringList SplitCommaText(const QString &text);
TradeDeskFill ParseCmdStr(const QString &ACmdStr);
