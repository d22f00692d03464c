// The main window's rules without a window: session values and status texts, greetings,
// reminders by role, the treasure-box mask, trading instructions read into the desk, and
// ending processes by name.
#include "DataUnit.h"
#include "ProcessTools.h"
#include "SessionRules.h"
#include "SessionValues.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each _data slot feeds rows to the slot of the same name; QTEST_GUILESS_MAIN runs them without a
// GUI, since none of these rules opens a window.
class TestSessionRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionAndStatus_data();
    void sessionAndStatus();
    void greeting_data();
    void greeting();
    void reminders_data();
    void reminders();
    void boxMask_data();
    void boxMask();
    void commaText_data();
    void commaText();
    void cmdStr();
    void killByName();
};

// User type 99 is the administrator row: it alone expects an empty department id and gIsAdmin set,
// while type 2 with the VIP flag expects the extra edition mark in the title prefix and the VIP
// mark in the identity text.
void TestSessionRules::sessionAndStatus_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("vip");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("dept");
    QTest::newRow("customer") << 1 << false << QStringLiteral("远航 BrightwayTrade ")
                              << QStringLiteral("身份：客户") << QStringLiteral("0001");
    QTest::newRow("vip expert") << 2 << true << QStringLiteral("远航 BrightwayTrade【白金版】 ")
                                << QStringLiteral("身份：【VIP】专家") << QStringLiteral("0001");
    QTest::newRow("administrator") << 99 << false << QStringLiteral("远航 BrightwayTrade ")
                                   << QStringLiteral("身份：超级管理员") << QString();
}

void TestSessionRules::sessionAndStatus()
{
    QFETCH(int, type);
    QFETCH(bool, vip);
    QFETCH(QString, prefix);
    QFETCH(QString, identity);
    QFETCH(QString, dept);
    TMeInfo me;
    me.UserId = QStringLiteral("10001");
    me.OperName = QStringLiteral("张三");
    me.UserType = type;
    me.IBTeach = vip;
    me.Deptid = QStringLiteral("0001");
    me.DeptName = QStringLiteral("总部");
    me.Role = QStringLiteral("金牌会员");
    // With Jifen 120, Money 35 and OnlineTime 12.26, the status line below shows the time rounded
    // to one decimal place as "12.3".
    me.Jifen = 120;
    me.Money = 35;
    me.OnlineTime = 12.26;
    SessionValues session;
    // gPartner is set before the update and expected at the very front of the title prefix.
    session.gPartner = QStringLiteral("远航 ");
    // The department is copied for types 1 and 2 but dropped for the administrator row, although
    // me.Deptid is set in every row.
    UpdateSessionValues(session, me);
    QCOMPARE(session.gTitlePrefix, prefix);
    QCOMPARE(session.gDeptID, dept);
    QCOMPARE(session.gIsAdmin, type == 99);
    // StatusPanelTexts gives five texts in a fixed order: connection state, account, nickname,
    // identity by type, then level, points, coins and active hours.
    QCOMPARE(
        StatusPanelTexts(session, me),
        (QStringList{QStringLiteral("当前状态：连接"), QStringLiteral("账号：10001"),
                     QStringLiteral("昵称：张三"), identity,
                     QStringLiteral("等级：金牌会员，积分：120，明途币：35,活跃时长：12.3小时")}));

    // Once an administrator, always one within the run.
    me.UserType = 1;
    UpdateSessionValues(session, me);
    // For the non-administrator rows the same check shows the second update leaves gIsAdmin false.
    QCOMPARE(session.gIsAdmin, type == 99);
}

