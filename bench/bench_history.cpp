// The local history store: inserts through SaveRoomMessage and pages of the history viewer
// on a 1,000,000-row selection, each next to plain SQLite measured in the same run.
#include "uDataManage.h"
#include "uPathInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds the i-th test row; only the time of day and the trailing #i in the content change with i.
// For example, i = 3725 gives 01:02:05, because 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60
// = 5.
TMessageItem message(int i)
{
    TMessageItem m;
    m.RoomID = 1001;
    m.Deptid = QStringLiteral("0001");
    m.FromUser = QStringLiteral("20001");
    m.FromNickName = QStringLiteral("王老师");
    m.CreateDate = QStringLiteral("2026-12-16 %1:%2:%3")
                       .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                       .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
    m.Content =
        QStringLiteral("<font color=\"#800080\">螺纹钢 3950 附近轻仓做多，止损 3900 #%1</font>")
            .arg(i);
    m.FontString = QStringLiteral("宋体|12|8388736|0|0|0");
    return m;
}

// Takes the samples by value so that sorting leaves the caller's vector alone. With the 21 runs
// below, v.size() / 2 = 10 is the true middle element. At least one sample is needed.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Plain SQLite as it comes: rollback journal, full sync, one autocommit insert per row.
double baselineInsertsPerSecond(const QString &file, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, FromUser TEXT, ToUser "
                 "TEXT, CreateTime TEXT, Content TEXT, RoomID INTEGER, DeptID TEXT, font TEXT, "
                 "FromNickName TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &stmt,
                       nullptr);
    QElapsedTimer t;
    t.start();
    // No transaction is opened, so each sqlite3_step commits on its own; that is the cost this
    // baseline stands for.
    for (int i = 0; i < rows; ++i) {
        const TMessageItem m = message(i);
        // These UTF-8 arrays only need to live until the binds below, because SQLITE_TRANSIENT
        // makes SQLite take its own copy at bind time.
        const QByteArray from = m.FromUser.toUtf8(), time = m.CreateDate.toUtf8(),
                         content = m.Content.toUtf8(), dept = m.Deptid.toUtf8(),
                         font = m.FontString.toUtf8(), nick = m.FromNickName.toUtf8();
        sqlite3_bind_text(stmt, 1, from.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC is enough here because a string literal outlives the statement.
        sqlite3_bind_text(stmt, 2, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, time.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, content.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 5, m.RoomID);
        sqlite3_bind_text(stmt, 6, dept.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 7, font.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 8, nick.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    // The time is taken before finalize and close, so teardown is not counted.
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Rows per second: for example, 2000 rows in 0.5 s give 4000/s.
    return rows / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // QTemporaryDir removes the directory and every database in it when main returns.
    QTemporaryDir dir;
    const TPathInfo paths(dir.path());
    const QString user = QStringLiteral("bench");

    // 1. Inserts through the store.
    TDataManage::createDatabase(paths.GetUserDataFile(user));
    double storeRate = 0;
    {
        TDataManage store(paths);
        store.setUserID(user);
        // Opens the connection before the timer starts, so connecting is not part of the insert
        // rate.
        store.GetAdoCon();
        constexpr int rows = 100000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i)
            store.SaveRoomMessage(message(i));
        storeRate = rows / (double(t.nsecsElapsed()) / 1e9);
    }
    // The printed ratio divides two rates, so the different row counts do not skew it.
    const int baselineRows = 2000;
    const double baseRate =
        baselineInsertsPerSecond(dir.filePath(QStringLiteral("baseline.sqlite")), baselineRows);
    std::printf("inserts: SaveRoomMessage %.0f/s (100,000 rows); plain SQLite autocommit "
                "%.0f/s (%d rows); ratio %.1fx (goal >= 20,000/s)\n",
                storeRate, baseRate, baselineRows, storeRate / baseRate);

    // 2. Pages of a 1,000,000-row selection (filled in one transaction: setup, not measured).
    const QString bigUser = QStringLiteral("big");
    TDataManage::createDatabase(paths.GetUserDataFile(bigUser));
    TDataManage store(paths);
    store.setUserID(bigUser);
    QSqlDatabase db = store.GetAdoCon();
    // One transaction around the million setup inserts keeps the setup short; none of it is timed.
    db.transaction();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO T_RoomMessages (FromUser, ToUser, CreateTime, "
                                 "Content, RoomID, DeptID, font, FromNickName) VALUES "
                                 "(?, '', ?, ?, 1001, '0001', ?, ?)"));
        for (int i = 0; i < 1000000; ++i) {
            const TMessageItem m = message(i);
            q.bindValue(0, m.FromUser);
            // CreateTime is a fixed prefix followed by i padded to eight digits, so text order
            // equals insert order and no two rows share a time. For example, i = 42 ends in
            // 00000042.
            q.bindValue(1, QStringLiteral("2026-%1").arg(i, 8, 10, QLatin1Char('0')));
            q.bindValue(2, m.Content);
            q.bindValue(3, m.FontString);
            q.bindValue(4, m.FromNickName);
            q.exec();
        }
    }
    db.commit();
    const TDataManage::Selection pub{
        TDataManage::HistoryKind::PubMes, QStringLiteral("0001"), 1001, {}, {}};
    // The printed count shows how many of the million rows this selection covers.
    std::printf("selection rows: %d\n", store.historyCount(pub));
    // For the 10-row baseline query, page 5000 starts at offset 49,990, so OFFSET has to step over
    // almost 50,000 rows.
    for (const int page : {1, 5000}) {
        std::vector<double> ours, plain;
        // Each run measures the store first and then the baseline, so both see a similar cache
        // state. The median of 21 runs damps single slow runs.
        for (int run = 0; run < 21; ++run) {
            QElapsedTimer t;
            t.start();
            const auto rows = store.historyPage(pub, page);
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            // A page of the wrong size is reported, but its time is still recorded.
            if (rows.size() != TDataManage::PageSize)
                std::printf("unexpected page size %lld\n", static_cast<long long>(rows.size()));

            // Baseline: the straightforward query, OFFSET over the rows themselves.
            QSqlQuery q(db);
            // Preparing the statement happens inside the timed span, so each baseline sample
            // includes it. NOT INDEXED makes SQLite ignore every index on the table.
            t.restart();
            q.prepare(QStringLiteral("SELECT FromNickName, Content, font, CreateTime FROM "
                                     "T_RoomMessages NOT INDEXED WHERE RoomID = ? AND DeptID = ? "
                                     "AND ToUser = '' ORDER BY CreateTime DESC LIMIT 10 OFFSET ?"));
            q.addBindValue(1001);
            q.addBindValue(QStringLiteral("0001"));
            q.addBindValue((page - 1) * 10);
            q.exec();
            // Steps through every result row so that the whole query is evaluated.
            while (q.next()) {
            }
            plain.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("page %d: historyPage %.3f ms (median of 21; goal < 1 ms); plain OFFSET "
                    "query without the index %.3f ms\n",
                    page, medianMs(ours), medianMs(plain));
    }
    return 0;
}
