/*
 * Implements the chat server's database access with Qt SQL. Each method prepares one statement on
 * the shared connection, binds its values as parameters and runs it through exec, which keeps the
 * last error and logs it. Account reads share one column list and join set, so accountFrom can
 * read any account query by column position. Room reads go through roomRows, which appends a
 * caller's WHERE text and parameters. Times are bound through timeParam so one statement works
 * with SQLite text dates and with timestamp columns. Failures never throw: reads return empty
 * results, and writes leave lastError set.
 */
#include "ChatStore.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The order here is the contract with accountFrom, which reads by index: OperID is 0 and
// t.TypeName is 20. Adding or moving a column means shifting every index after it.
const QString AccountColumns = QStringLiteral(
    "o.OperID, o.OperName, o.password, o.OperSex, o.Type, o.EnumModule, o.DeptID, d.DeptName, "
    "o.Mobile1, o.UseFlag, o.IBTeach, o.SmsNum, o.LoginDate, o.UpOperID, o.IBOperID, "
    "o.VipSDate, o.VipEDate, o.BID, b.IfOpen, o.Money, t.TypeName");
// LEFT JOINs keep an account whose department, belong row or type row is missing. Those columns
// then read as null, giving empty strings and zeros. The string ends with a space so a WHERE can
// follow directly.
const QString AccountJoins =
    QStringLiteral(" FROM T_Operator o LEFT JOIN T_Dept d ON d.DeptID = o.DeptID"
                   " LEFT JOIN T_Belong b ON b.BID = o.BID"
                   " LEFT JOIN T_OperType t ON t.TypeID = o.Type ");

// Renders a date column as display text. Driver-typed timestamps get the fixed seconds format,
// anything else (such as SQLite's stored text) passes through as it is, and null gives an empty
// string.
QString dateText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

// Parses the same two shapes into a QDateTime. Text that does not match the format yields an
// invalid QDateTime rather than an error.
QDateTime dateValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

ChatAccount accountFrom(const QSqlQuery &q)
{
    ChatAccount a;
    // Identifier columns are trimmed of surrounding whitespace so they compare equal to the plain
    // account text. For the flag columns, any nonzero integer becomes true.
    a.userId = q.value(0).toString().trimmed();
    a.name = q.value(1).toString();
    a.passwordHash = q.value(2).toString();
    a.male = q.value(3).toInt() != 0;
    a.type = q.value(4).toInt();
    a.enumModule = q.value(5).toString();
    a.deptId = q.value(6).toString().trimmed();
    a.deptName = q.value(7).toString();
    a.mobile = q.value(8).toString();
    a.useFlag = q.value(9).toInt() != 0;
    a.ibTeach = q.value(10).toInt() != 0;
    a.smsNum = q.value(11).toInt();
    a.loginDate = dateText(q.value(12));
    a.upOperId = q.value(13).toString().trimmed();
    a.ibOperId = q.value(14).toString();
    a.vipSDate = dateText(q.value(15));
    a.vipEDate = dateText(q.value(16));
    a.belong = q.value(17).toString();
    a.belongOpen = q.value(18).toInt() != 0;
    a.money = q.value(19).toInt();
    a.typeName = q.value(20).toString();
    return a;
}

// Times are stored as text in SQLite and as timestamps elsewhere; a QDateTime binds to both.
QVariant timeParam(const QSqlDatabase &db, const QDateTime &t)
{
    // Chosen by driver name, so the same store serves both kinds of connection without extra
    // settings.
    if (db.driverName() == u"QSQLITE")
        return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t;
}

} // namespace

// Every query goes through here. m_lastError is mutable so const readers can record failures too.
// A failure is logged once and reported as false, and callers treat it as an empty result.
bool ChatStore::exec(QSqlQuery &query) const
{
    if (query.exec())
        return true;
    m_lastError = query.lastError().text();
    qWarning("[ChatStore] %s", qUtf8Printable(m_lastError));
    return false;
}

std::optional<ChatAccount> ChatStore::account(const QString &userId) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT ") + AccountColumns + AccountJoins +
              QStringLiteral("WHERE o.OperID = ?"));
    q.addBindValue(userId);
    // No row and a failed query both give nullopt, so a caller can tell an unknown account from a
    // database error only through lastError.
    if (!exec(q) || !q.next())
        return std::nullopt;
    return accountFrom(q);
}

void ChatStore::storePasswordHash(const QString &userId, const QString &hash)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE T_Operator SET password = ? WHERE OperID = ?"));
    q.addBindValue(hash);
    q.addBindValue(userId);
    exec(q);
}

