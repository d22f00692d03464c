#pragma once

#include "CentralDb.h"

#include <QSqlDatabase>
#include <QString>

// The central database module of the client: the connection to the central database, opened
// the first time a window needs it (signing in to the chat server does not).
class TdmMain
{
public:
    explicit TdmMain(CentralDbSettings settings);
    ~TdmMain();
    TdmMain(const TdmMain &) = delete;
    TdmMain &operator=(const TdmMain &) = delete;

    // Opens the connection on first use; an invalid database and `error` set when it fails.
    QSqlDatabase connection(QString *error = nullptr);
    bool isOpen() const;

private:
    CentralDbSettings m_settings;
    QString m_name;
    bool m_opened = false;
};
