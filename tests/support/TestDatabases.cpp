/*
 * Provides settings for a throwaway database. SQLite gets a central.sqlite file in a given folder.
 * PostgreSQL gets a new, uniquely named database, created through an admin connection to the
 * "postgres" database, with host, port, user and password read from the environment.
 */
#include "TestDatabases.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace TestDatabases {

bool postgresAvailable()
{
    return !qEnvironmentVariable("BW_TEST_PG_PORT").isEmpty();
}

static CentralDbSettings postgresSettings(const QString &database)
{
    CentralDbSettings s;
    s.driver = QStringLiteral("QPSQL");
    s.host = qEnvironmentVariable("BW_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    s.port = qEnvironmentVariableIntValue("BW_TEST_PG_PORT");
    s.user = qEnvironmentVariable("BW_TEST_PG_USER", QStringLiteral("postgres"));
    s.password = qEnvironmentVariable("BW_TEST_PG_PASSWORD");
    s.database = database;
    return s;
}

CentralDbSettings freshPostgres(QString *error)
{
    // "bw_" plus the first 16 hex digits of a brace-free UUID gives a 19-character name that
    // starts with a letter.
    const QString name =
        QStringLiteral("bw_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    {
        // The scope destroys every handle to the admin connection before removeDatabase, which Qt
        // requires to drop the connection without a still-in-use warning.
        QSqlDatabase admin = CentralDb::open(postgresSettings(QStringLiteral("postgres")),
                                             QStringLiteral("pg-admin"), error);
        if (admin.isOpen()) {
            QSqlQuery q(admin);
            // The name is ours (hex digits), not outside input.
            if (!q.exec(QStringLiteral("CREATE DATABASE ") + name) && error)
                *error = q.lastError().text();
            admin.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pg-admin"));
    // The settings come back even when creation failed, so callers must check the error text.
    return postgresSettings(name);
}

CentralDbSettings freshSqlite(const QString &folder)
{
    CentralDbSettings s;
    s.database = QDir(folder).filePath(QStringLiteral("central.sqlite"));
    return s;
}

} // namespace TestDatabases
