/*
 * Stores chat and order history in one SQLite file per user and reads it back ten rows at a time,
 * newest page first. Inserts go through cached prepared statements in a batching transaction,
 * which commit ends after 200 ms, after 500 rows, or before any read or delete. GetAdoCon opens
 * the user's file lazily and upgrades its schema. When the upgrade succeeds, m_sequenced is set
 * and the tables carry a Seq column that numbers the rows of a selection from 1. Paging then picks
 * a page by a Seq range. Otherwise, and for selections without a Seq, it falls back to
 * LIMIT/OFFSET. whereOf turns a Selection into its table, condition and bound values.
 */
#include "uDataManage.h"

#include "uPathInfo.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

namespace {

QString connectionNameForNewStore()
{
    // Qt names connections globally, so each store and each createDatabase call takes a distinct
    // name from a shared atomic counter.
    static QAtomicInteger<int> counter;
    return QStringLiteral("history-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Text columns hold '' rather than NULL, so that "empty" selections match.
QVariant text(const QString &value)
{
    // A null QString is bound as '' and not as SQL NULL, because a condition such as "DeptID = ?"
    // never matches NULL.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// One equality prefix of an index on Seq: a selection is one of them, or, for a conversation,
// one per direction.
struct SeqRange
{
    // The SQL condition of one range, holding '?' placeholders for values.
    QString condition;
    QVariantList values;
};

struct Where
{
    // The table the selection reads from.
    QString table;
    // The selection's full SQL condition, also used for counting, OFFSET paging and deleting.
    QString condition;
    // An index name to force with INDEXED BY in OFFSET paging; empty means no hint.
    QString index;
    // The values for condition's placeholders, in order.
    QVariantList values;
    QList<SeqRange> ranges; // empty: the selection has no Seq
};

Where whereOf(const TDataManage::Selection &s)
{
    using Kind = TDataManage::HistoryKind;
    switch (s.kind) {
    case Kind::PubMes:
        return {QStringLiteral("T_RoomMessages"),
                QStringLiteral("RoomID = ? AND DeptID = ? AND ToUser = ''"),
                QStringLiteral("ix_room_public"),
                {s.roomId, text(s.deptId)},
                {{QStringLiteral("RoomID = ? AND DeptID = ? AND ToUser = ''"),
                  {s.roomId, text(s.deptId)}}}};
    // Private room messages have no ranges, so they are always counted with COUNT(*) and paged by
    // OFFSET.
    case Kind::AloneMes:
        return {QStringLiteral("T_RoomMessages"),
                QStringLiteral("RoomID = ? AND DeptID = ? AND ((FromUser = ? AND ToUser <> '') "
                               "OR ToUser = ?)"),
                QString(),
                {s.roomId, text(s.deptId), text(s.fromUser), text(s.fromUser)},
                {}};
    case Kind::ZhiLin:
        return {QStringLiteral("T_OrderHistory"),
                QStringLiteral("RoomID = ? AND DeptID = ?"),
                QStringLiteral("ix_order_room"),
                {s.roomId, text(s.deptId)},
                {{QStringLiteral("RoomID = ? AND DeptID = ?"), {s.roomId, text(s.deptId)}}}};
    // A conversation covers both directions, with one range for each. Their rows are numbered
    // together into one sequence.
    case Kind::ImMes:
        return {
            QStringLiteral("T_ImMessages"),
            QStringLiteral("(FromUser = ? AND ToUser = ?) OR (FromUser = ? AND ToUser = ?)"),
            QString(),
            {text(s.fromUser), text(s.toUser), text(s.toUser), text(s.fromUser)},
            {{QStringLiteral("FromUser = ? AND ToUser = ?"), {text(s.fromUser), text(s.toUser)}},
             {QStringLiteral("FromUser = ? AND ToUser = ?"), {text(s.toUser), text(s.fromUser)}}}};
    }
    // Reached only for a kind outside the cases above. The empty Where then has no table.
    return {};
}

// Binds every range's values, once per copy of the ranges' conditions in the statement.
void bindRanges(QSqlQuery &q, const Where &w)
{
    for (const SeqRange &r : w.ranges) {
        for (const QVariant &v : r.values)
            q.addBindValue(v);
    }
}

// pattern takes %1 as the table and %2 as a range's condition. Its placeholders must be bound in
// the same order as the ranges, as bindRanges does.
QString perRange(const Where &w, const QString &pattern, const QString &separator)
{
    QStringList parts;
    for (const SeqRange &r : w.ranges)
        parts << pattern.arg(w.table, r.condition);
    return parts.join(separator);
}

// Rows the triggers left without Seq (a late row with many rows after it, or rows from before
// the upgrade) have their selection numbered again, by time and then by arrival. The rows
// older than the oldest of them kept their places; only those from it on are numbered.
bool numberSelection(QSqlDatabase &db, const Where &w)
{
    // Takes four steps: check whether any row lacks Seq, find the earliest such time, find the Seq
    // just before it, and renumber from there.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ") +
              perRange(w, QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2 AND Seq IS NULL)"),
                       QStringLiteral(" OR ")));
    bindRanges(q, w);
    // If this check itself fails, numbering goes ahead anyway instead of trusting the selection to
    // be numbered.
    if (q.exec() && q.next() && !q.value(0).toBool())
        return true;
    q.prepare(QStringLiteral("SELECT min(t) FROM (") +
              perRange(w,
                       QStringLiteral("SELECT min(+CreateTime) AS t FROM %1 WHERE %2 AND Seq IS "
                                      "NULL"),
                       QStringLiteral(" UNION ALL ")) +
              u')');
    bindRanges(q, w);
    // A null time means the query failed; the caller then falls back to COUNT/OFFSET.
    const QString from = q.exec() && q.next() ? q.value(0).toString() : QString();
    if (from.isNull()) {
        qWarning("[TDataManage.numberSelection] %s", qUtf8Printable(q.lastError().text()));
        return false;
    }
    // For each range, takes the Seq of the newest row strictly older than from. The largest of
    // these is where numbering resumes, or 0 if there is none.
    q.prepare(QStringLiteral("SELECT coalesce(max(s), 0) FROM (") +
              perRange(w,
                       QStringLiteral("SELECT (SELECT Seq FROM %1 WHERE %2 AND CreateTime < ? "
                                      "ORDER BY CreateTime DESC, ID DESC LIMIT 1) AS s"),
                       QStringLiteral(" UNION ALL ")) +
              u')');
    // Each range's own values come first, and then from, matching that range's placeholders in the
    // statement.
    for (const SeqRange &r : w.ranges) {
        for (const QVariant &v : r.values)
            q.addBindValue(v);
        q.addBindValue(from);
    }
    const qint64 before = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
    // For example: rows with Seq 1–5, and a late row whose time falls between rows 3 and 4. Then
    // before is 3, and the late row, old 4 and old 5 become 4, 5 and 6. "IS NOT" also matches
    // NULL, and rows already holding their number are not rewritten.
    q.prepare(QStringLiteral("UPDATE %1 SET Seq = s.n FROM (SELECT ID, ? + row_number() OVER "
                             "(ORDER BY CreateTime, ID) AS n FROM %1 WHERE (%2) AND CreateTime "
                             ">= ?) AS s WHERE %1.ID = s.ID AND %1.Seq IS NOT s.n")
                  .arg(w.table, w.condition));
    q.addBindValue(before);
    for (const QVariant &v : w.values)
        q.addBindValue(v);
    q.addBindValue(from);
    if (q.exec())
        return true;
    qWarning("[TDataManage.numberSelection] %s", qUtf8Printable(q.lastError().text()));
    return false;
}

// The newest row's Seq, which is also the selection's row count.
qint64 lastSeq(QSqlDatabase &db, const Where &w)
{
    // Each range contributes its own max(Seq). coalesce gives 0 for an empty selection, and a
    // failed query also returns 0.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT coalesce(max(s), 0) FROM (") +
              perRange(w, QStringLiteral("SELECT (SELECT max(Seq) FROM %1 WHERE %2) AS s"),
                       QStringLiteral(" UNION ALL ")) +
              u')');
    bindRanges(q, w);
    if (!q.exec() || !q.next()) {
        qWarning("[TDataManage.lastSeq] %s", qUtf8Printable(q.lastError().text()));
        return 0;
    }
    return q.value(0).toLongLong();
}

// The statements of history.sql: comment lines dropped (no quoted text in the script holds
// "--" or ";"), each statement ends at a ";", a trigger at its END.
QStringList schemaStatements(QString *error)
{
    // The schema is read from the Qt resource system, not from disk.
    QFile ddl(QStringLiteral(":/history/history.sql"));
    if (!ddl.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the history schema is missing");
        return {};
    }
    QStringList statements;
    QString current;
    for (const QString &line : QString::fromUtf8(ddl.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("--")))
            continue;
        current += line + u'\n';
        // A trigger body holds semicolons of its own, so a trigger is closed only by a line that
        // is exactly "END;".
        const bool trigger =
            current.trimmed().startsWith(QStringLiteral("CREATE TRIGGER"), Qt::CaseInsensitive);
        if (trigger ? trimmed.compare(QStringLiteral("END;"), Qt::CaseInsensitive) == 0
                    : trimmed.endsWith(u';')) {
            statements.append(current);
            current.clear();
        }
    }
    // Text after the last terminator still runs, as a final statement.
    if (!current.trimmed().isEmpty())
        statements.append(current);
    return statements;
}

