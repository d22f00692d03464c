#include "CentralDb.h"

#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Parses a comma list into a set of trimmed, lowercased codes and drops empty items, so "
// cu,,AL,cu" gives {"cu","al"} and duplicates count once.
QSet<QString> goodsCodes(const QString &list)
{
    QSet<QString> codes;
    for (const QString &item : list.split(u',')) {
        const QString code = item.trimmed().toLower();
        if (!code.isEmpty())
            codes.insert(code);
    }
    return codes;
}

// SQLite entry point for ufn_GetTradeGoods. A missing or NULL argument becomes an empty list, so
// the result is 0. Text is read with its byte length rather than relying on a terminator.
void sqliteSharedGoods(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const auto text = [&](int i) {
        if (i >= argc || sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return QString();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[i])),
                                 sqlite3_value_bytes(argv[i]));
    };
    sqlite3_result_int(context, CentralDb::sharedGoodsCount(text(0), text(1)));
}

void registerSqliteFunctions(QSqlDatabase &db)
{
    // Registration happens only when the driver exposes a raw sqlite3* handle. For any other
    // handle, or a null one, the connection is left without the function and nothing is reported.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    if (!sqlite)
        return;
    // Declared deterministic with exactly two arguments. Its return code is not checked, so a
    // failed registration shows up only when a query calls the function.
    sqlite3_create_function_v2(sqlite, "ufn_GetTradeGoods", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, sqliteSharedGoods, nullptr, nullptr, nullptr);
}

} // namespace

CentralDbSettings readCentralDbSettings(const ProfileFile &file, const QString &section,
                                        const QString &baseFolder)
{
    const CentralDbSettings def;
    CentralDbSettings s;
    // Only Driver, Database, Host and Port fall back to the CentralDbSettings defaults. Driver is
    // uppercased so that "qsqlite" in the profile matches the QSQLITE checks here and in open.
    s.driver = file.readString(section, u"Driver", def.driver).toUpper();
    s.database = file.readString(section, u"Database", def.database);
    s.host = file.readString(section, u"Host", def.host);
    s.port = file.readInteger(section, u"Port", def.port);
    s.user = file.readString(section, u"User");
    s.password = file.readString(section, u"Password");
    s.dsn = file.readString(section, u"DSN");
    s.options = file.readString(section, u"Options");
    // A relative SQLite file is anchored to baseFolder: "central.sqlite" with base "/srv/crm"
    // becomes "/srv/crm/central.sqlite". ":memory:" and absolute paths are kept as they are.
    if (s.driver == u"QSQLITE" && s.database != u":memory:" && QDir::isRelativePath(s.database))
        s.database = QDir(baseFolder).filePath(s.database);
    return s;
}

QSqlDatabase CentralDb::open(const CentralDbSettings &settings, const QString &connectionName,
                             QString *error)
{
    // An existing connection of this name is reused as it is, and the settings passed now are
    // ignored. Only a new name registers the configured driver.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(settings.driver, connectionName);
    if (db.isOpen())
        return db;
    // addDatabase yields an invalid handle when the driver cannot be loaded. The caller gets that
    // invalid database back together with the message.
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("the database driver %1 is not available").arg(settings.driver);
        return db;
    }
    // ODBC connects through the DSN alone, so Database, Host and Port are not applied for QODBC.
    if (settings.driver == u"QODBC") {
        db.setDatabaseName(settings.dsn);
    } else {
        db.setDatabaseName(settings.database);
        db.setHostName(settings.host);
        // Port 0 leaves the driver's own default port.
        if (settings.port > 0)
            db.setPort(settings.port);
    }
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setConnectOptions(settings.options);
    // On a failed open the unopened database is still returned, so callers must test isOpen rather
    // than isValid.
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return db;
    }
    if (dialectOf(db) == Dialect::SQLite) {
        registerSqliteFunctions(db);
        QSqlQuery pragma(db);
        // Waits up to 5000 ms for a lock held by another connection before a statement fails as
        // busy.
        pragma.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        // WAL lets readers proceed while a writer commits.
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // In WAL mode this stays consistent; only the last commits may be lost on power loss.
        pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return db;
}

