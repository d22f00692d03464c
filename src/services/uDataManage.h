#pragma once

#include "DataUnit.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimer>

#include <initializer_list>
#include <memory>

class TPathInfo;

// The local history of one account: room messages, trading instructions and one-to-one
// messages received on this computer, in the account's Data.sqlite. Failures never reach
// the user (the message is on screen already); they go to the diagnostic log.
class TDataManage
{
public:
    explicit TDataManage(const TPathInfo &paths);
    ~TDataManage();
    TDataManage(const TDataManage &) = delete;
    TDataManage &operator=(const TDataManage &) = delete;

    QString UserID() const { return m_userId; }
    // Read when the connection opens, at the first use after sign-in.
    void setUserID(const QString &userId) { m_userId = userId; }

    // The connection, opened on first use. A database file that does not exist is not
    // created: the connection then stays closed.
    QSqlDatabase GetAdoCon();
    // Inserts are committed together, at the latest 200 ms after the first of a group (or
    // after 500 rows, or before any read or on destruction): one disk write per group
    // instead of one per message.
    void commit();

    // Replayed history (IsHistory) is never stored a second time.
    void SaveIMMessage(const TMessageItem &AMessageItem);
    void SaveRoomMessage(const TMessageItem &AMessageItem);
    void SaveRoomOrder(const TOrderItem &AOrderItem);

    // The history viewer's selections.
    enum class HistoryKind { PubMes = 0, AloneMes = 1, ZhiLin = 2, ImMes = 3 };
    struct Selection
    {
        HistoryKind kind = HistoryKind::PubMes;
        QString deptId;
        int roomId = 0;
        QString fromUser;
        QString toUser;
    };
    struct Row
    {
        QString fromNickName;
        QString content;
        QString font;
        QString createTime;
    };
    static constexpr int PageSize = 10;
    int historyCount(const Selection &selection);
    // Page 1 holds the newest rows; each page comes oldest first.
    QList<Row> historyPage(const Selection &selection, int page);
    bool clearHistory(const Selection &selection);

    // Creates an empty history database (the template every account starts from).
    static bool createDatabase(const QString &path, QString *error = nullptr);

private:
    enum Table { ImTable, RoomTable, OrderTable, TableCount };
    bool insert(Table table, std::initializer_list<QVariant> values);

    const TPathInfo &m_paths;
    QString m_userId;
    QString m_connectionName;
    std::unique_ptr<QSqlQuery> m_inserts[TableCount]; // prepared once per connection
    bool m_reportedMissing = false;
    bool m_sequenced = false; // the open database keeps Seq: pages and counts use it
    int m_uncommitted = 0;
    QTimer m_commitTimer;
};