qint64 ChatStore::recordSignIn(const QString &userId, const QDateTime &at)
{
    QSqlQuery q(m_db);
    // COALESCE makes the first sign-in count as 1 even when logintimes starts out null. A failure
    // of this update does not stop the log row below.
    q.prepare(QStringLiteral("UPDATE T_Operator SET logintimes = COALESCE(logintimes, 0) + 1, "
                             "LoginDate = ? WHERE OperID = ?"));
    q.addBindValue(timeParam(m_db, at));
    q.addBindValue(userId);
    exec(q);

    QSqlQuery insert(m_db);
    // On PostgreSQL the new ID is read back from a RETURNING row; other drivers report it through
    // lastInsertId.
    const bool returning = m_db.driverName() == u"QPSQL";
    insert.prepare(QStringLiteral("INSERT INTO t_login_log (operid, UpLoginDate) VALUES (?, ?)") +
                   (returning ? QStringLiteral(" RETURNING ID") : QString()));
    insert.addBindValue(userId);
    insert.addBindValue(timeParam(m_db, at));
    if (!exec(insert))
        return 0;
    if (returning)
        return insert.next() ? insert.value(0).toLongLong() : 0;
    return insert.lastInsertId().toLongLong();
}

void ChatStore::recordSignOut(qint64 logId, const QDateTime &signedIn, const QDateTime &at)
{
    // 0 is what recordSignIn returns on failure, so a session without a log row closes nothing.
    if (logId <= 0)
        return;
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("UPDATE t_login_log SET DownLoginDate = ?, OnLineTimes = ? WHERE ID = ?"));
    q.addBindValue(timeParam(m_db, at));
    // Whole minutes, truncated: a session of 150 seconds records 2.
    q.addBindValue(int(signedIn.secsTo(at) / 60));
    q.addBindValue(logId);
    exec(q);
}

double ChatStore::onlineMinutes(const QString &userId) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT SUM(OnLineTimes) FROM t_login_log WHERE operid = ?"));
    q.addBindValue(userId);
    return exec(q) && q.next() ? q.value(0).toDouble() : 0;
}

QList<ChatAccount> ChatStore::contactsOf(const ChatAccount &user) const
{
    // Each rule is one statement with the user's account or department bound.
    QList<QPair<QString, QVariantList>> rules;
    const QString select = QStringLiteral("SELECT ") + AccountColumns + AccountJoins;
    const QString deptService = select + QStringLiteral("WHERE o.Type = 3 AND o.DeptID = ?");
    // The account type picks the rules. A type not listed here gets no contacts at all, and type
    // 99 gets every account.
    switch (user.type) {
    case 1:
        rules.append({deptService, {user.deptId}});
        rules.append({select + QStringLiteral("WHERE o.OperID IN "
                                              "(SELECT BOperID FROM T_Customer WHERE OperID = ?)"),
                      {user.userId}});
        rules.append({select + QStringLiteral("WHERE o.OperID IN "
                                              "(SELECT expertid FROM T_UserRel WHERE custid = ?)"),
                      {user.userId}});
        break;
    case 2:
        rules.append({deptService, {user.deptId}});
        rules.append({select + QStringLiteral("WHERE o.OperID IN "
                                              "(SELECT custid FROM T_UserRel WHERE expertid = ?)"),
                      {user.userId}});
        break;
    case 3:
        rules.append({select + QStringLiteral("WHERE o.DeptID = ?"), {user.deptId}});
        break;
    case 4:
        rules.append({deptService, {user.deptId}});
        rules.append({select + QStringLiteral("WHERE o.OperID IN "
                                              "(SELECT OperID FROM T_Customer WHERE BOperID = ?)"),
                      {user.userId}});
        rules.append({select + QStringLiteral("WHERE o.UpOperID = ?"), {user.userId}});
        break;
    case 99:
        rules.append({select + QStringLiteral("WHERE 1 = 1"), {}});
        break;
    default:
        break;
    }
    QList<ChatAccount> contacts;
    // Seeded with the user's own account so they never list themselves. Keys are lower-cased, so
    // accounts that differ only in case count once. An account matched by two rules keeps the
    // place given by the first rule: a department colleague who is also a customer appears once,
    // from the deptService rule.
    QSet<QString> seen{user.userId.toLower()};
    for (const auto &[sql, params] : std::as_const(rules)) {
        QSqlQuery q(m_db);
        q.prepare(sql + QStringLiteral(" ORDER BY o.OperID"));
        for (const QVariant &p : params)
            q.addBindValue(p);
        // A failing rule is skipped, and the remaining rules still contribute.
        if (!exec(q))
            continue;
        while (q.next()) {
            ChatAccount a = accountFrom(q);
            if (!seen.contains(a.userId.toLower())) {
                seen.insert(a.userId.toLower());
                contacts.append(std::move(a));
            }
        }
    }
    return contacts;
}

