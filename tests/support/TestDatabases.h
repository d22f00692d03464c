#pragma once

#include "CentralDb.h"

#include <QString>

// Where tests find a PostgreSQL server: the test script starts a throwaway cluster on a
// loopback port and sets BW_TEST_PG_HOST, BW_TEST_PG_PORT, BW_TEST_PG_USER and
// BW_TEST_PG_PASSWORD. Without them the PostgreSQL cases skip.
namespace TestDatabases {

bool postgresAvailable();
// A new, empty PostgreSQL database for one test; its settings come back.
CentralDbSettings freshPostgres(QString *error);
CentralDbSettings freshSqlite(const QString &folder);

} // namespace TestDatabases