void TestSessionRules::greeting_data()
{
    // Rows sit on hour edges: 00:30 gets the evening greeting, 01:00 through 06:59:59 the midnight
    // one, 07:00 morning, 12:00 noon, 15:00 and 18:59 afternoon, and 19:00 evening again.
    QTest::addColumn<QString>("sysTime");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("midnight") << QStringLiteral("2026-12-16 00:30:00") << QStringLiteral("晚上好");
    QTest::newRow("1") << QStringLiteral("2026-12-16 01:00:00") << QStringLiteral("午夜好");
    QTest::newRow("6") << QStringLiteral("2026-12-16 06:59:59") << QStringLiteral("午夜好");
    QTest::newRow("7") << QStringLiteral("2026-12-16 07:00:00") << QStringLiteral("早上好");
    QTest::newRow("12") << QStringLiteral("2026-12-16 12:00:00") << QStringLiteral("中午好");
    QTest::newRow("15") << QStringLiteral("2026-12-16 15:00:00") << QStringLiteral("下午好");
    QTest::newRow("18") << QStringLiteral("2026-12-16 18:59:00") << QStringLiteral("下午好");
    QTest::newRow("19") << QStringLiteral("2026-12-16 19:00:00") << QStringLiteral("晚上好");
    // A sysTime that cannot be read as a date and time falls back to the local time passed in,
    // here 09:00, which gives the morning greeting.
    QTest::newRow("unreadable: local clock (09:00)")
        << QStringLiteral("soon") << QStringLiteral("早上好");
}

void TestSessionRules::greeting()
{
    QFETCH(QString, sysTime);
    QFETCH(QString, greeting);
    TMeInfo me;
    me.OperName = QStringLiteral("张三");
    const QDateTime local(QDate(2026, 12, 16), QTime(9, 0));
    // The title is the greeting, two spaces, then the operator's name.
    QCOMPARE(WelcomeTitle(me, sysTime, local), greeting + QStringLiteral("  张三"));
}

void TestSessionRules::reminders_data()
{
    // own and contact are user types as the row names give them (1 customer, 2 expert, 3 service,
    // 4 adviser, 99 administrator); online and offline say whether a reminder is due when the
    // contact comes online or goes offline.
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("contact");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("offline");
    QTest::newRow("customer, expert") << 1 << 2 << true << false;
    QTest::newRow("customer, service") << 1 << 3 << false << false;
    // Service staff are told both ways about customers, experts and advisers but not about other
    // service staff; advisers only about customers; customers only when an expert comes online;
    // experts and administrators never.
    QTest::newRow("service, customer") << 3 << 1 << true << true;
    QTest::newRow("service, expert") << 3 << 2 << true << true;
    QTest::newRow("service, adviser") << 3 << 4 << true << true;
    QTest::newRow("service, service") << 3 << 3 << false << false;
    QTest::newRow("adviser, customer") << 4 << 1 << true << true;
    QTest::newRow("adviser, expert") << 4 << 2 << false << false;
    QTest::newRow("expert, customer") << 2 << 1 << false << false;
    QTest::newRow("administrator, customer") << 99 << 1 << false << false;
}

void TestSessionRules::reminders()
{
    QFETCH(int, own);
    QFETCH(int, contact);
    QFETCH(bool, online);
    QFETCH(bool, offline);
    QCOMPARE(RemindsPresence(own, contact, true), online);
    QCOMPARE(RemindsPresence(own, contact, false), offline);
    // For contact type 2 the reminder starts with a red "my expert" heading, then the id and name
    // in blue; the name's angle brackets come out escaped.
    QCOMPARE(PresenceReminderHtml(2, QStringLiteral("20001"), QStringLiteral("王<老师>"), true),
             QStringLiteral("<div style=margin-top:10px;margin-bottom:10px;font-size:10pt;"
                            "font-weight:bold;color:#ff0000>【我的专家】</div><div style=font-size:"
                            "10pt;font-weight:bold;color:#0000ff>【20001】王&lt;老师&gt;上线了！"
                            "</div>"));
}

void TestSessionRules::boxMask_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("masked");
    const QString gift = QStringLiteral(" 来自百宝箱的一份礼物，欢迎订阅！ ");
    // The markup before the first star and after the second is kept and the starred part between
    // them becomes the gift text.
    QTest::newRow("prefix, starred middle, suffix")
        << QStringLiteral("<p>开仓</p>*螺纹 3900*<i>谨慎</i>")
        << QStringLiteral("<p>开仓</p>") + gift + QStringLiteral("<i>谨慎</i>");
    // Plain text before the first star is dropped along with the starred part, leaving only the
    // gift text and the closing markup.
    QTest::newRow("no opening") << QStringLiteral("开仓*3900*<i>x</i>")
                                << gift + QStringLiteral("<i>x</i>");
    QTest::newRow("no closing") << QStringLiteral("<p>a</p>*3900")
                                << QStringLiteral("<p>a</p>") + gift +
                                       QStringLiteral("<p>a</p>*3900");
}

