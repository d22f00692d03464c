#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class ProfileFile;

// Where the central database is. QSQLITE with a file is the embedded default; QPSQL takes
// host, port, name, user and password; QODBC a DSN (SQL Server through FreeTDS, say).
struct CentralDbSettings
{
    QString driver = QStringLiteral("QSQLITE");
    QString database = QStringLiteral("central.sqlite"); // file (QSQLITE) or database name
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: the driver's default
    QString user;
    QString password;
    QString dsn;
    QString options; // driver connect options, passed as they are
};

// Reads [section] Driver, Database, Host, Port, User, Password, DSN, Options. A relative
// SQLite file is taken relative to `baseFolder`.
CentralDbSettings readCentralDbSettings(const ProfileFile &file, const QString &section,
                                        const QString &baseFolder);

// The central database: opening a connection from the settings and creating the schema.
// No widgets: the chat server uses it as well as the administration windows.
namespace CentralDb {

enum class Dialect { SQLite, PostgreSQL, Other };

// Opens (or reuses) the named connection. On failure `error` holds the driver's text, never
// a credential.
QSqlDatabase open(const CentralDbSettings &settings, const QString &connectionName,
                  QString *error = nullptr);
Dialect dialectOf(const QSqlDatabase &db);

// Creates every table, index and function of the schema in an empty database.
bool createSchema(QSqlDatabase &db, QString *error = nullptr);
// Runs a script of statements separated by ";" (quotes, comments and $$ bodies respected),
// in one transaction.
bool runScript(QSqlDatabase &db, const QString &script, QString *error = nullptr);
QStringList splitStatements(const QString &script);

// Whether two comma-separated goods-code lists share a code (the contract of
// ufn_GetTradeGoods).
int sharedGoodsCount(const QString &goods, const QString &selected);

} // namespace CentralDb
