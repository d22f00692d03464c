// The local history store: inserts by parameter only, replayed history never stored twice,
// failures that stay silent, and the history viewer's selections and pages.
#include "uDataManage.h"
#include "uPathInfo.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

TMessageItem roomMessage(int room, const QString &from, const QString &to, const QString &time,
                         const QString &content)
{
    TMessageItem m;
    m.RoomID = room;
    m.Deptid = QStringLiteral("0001");
    m.FromUser = from;
    m.ToUser = to;
    m.FromNickName = from + QStringLiteral("昵称");
    m.CreateDate = time;
    m.Content = content;
    m.FontString = QStringLiteral("宋体|12|8388736|0|0|0");
    return m;
}

QString at(int minute)
{
    return QStringLiteral("2026-12-16 09:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestDataManage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contentStoredUnchanged_data();
    void contentStoredUnchanged();
    void historyIsNotStoredAgain();
    void missingDatabaseFailsSilently();
    void pagesNewestFirstEachOldestFirst();
    void selectionsKeepKindsApart();
    void clearingAConversation();
    void groupCommitReachesTheDisk();

private:
    void signIn(const QString &user);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TPathInfo> m_paths;
    std::unique_ptr<TDataManage> m_store;
};

void TestDataManage::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_paths = std::make_unique<TPathInfo>(m_root->path());
    m_store = std::make_unique<TDataManage>(*m_paths);
}

void TestDataManage::cleanup()
{
    m_store.reset();
}

void TestDataManage::signIn(const QString &user)
{
    QString error;
    QVERIFY2(TDataManage::createDatabase(m_paths->GetUserDataFile(user), &error),
             qPrintable(error));
    m_store->setUserID(user);
}

void TestDataManage::contentStoredUnchanged_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("quotes") << QStringLiteral("O'Brien said \"buy\"");
    QTest::newRow("injection") << QStringLiteral("'); DROP TABLE T_RoomMessages; --");
    QTest::newRow("keywords") << QStringLiteral("SELECT * FROM T_ImMessages WHERE 1=1");
    QTest::newRow("html and line breaks") << QStringLiteral("<b>多单</b>\n止损 3900\t?");
    QTest::newRow("empty") << QString();
}

void TestDataManage::contentStoredUnchanged()
{
    QFETCH(QString, content);
    signIn(QStringLiteral("10001"));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(1), content));
    TOrderItem order;
    order.RoomID = 1001;
    order.Deptid = QStringLiteral("0001");
    order.FromUser = QStringLiteral("20001");
    order.CreateDate = at(2);
    order.Content = content;
    order.HideString = content;
    m_store->SaveRoomOrder(order);
    TMessageItem im = roomMessage(0, u"10001"_qs, u"30001"_qs, at(3), content);
    m_store->SaveIMMessage(im);

    using Kind = TDataManage::HistoryKind;
    for (const Kind kind : {Kind::PubMes, Kind::ZhiLin, Kind::ImMes}) {
        TDataManage::Selection s{kind, u"0001"_qs, 1001, u"10001"_qs, u"30001"_qs};
        const QList<TDataManage::Row> rows = m_store->historyPage(s, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().content, content.isNull() ? QStringLiteral("") : content);
    }
    QCOMPARE(m_store->historyCount({Kind::PubMes, u"0001"_qs, 1001, {}, {}}), 1);
}

void TestDataManage::historyIsNotStoredAgain()
{
    signIn(QStringLiteral("10001"));
    TMessageItem live = roomMessage(1001, u"20001"_qs, QString(), at(1), u"live"_qs);
    TMessageItem replayed = live;
    replayed.IsHistory = true;
    m_store->SaveRoomMessage(live);
    m_store->SaveRoomMessage(replayed);
    m_store->SaveIMMessage(replayed);
    TOrderItem order;
    order.RoomID = 1001;
    order.Deptid = QStringLiteral("0001");
    order.IsHistory = true;
    m_store->SaveRoomOrder(order);
    using Kind = TDataManage::HistoryKind;
    QCOMPARE(m_store->historyCount({Kind::PubMes, u"0001"_qs, 1001, {}, {}}), 1);
    QCOMPARE(m_store->historyCount({Kind::ZhiLin, u"0001"_qs, 1001, {}, {}}), 0);
}

