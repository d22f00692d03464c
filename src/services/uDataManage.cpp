#include "uDataManage.h"

#include "uPathInfo.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <utility>

namespace {

QString connectionNameForNewStore()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("history-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Text columns hold '' rather than NULL, so that "empty" selections match.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

struct Where
{
    QString table;
    QString condition;
    QString index;
    QVariantList values;
};

Where whereOf(const TDataManage::Selection &s)
{
    using Kind = TDataManage::HistoryKind;
    switch (s.kind) {
    case Kind::PubMes:
        return {QStringLiteral("T_RoomMessages"),
                QStringLiteral("RoomID = ? AND DeptID = ? AND ToUser = ''"),
                QStringLiteral("ix_room_public"),
                {s.roomId, text(s.deptId)}};
    case Kind::AloneMes:
        return {QStringLiteral("T_RoomMessages"),
                QStringLiteral("RoomID = ? AND DeptID = ? AND ((FromUser = ? AND ToUser <> '') "
                               "OR ToUser = ?)"),
                QString(),
                {s.roomId, text(s.deptId), text(s.fromUser), text(s.fromUser)}};
    case Kind::ZhiLin:
        return {QStringLiteral("T_OrderHistory"),
                QStringLiteral("RoomID = ? AND DeptID = ?"),
                QStringLiteral("ix_order_room"),
                {s.roomId, text(s.deptId)}};
    case Kind::ImMes:
        return {QStringLiteral("T_ImMessages"),
                QStringLiteral("(FromUser = ? AND ToUser = ?) OR (FromUser = ? AND ToUser = ?)"),
                QString(),
                {text(s.fromUser), text(s.toUser), text(s.toUser), text(s.fromUser)}};
    }
    return {};
}

} // namespace

TDataManage::TDataManage(const TPathInfo &paths)
    : m_paths(paths)
    , m_connectionName(connectionNameForNewStore())
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(200);
    QObject::connect(&m_commitTimer, &QTimer::timeout, &m_commitTimer, [this] { commit(); });
}

void TDataManage::commit()
{
    m_commitTimer.stop();
    if (m_uncommitted == 0)
        return;
    m_uncommitted = 0;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen() && !db.commit())
        qWarning("[TDataManage.commit] %s", qUtf8Printable(db.lastError().text()));
}

TDataManage::~TDataManage()
{
    commit();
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
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return db;
}

bool TDataManage::insert(Table table, std::initializer_list<QVariant> values)
{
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
            query.reset();
            return false;
        }
    }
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
    if (++m_uncommitted >= 500)
        commit();
    return ok;
}

void TDataManage::SaveIMMessage(const TMessageItem &m)
{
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
    commit();
    QSqlDatabase db = GetAdoCon();
    if (!db.isOpen())
        return 0;
    const Where w = whereOf(selection);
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
    if (!db.isOpen() || page < 1)
        return rows;
    const Where w = whereOf(selection);
    // The page's IDs come from the index alone, however deep the page; only its ten rows
    // are then read from the table.
    const QString index = w.index.isEmpty() ? QString() : QStringLiteral(" INDEXED BY ") + w.index;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT FromNickName, Content, font, CreateTime FROM %1 WHERE ID IN "
                             "(SELECT ID FROM %1%2 WHERE %3 ORDER BY CreateTime DESC "
                             "LIMIT ? OFFSET ?) ORDER BY CreateTime, ID")
                  .arg(w.table, index, w.condition));
    for (const QVariant &v : w.values)
        q.addBindValue(v);
    q.addBindValue(PageSize);
    q.addBindValue(qint64(page - 1) * PageSize);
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
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(w.table, w.condition));
    for (const QVariant &v : w.values)
        q.addBindValue(v);
    return q.exec();
}

bool TDataManage::createDatabase(const QString &path, QString *error)
{
    QFile ddl(QStringLiteral(":/history/history.sql"));
    if (!ddl.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the history schema is missing");
        return false;
    }
    const QString name = connectionNameForNewStore();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        // Comments first, then statements: the script holds no quoted text.
        QString script;
        for (const QString &line : QString::fromUtf8(ddl.readAll()).split(u'\n')) {
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                script += line + u'\n';
        }
        for (const QString &statement : script.split(u';', Qt::SkipEmptyParts)) {
            if (!ok || statement.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok && error)
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