QStringList ChatStore::smsSubscriptions(const QString &userId) const
{
    QSqlQuery q(m_db);
    // Only relations flagged GetSms = 1 count. The expert IDs are trimmed like account IDs.
    q.prepare(QStringLiteral("SELECT expertid FROM T_UserRel WHERE custid = ? AND GetSms = 1"));
    q.addBindValue(userId);
    QStringList experts;
    if (exec(q)) {
        while (q.next())
            experts << q.value(0).toString().trimmed();
    }
    return experts;
}

// The condition is spliced into the SQL text, so it must hold fixed text with ? placeholders; the
// values are bound in order. rooms passes no condition and gets every room, while room passes a
// RoomID filter.
QList<ChatRoomRow> ChatStore::roomRows(const QString &condition, const QVariantList &values) const
{
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("SELECT r.RoomID, r.RoomName, r.UserID, o.OperName, r.CreateTime, r.SDate, "
                       "r.EDate, r.Belong, r.BelongName, r.RoomPwd, r.RoomMark, r.AssistantList, "
                       "r.BackList, r.Notice, r.DeptID, r.PVisits, r.CType FROM T_ChatRoom r "
                       "LEFT JOIN T_Operator o ON o.OperID = r.UserID ") +
        condition + QStringLiteral(" ORDER BY r.RoomID"));
    for (const QVariant &v : values)
        q.addBindValue(v);
    QList<ChatRoomRow> rows;
    if (!exec(q))
        return rows;
    while (q.next()) {
        ChatRoomRow r;
        r.roomId = q.value(0).toInt();
        r.name = q.value(1).toString();
        r.owner = q.value(2).toString().trimmed();
        r.ownerName = q.value(3).toString();
        r.createTime = q.value(4).toString();
        r.sDate = dateValue(q.value(5));
        r.eDate = dateValue(q.value(6));
        r.belong = q.value(7).toString();
        r.belongName = q.value(8).toString();
        r.password = q.value(9).toString();
        r.mark = q.value(10).toString();
        r.assistants = q.value(11).toString();
        r.backList = q.value(12).toString();
        r.notice = q.value(13).toString();
        r.deptId = q.value(14).toString().trimmed();
        r.visits = q.value(15).toInt();
        r.cType = q.value(16).toInt();
        rows.append(r);
    }
    return rows;
}

QList<ChatRoomRow> ChatStore::rooms() const
{
    return roomRows({}, {});
}

std::optional<ChatRoomRow> ChatStore::room(int roomId) const
{
    const QList<ChatRoomRow> rows = roomRows(QStringLiteral("WHERE r.RoomID = ?"), {roomId});
    // Only the first row counts; an empty result becomes nullopt.
    return rows.isEmpty() ? std::nullopt : std::optional<ChatRoomRow>(rows.first());
}

void ChatStore::countVisit(int roomId)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "UPDATE T_ChatRoom SET PVisits = COALESCE(PVisits, 0) + 1 WHERE RoomID = ?"));
    q.addBindValue(roomId);
    exec(q);
}

void ChatStore::storeRoomMessages(const QList<NewRoomMessage> &messages)
{
    // Empty batches return before a transaction is opened.
    if (messages.isEmpty())
        return;
    // If the driver cannot begin a transaction, the inserts still run, each committing on its own.
    // One prepared statement is rebound and run for each message.
    const bool transaction = m_db.transaction();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "INSERT INTO T_ChatMessage (RoomID, Protocol, Body, CreateDate) VALUES (?, ?, ?, ?)"));
    for (const NewRoomMessage &m : messages) {
        q.addBindValue(m.roomId);
        q.addBindValue(m.protocol);
        q.addBindValue(m.body);
        q.addBindValue(timeParam(m_db, m.at));
        exec(q);
    }
    // A failed commit is recorded in lastError but not logged, because it bypasses exec.
    if (transaction && !m_db.commit())
        m_lastError = m_db.lastError().text();
}

QList<StoredRoomMessage> ChatStore::recentRoomMessages(int roomId, int count) const
{
    QList<StoredRoomMessage> messages;
    // A count of 0 or less, as with HistoryCount 0, returns nothing without touching the database.
    if (count <= 0)
        return messages;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT Protocol, Body FROM T_ChatMessage WHERE RoomID = ? "
                             "ORDER BY ID DESC LIMIT ?"));
    q.addBindValue(roomId);
    q.addBindValue(count);
    if (!exec(q))
        return messages;
    // Rows arrive newest first, and prepending reverses them: IDs 10, 9, 8 end up as 8, 9, 10.
    while (q.next())
        messages.prepend({q.value(0).toInt(), q.value(1).toString()});
    return messages;
}