void TestSessionRules::boxMask()
{
    QFETCH(QString, content);
    QFETCH(QString, masked);
    QCOMPARE(MaskBoxNotice(content), masked);
}

void TestSessionRules::commaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    // Entries split at commas and at blanks alike; a double-quoted entry keeps its commas and
    // blanks, and a doubled quote inside it stands for one quote.
    QTest::newRow("commas") << QStringLiteral("a=1,b=2")
                            << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")};
    QTest::newRow("blanks split too")
        << QStringLiteral("a=1 b=2, c=3")
        << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")};
    QTest::newRow("quoted") << QStringLiteral("\"a=1 2,3\",b")
                            << QStringList{QStringLiteral("a=1 2,3"), QStringLiteral("b")};
    QTest::newRow("doubled quote")
        << QStringLiteral("\"say \"\"hi\"\"\"") << QStringList{QStringLiteral("say \"hi\"")};
    // Empty entries between commas and after a trailing comma are kept as empty strings, while
    // blank-only input gives no entries at all.
    QTest::newRow("empty entry") << QStringLiteral("a,,b")
                                 << QStringList{QStringLiteral("a"), QString(),
                                                QStringLiteral("b")};
    QTest::newRow("trailing comma")
        << QStringLiteral("a,") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("nothing") << QStringLiteral("  ") << QStringList{};
}

void TestSessionRules::commaText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(SplitCommaText(text), entries);
}

void TestSessionRules::cmdStr()
{
    // As the instruction dialog writes it, with a name the desk does not know.
    const TradeDeskFill fill = ParseCmdStr(QStringLiteral(
        "交易品种代码=rb,交易品种=螺纹钢,交易单位=10吨/手,合约=2605,仓位=30,进场点=3900,"
        "止损点=3850,止盈点=4000,开仓"));
    // Fields come in the order code, unit, name, entry, stop-loss, take-profit, contract; only
    // take-profit is turned into labelled text with a full-width colon and comma, and the 仓位 entry
    // and the bare 开仓 word leave no trace in the fill.
    QCOMPARE(fill, (TradeDeskFill{QStringLiteral("rb"), QStringLiteral("10吨/手"),
                                  QStringLiteral("螺纹钢"), QStringLiteral("3900"),
                                  QStringLiteral("3850"), QStringLiteral("止盈点：4000，"),
                                  QStringLiteral("2605")}));
    // Text with only unknown names and a bare word gives a default-built fill.
    QCOMPARE(ParseCmdStr(QStringLiteral("未知=1,x")), TradeDeskFill{});
}

void TestSessionRules::killByName()
{
    // A copy of sleep under the name the program ends at close.
    QTemporaryDir dir;
    // The copy runs under the file name KillProcessByName is asked about, while the bystander runs
    // the same program under its own name.
    const QString program = dir.filePath(QStringLiteral("SVClientPro.exe"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    // The copy is made runnable by its owner before it is started.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    QProcess victim;
    victim.start(program, {QStringLiteral("30")});
    QVERIFY(victim.waitForStarted());
    QProcess bystander;
    bystander.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(bystander.waitForStarted());

    // The name is given in a different case and still matches; the count of 1 shows only the copy
    // was ended and the bystander was left alone.
    QCOMPARE(KillProcessByName(QStringLiteral("svclientpro.EXE")), 1);
    QVERIFY(victim.waitForFinished(5000));
    QCOMPARE(victim.exitStatus(), QProcess::CrashExit); // ended by the signal
    QCOMPARE(bystander.state(), QProcess::Running);
    // An empty name ends nothing and returns 0.
    QCOMPARE(KillProcessByName(QString()), 0);
    // The bystander is ended here so no sleeping process outlives the test.
    bystander.kill();
    bystander.waitForFinished();
}

QTEST_GUILESS_MAIN(TestSessionRules)
#include "tst_SessionRules.moc"