CentralDb::Dialect CentralDb::dialectOf(const QSqlDatabase &db)
{
    if (db.driverName() == u"QSQLITE")
        return Dialect::SQLite;
    if (db.driverName() == u"QPSQL")
        return Dialect::PostgreSQL;
    return Dialect::Other;
}

bool CentralDb::createSchema(QSqlDatabase &db, QString *error)
{
    const Dialect dialect = dialectOf(db);
    // Only SQLite and PostgreSQL have scripts. Any other driver fails here without touching the
    // database.
    if (dialect == Dialect::Other) {
        if (error)
            *error = QStringLiteral("no schema script for the driver %1").arg(db.driverName());
        return false;
    }
    // The scripts are read from the Qt resource system, so they have to be compiled into the
    // program.
    QFile file(dialect == Dialect::SQLite ? QStringLiteral(":/schema/sqlite.sql")
                                          : QStringLiteral(":/schema/postgres.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the schema script is missing");
        return false;
    }
    return runScript(db, QString::fromUtf8(file.readAll()), error);
}

// Cuts a script at semicolons outside quotes, line comments and $$ bodies, trimming each statement
// and dropping empty ones. Example: "a; -- x;\nb 'c;d';" yields "a" and "b 'c;d'".
QStringList CentralDb::splitStatements(const QString &script)
{
    QStringList statements;
    QString current;
    // Code is plain SQL. Single and Double are inside '...' or "...". Dollar is inside a body
    // opened by the bare $$; tagged forms such as $fn$ are not recognised.
    enum class State { Code, Single, Double, Dollar } state = State::Code;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < script.size() ? script.at(i + 1) : QChar();
        switch (state) {
        case State::Code:
            // Checked only in the Code state, so "--" inside a string or a $$ body stays part of
            // the statement.
            if (c == u'-' && next == u'-') {
                // A line comment: skip to the end of the line.
                while (i < script.size() && script.at(i) != u'\n')
                    ++i;
                // The comment text is dropped, but a newline is kept so tokens on either side stay
                // apart. The loop's ++i then steps past the original newline.
                current += u'\n';
                continue;
            }
            // A semicolon in Code ends the statement and is not kept in it.
            if (c == u';') {
                if (!current.trimmed().isEmpty())
                    statements.append(current.trimmed());
                current.clear();
                continue;
            }
            if (c == u'\'')
                state = State::Single;
            else if (c == u'"')
                state = State::Double;
            else if (c == u'$' && next == u'$') {
                // Both dollar signs are copied and skipped together, so the second $ is not read
                // again as a closer.
                state = State::Dollar;
                current += QStringLiteral("$$");
                ++i;
                continue;
            }
            break;
        case State::Single:
            if (c == u'\'')
                state = State::Code; // a doubled quote re-enters at once
            break;
        case State::Double:
            if (c == u'"')
                state = State::Code;
            break;
        case State::Dollar:
            // The next bare $$ closes the body, with the same two-character step as the opener.
            if (c == u'$' && next == u'$') {
                state = State::Code;
                current += QStringLiteral("$$");
                ++i;
                continue;
            }
            break;
        }
        current += c;
    }
    // Text after the last semicolon still forms a statement, so a script need not end with ';'.
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

bool CentralDb::runScript(QSqlDatabase &db, const QString &script, QString *error)
{
    // All statements share one transaction. The first failure rolls back everything run before it.
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString &statement : splitStatements(script)) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text() + QStringLiteral(" in: ") + statement.left(80);
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

// Counts the distinct codes present in both lists, ignoring case and surrounding spaces. "CU,
// al,zn" and "AL,cu" share cu and al, giving 2; an empty list on either side gives 0.
int CentralDb::sharedGoodsCount(const QString &goods, const QString &selected)
{
    return int(goodsCodes(goods).intersect(goodsCodes(selected)).size());
}
