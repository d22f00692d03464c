/*
 * Owns one lazily opened central-database connection, registered under a name unique to each
 * instance, and removes that connection when destroyed.
 */
#include "fdmMain.h"

#include <QUuid>

TdmMain::TdmMain(CentralDbSettings settings)
    : m_settings(std::move(settings))
    , m_name(QStringLiteral("dmMain-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

TdmMain::~TdmMain()
{
    if (m_opened) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QSqlDatabase TdmMain::connection(QString *error)
{
    QSqlDatabase db = CentralDb::open(m_settings, m_name, error);
    // Stays true once a valid connection was registered, so the destructor removes it even if
    // opening failed.
    m_opened = m_opened || db.isValid();
    return db.isOpen() ? db : QSqlDatabase();
}

bool TdmMain::isOpen() const
{
    return m_opened && QSqlDatabase::database(m_name, false).isOpen();
}