void TestDataManage::missingDatabaseFailsSilently()
{
    // Signed in, but the account's database is not there.
    m_store->setUserID(QStringLiteral("10002"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no history database")));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(1), u"x"_qs));
    QVERIFY(!m_store->GetAdoCon().isOpen());
    QVERIFY(m_store->historyPage({}, 1).isEmpty());
    // The store must not leave an empty file that would stand in for the template.
    QVERIFY(!QFile::exists(m_paths->GetUserDataFile(QStringLiteral("10002"))));
}

void TestDataManage::pagesNewestFirstEachOldestFirst()
{
    signIn(QStringLiteral("10001"));
    for (int i = 1; i <= 11; ++i)
        m_store->SaveRoomMessage(
            roomMessage(1001, u"20001"_qs, QString(), at(i), QStringLiteral("m%1").arg(i)));
    const TDataManage::Selection pub{TDataManage::HistoryKind::PubMes, u"0001"_qs, 1001, {}, {}};
    QCOMPARE(m_store->historyCount(pub), 11);
    QStringList first, second;
    for (const auto &row : m_store->historyPage(pub, 1))
        first << row.content;
    for (const auto &row : m_store->historyPage(pub, 2))
        second << row.content;
    QCOMPARE(first, (QStringList{u"m2"_qs, u"m3"_qs, u"m4"_qs, u"m5"_qs, u"m6"_qs, u"m7"_qs,
                                 u"m8"_qs, u"m9"_qs, u"m10"_qs, u"m11"_qs}));
    QCOMPARE(second, QStringList{u"m1"_qs});
    QVERIFY(m_store->historyPage(pub, 3).isEmpty());
    const TDataManage::Row row = m_store->historyPage(pub, 2).first();
    QCOMPARE(row.fromNickName, QStringLiteral("20001昵称"));
    QCOMPARE(row.createTime, at(1));
    QCOMPARE(row.font, QStringLiteral("宋体|12|8388736|0|0|0"));
}

void TestDataManage::selectionsKeepKindsApart()
{
    signIn(QStringLiteral("10001"));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(1), u"public"_qs));
    m_store->SaveRoomMessage(roomMessage(1001, u"10001"_qs, u"20001"_qs, at(2), u"mine out"_qs));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, u"10001"_qs, at(3), u"mine in"_qs));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, u"10002"_qs, at(4), u"theirs"_qs));
    m_store->SaveRoomMessage(roomMessage(1002, u"20001"_qs, QString(), at(5), u"other room"_qs));
    using Kind = TDataManage::HistoryKind;
    const auto contents = [&](TDataManage::Selection s) {
        QStringList c;
        for (const auto &row : m_store->historyPage(s, 1))
            c << row.content;
        return c;
    };
    QCOMPARE(contents({Kind::PubMes, u"0001"_qs, 1001, {}, {}}), QStringList{u"public"_qs});
    QCOMPARE(contents({Kind::AloneMes, u"0001"_qs, 1001, u"10001"_qs, {}}),
             (QStringList{u"mine out"_qs, u"mine in"_qs}));
    QCOMPARE(contents({Kind::PubMes, u"0002"_qs, 1001, {}, {}}), QStringList{});
}

void TestDataManage::clearingAConversation()
{
    signIn(QStringLiteral("10001"));
    m_store->SaveIMMessage(roomMessage(0, u"10001"_qs, u"30001"_qs, at(1), u"q"_qs));
    m_store->SaveIMMessage(roomMessage(0, u"30001"_qs, u"10001"_qs, at(2), u"a"_qs));
    m_store->SaveIMMessage(roomMessage(0, u"10001"_qs, u"40001"_qs, at(3), u"other"_qs));
    using Kind = TDataManage::HistoryKind;
    const TDataManage::Selection talk{Kind::ImMes, {}, 0, u"10001"_qs, u"30001"_qs};
    QCOMPARE(m_store->historyCount(talk), 2);
    QVERIFY(m_store->clearHistory(talk));
    QCOMPARE(m_store->historyCount(talk), 0);
    QCOMPARE(m_store->historyCount({Kind::ImMes, {}, 0, u"10001"_qs, u"40001"_qs}), 1);
}

// Rows are committed in groups: another reader sees them shortly, and on destruction.
void TestDataManage::groupCommitReachesTheDisk()
{
    signIn(QStringLiteral("10001"));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(1), u"one"_qs));
    const auto countOnDisk = [&] {
        int n = -1;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), u"other"_qs);
            other.setDatabaseName(m_paths->GetUserDataFile(QStringLiteral("10001")));
            if (other.open()) {
                QSqlQuery q(other);
                if (q.exec(QStringLiteral("SELECT COUNT(*) FROM T_RoomMessages")) && q.next())
                    n = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(u"other"_qs);
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(countOnDisk(), 1, 2000);
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(2), u"two"_qs));
    m_store.reset();
    QCOMPARE(countOnDisk(), 2);
}

QTEST_GUILESS_MAIN(TestDataManage)
#include "tst_DataManage.moc"