bool execAll(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    // Stops at the first failure. Statements that already ran are kept unless the caller rolls
    // them back.
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

constexpr int SchemaVersion = 1;

// Brings a database made by an older version up to history.sql: the Seq column, its indexes
// and triggers. The rows already there get their Seq at the first read of their selection.
// All or nothing; on failure the store keeps paging by OFFSET.
bool upgradeSchema(QSqlDatabase &db)
{
    QSqlQuery version(db);
    // A database whose user_version is already at SchemaVersion is not changed.
    if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next() &&
        version.value(0).toInt() >= SchemaVersion)
        return true;
    version.finish();

    QString error;
    const QStringList schema = schemaStatements(&error);
    bool ok = !schema.isEmpty() && db.transaction();
    for (const char *table : {"T_ImMessages", "T_RoomMessages", "T_OrderHistory"}) {
        if (!ok)
            break;
        const QString name = QString::fromLatin1(table);
        const QSqlRecord columns = db.record(name);
        // A table absent from the file gives an empty record and is skipped. Seq is added only
        // where it is missing, so a partly upgraded file works too.
        if (!columns.isEmpty() && !columns.contains(QStringLiteral("Seq")))
            ok = execAll(db, {QStringLiteral("ALTER TABLE %1 ADD COLUMN Seq INTEGER").arg(name)},
                         &error);
    }
    // The ALTERs and the schema commit together; in SQLite, schema changes inside a transaction
    // are undone by rollback.
    ok = ok && execAll(db, schema, &error) && db.commit();
    if (!ok) {
        if (error.isEmpty())
            error = db.lastError().text();
        db.rollback();
        qWarning("[TDataManage.upgradeSchema] %s", qUtf8Printable(error));
    }
    return ok;
}

} // namespace

TDataManage::TDataManage(const TPathInfo &paths)
    : m_paths(paths)
    , m_connectionName(connectionNameForNewStore())
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(200);
    // The timer is the connection's context object, so the slot cannot outlive the timer, a member
    // of this object.
    QObject::connect(&m_commitTimer, &QTimer::timeout, &m_commitTimer, [this] { commit(); });
}

void TDataManage::commit()
{
    // Stopping the timer first means an explicit commit is not followed by a second, empty one
    // from the timer.
    m_commitTimer.stop();
    if (m_uncommitted == 0)
        return;
    m_uncommitted = 0;
    // Passing false looks up the connection without opening it, so a store never opened commits
    // nothing.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen() && !db.commit())
        qWarning("[TDataManage.commit] %s", qUtf8Printable(db.lastError().text()));
}

TDataManage::~TDataManage()
{
    commit();
    // Prepared queries are released before the connection is removed, because Qt warns when a
    // connection is removed while queries still use it.
    for (auto &query : m_inserts)
        query.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlDatabase TDataManage::GetAdoCon()
{
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // With no user id yet, the connection is returned unopened, and every caller then gives up.
    if (db.isOpen() || m_userId.isEmpty())
        return db;
    const QString file = m_paths.GetUserDataFile(m_userId);
    if (!QFileInfo::exists(file)) {
        // Opening would create an empty file, which would then stand in for the template.
        if (!std::exchange(m_reportedMissing, true))
            qWarning("[TDataManage.GetAdoCon] no history database at %s", qUtf8Printable(file));
        return db;
    }
    db.setDatabaseName(file);
    if (!db.open()) {
        qWarning("[TDataManage.GetAdoCon] %s", qUtf8Printable(db.lastError().text()));
        return db;
    }
    QSqlQuery pragma(db);
    // WAL and synchronous NORMAL make each frequent batched commit cheaper.
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    pragma.finish();
    // A failed upgrade leaves m_sequenced false, and reads then use COUNT and OFFSET.
    m_sequenced = upgradeSchema(db);
    return db;
}

bool TDataManage::insert(Table table, std::initializer_list<QVariant> values)
{
    // Indexed by Table, so this order must match ImTable, RoomTable, OrderTable. Each insert's
    // values must follow its column list.
    static const char *const statements[TableCount] = {
        "INSERT INTO T_ImMessages (FromUser, ToUser, CreateTime, Content, font, FromNickName) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        "INSERT INTO T_RoomMessages (FromUser, ToUser, CreateTime, Content, RoomID, DeptID, font, "
        "FromNickName) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        "INSERT INTO T_OrderHistory (RoomID, UserID, DeptID, CreateTime, Content, ContentCode, "
        "font, FromNickName) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    };
    QSqlDatabase db = GetAdoCon();
    if (!db.isOpen())
        return false;
    std::unique_ptr<QSqlQuery> &query = m_inserts[table];
    if (!query) {
        query = std::make_unique<QSqlQuery>(db);
        if (!query->prepare(QString::fromLatin1(statements[table]))) {
            qWarning("[TDataManage.insert] %s", qUtf8Printable(query->lastError().text()));
            // Resetting lets the next insert prepare again instead of using a query that failed.
            query.reset();
            return false;
        }
    }
    // Only the first insert of a batch opens the transaction and starts the timer. The batch
    // therefore ends 200 ms after its first row, not its last.
    if (m_uncommitted == 0) {
        db.transaction();
        m_commitTimer.start();
    }
    int i = 0;
    for (const QVariant &value : values)
        query->bindValue(i++, value);
    const bool ok = query->exec();
    if (!ok)
        qWarning("[TDataManage.insert] %s", qUtf8Printable(query->lastError().text()));
    // A failed insert still counts toward the 500 rows that force a commit.
    if (++m_uncommitted >= 500)
        commit();
    return ok;
}

void TDataManage::SaveIMMessage(const TMessageItem &m)
{
    // Items marked IsHistory are skipped, so showing stored history does not store it again.
    if (m.IsHistory)
        return;
    insert(ImTable, {text(m.FromUser), text(m.ToUser), text(m.CreateDate), text(m.Content),
                     text(m.FontString), text(m.FromNickName)});
}

void TDataManage::SaveRoomMessage(const TMessageItem &m)
{
    if (m.IsHistory)
        return;
    insert(RoomTable, {text(m.FromUser), text(m.ToUser), text(m.CreateDate), text(m.Content),
                       m.RoomID, text(m.Deptid), text(m.FontString), text(m.FromNickName)});
}

void TDataManage::SaveRoomOrder(const TOrderItem &o)
{
    if (o.IsHistory)
        return;
    insert(OrderTable,
           {o.RoomID, text(o.FromUser), text(o.Deptid), text(o.CreateDate), text(o.Content),
            text(o.HideString), text(o.FontString), text(o.FromNickName)});
}

int TDataManage::historyCount(const Selection &selection)
{
    // Ends the pending insert batch before counting, since numbering writes Seq values.
    commit();
    QSqlDatabase db = GetAdoCon();
    if (!db.isOpen())
        return 0;
    const Where w = whereOf(selection);
    // With Seq, the newest row's number is the count, so no COUNT(*) scan is needed. It falls back
    // to COUNT(*) when numbering fails.
    if (m_sequenced && !w.ranges.isEmpty() && numberSelection(db, w))
        return int(lastSeq(db, w));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(w.table, w.condition));
    for (const QVariant &v : w.values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

QList<TDataManage::Row> TDataManage::historyPage(const Selection &selection, int page)
{
    commit();
    QList<Row> rows;
    QSqlDatabase db = GetAdoCon();
    // Page numbers start at 1; page 1 is the newest.
    if (!db.isOpen() || page < 1)
        return rows;
    const Where w = whereOf(selection);
    QSqlQuery q(db);
    if (m_sequenced && !w.ranges.isEmpty() && numberSelection(db, w)) {
        // Page n holds the places last - 10n + 1 .. last - 10(n - 1).
        const qint64 last = lastSeq(db, w) - qint64(page - 1) * PageSize;
        if (last < 1)
            return rows;
        QStringList parts;
        for (const SeqRange &r : w.ranges)
            parts << QStringLiteral("(%1 AND Seq BETWEEN ? AND ?)").arg(r.condition);
        q.prepare(QStringLiteral("SELECT FromNickName, Content, font, CreateTime FROM %1 WHERE %2 "
                                 "ORDER BY Seq")
                      .arg(w.table, parts.join(QStringLiteral(" OR "))));
        for (const SeqRange &r : w.ranges) {
            for (const QVariant &v : r.values)
                q.addBindValue(v);
            // Each range binds its own values and then its low and high bounds, in the order of
            // the OR terms built above.
            q.addBindValue(std::max<qint64>(1, last - PageSize + 1));
            q.addBindValue(last);
        }
    } else {
        // Without Seq the page's IDs come from the index alone; only its ten rows are then
        // read from the table.
        const QString index =
            w.index.isEmpty() ? QString() : QStringLiteral(" INDEXED BY ") + w.index;
        q.prepare(
            QStringLiteral("SELECT FromNickName, Content, font, CreateTime FROM %1 WHERE ID IN "
                           "(SELECT ID FROM %1%2 WHERE %3 ORDER BY CreateTime DESC, ID DESC "
                           "LIMIT ? OFFSET ?) ORDER BY CreateTime, ID")
                .arg(w.table, index, w.condition));
        for (const QVariant &v : w.values)
            q.addBindValue(v);
        q.addBindValue(PageSize);
        // Page n skips the newest 10(n − 1) rows; the outer query then puts the ten rows back in
        // oldest-first order.
        q.addBindValue(qint64(page - 1) * PageSize);
    }
    if (!q.exec()) {
        qWarning("[TDataManage.historyPage] %s", qUtf8Printable(q.lastError().text()));
        return rows;
    }
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString()});
    return rows;
}

bool TDataManage::clearHistory(const Selection &selection)
{
    commit();
    QSqlDatabase db = GetAdoCon();
    if (!db.isOpen())
        return false;
    const Where w = whereOf(selection);
    QSqlQuery q(db);
    // Deletes every row of the selection; for a conversation, that means both directions.
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(w.table, w.condition));
    for (const QVariant &v : w.values)
        q.addBindValue(v);
    return q.exec();
}

bool TDataManage::createDatabase(const QString &path, QString *error)
{
    const QStringList schema = schemaStatements(error);
    if (schema.isEmpty())
        return false;
    // A separate temporary connection, so this static call never touches a store's connection.
    const QString name = connectionNameForNewStore();
    bool ok = true;
    {
        // Scoped so that the handle is destroyed before removeDatabase, which expects no live
        // handles.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opening a path that does not exist makes SQLite create an empty file there, which the
        // schema statements then fill.
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().text();
        ok = ok && execAll(db, schema, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
