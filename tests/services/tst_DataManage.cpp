// The local history store: inserts by parameter only, replayed history never stored twice,
// failures that stay silent, and the history viewer's selections and pages.
#include "uDataManage.h"
#include "uPathInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

// Builds a message with Deptid fixed to "0001", a nickname formed as the sender ID plus "昵称", and
// a fixed font string; pagesNewestFirstEachOldestFirst reads the nickname and the font back
// unchanged, so changing either here changes what that test expects.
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

// Pads the minute to two digits so that text order is time order: at(9) gives "09" and at(10)
// gives "10", and "09" sorts first, which the Expected model depends on when it compares times as
// strings.
QString at(int minute)
{
    return QStringLiteral("2026-12-16 09:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
}

// Builds an instruction row sent by 20001 in department "0001"; only the room, the time and the
// content vary between calls.
TOrderItem order(int room, const QString &time, const QString &content)
{
    TOrderItem o;
    o.RoomID = room;
    o.Deptid = QStringLiteral("0001");
    o.FromUser = QStringLiteral("20001");
    o.CreateDate = time;
    o.Content = content;
    return o;
}

// What the viewer must show for one selection, kept beside the store: rows by time, then by
// arrival; page 1 the newest ten.
class Expected
{
public:
    // Each added row takes the next arrival number, so rows with equal times keep the order in
    // which they were added, which is the order the store received them.
    void add(const QString &time, const QString &content)
    {
        m_rows.append({time, m_arrivals++, content});
    }
    // Does not reset m_arrivals; later rows still get larger arrival numbers, and only the
    // relative order matters.
    void clear() { m_rows.clear(); }
    int count() const { return int(m_rows.size()); }
    // Sorts a copy by time and then by arrival, and returns the slice for page n counted from the
    // newest end, oldest first within the page.
    QStringList page(int n) const
    {
        QList<Entry> sorted = m_rows;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
            return std::tie(a.time, a.arrival) < std::tie(b.time, b.arrival);
        });
        QStringList contents;
        // Page n ends PageSize*(n-1) rows short of the newest row. With 11 rows and a page size of
        // ten, n=1 gives end=11 and indices 1..10; n=2 gives end=1 and index 0; n=3 gives end=-9,
        // so the page is empty.
        const int end = count() - (n - 1) * TDataManage::PageSize;
        for (int i = std::max(0, end - TDataManage::PageSize); i < end; ++i)
            contents << sorted[i].content;
        return contents;
    }

private:
    struct Entry
    {
        QString time;
        int arrival;
        QString content;
    };
    QList<Entry> m_rows;
    int m_arrivals = 0;
};

// A history.sql of the version before Seq, to stand for an account's existing database.
const char *const olderSchema[] = {
    "CREATE TABLE T_ImMessages (ID INTEGER PRIMARY KEY AUTOINCREMENT, FromUser TEXT NOT NULL "
    "DEFAULT '', ToUser TEXT NOT NULL DEFAULT '', CreateTime TEXT NOT NULL DEFAULT '', Content "
    "TEXT, font TEXT, FromNickName TEXT)",
    "CREATE TABLE T_RoomMessages (ID INTEGER PRIMARY KEY AUTOINCREMENT, FromUser TEXT NOT NULL "
    "DEFAULT '', ToUser TEXT NOT NULL DEFAULT '', CreateTime TEXT NOT NULL DEFAULT '', Content "
    "TEXT, RoomID INTEGER, DeptID TEXT NOT NULL DEFAULT '', font TEXT, FromNickName TEXT)",
    "CREATE TABLE T_OrderHistory (ID INTEGER PRIMARY KEY AUTOINCREMENT, RoomID INTEGER, UserID "
    "TEXT NOT NULL DEFAULT '', DeptID TEXT NOT NULL DEFAULT '', CreateTime TEXT NOT NULL DEFAULT "
    "'', Content TEXT, ContentCode TEXT, font TEXT, FromNickName TEXT)",
    "CREATE INDEX ix_room_public ON T_RoomMessages (RoomID, DeptID, ToUser, CreateTime)",
    "CREATE INDEX ix_room_from ON T_RoomMessages (RoomID, DeptID, FromUser, CreateTime)",
    "CREATE INDEX ix_order_room ON T_OrderHistory (RoomID, DeptID, CreateTime)",
    "CREATE INDEX ix_im_pair ON T_ImMessages (FromUser, ToUser, CreateTime)",
};

} // namespace

// Each test function, and each data row, gets a fresh temporary root, path set and store, so no
// database is shared between tests.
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
    void pagesFollowTimeAcrossLateRowsAndClears_data();
    void pagesFollowTimeAcrossLateRowsAndClears();
    void rowFarBehindTakesItsPlace_data();
    void rowFarBehindTakesItsPlace();
    void olderDatabaseIsPaged_data();
    void olderDatabaseIsPaged();

private:
    // Creates the account's database file before setUserID, so the store finds an existing file
    // when it opens it; a failed creation fails the test with the store's error text.
    void signIn(const QString &user);
    void comparePages(const TDataManage::Selection &selection, const Expected &expected);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TPathInfo> m_paths;
    // The store is declared last, so it is destroyed before the paths and the temporary directory
    // that hold its file.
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
    // Destroys the store at the end of each test so its pending rows are written and its
    // connection is closed before init replaces the directory.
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
    // Each row is content that would change a statement built by pasting text into SQL; every kind
    // must store it and return it exactly.
    QTest::addColumn<QString>("content");
    QTest::newRow("quotes") << QStringLiteral("O'Brien said \"buy\"");
    QTest::newRow("injection") << QStringLiteral("'); DROP TABLE T_RoomMessages; --");
    QTest::newRow("keywords") << QStringLiteral("SELECT * FROM T_ImMessages WHERE 1=1");
    QTest::newRow("html and line breaks") << QStringLiteral("<b>多单</b>\n止损 3900\t?");
    // A null string checks that missing content reads back as an empty string.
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
        // One selection fits all three kinds: the department and room serve the room kinds, and
        // the two user IDs serve the conversation between 10001 and 30001 that the IM message was
        // saved under.
        TDataManage::Selection s{kind, u"0001"_qs, 1001, u"10001"_qs, u"30001"_qs};
        const QList<TDataManage::Row> rows = m_store->historyPage(s, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().content, content.isNull() ? QStringLiteral("") : content);
    }
    // The IM row was saved with room 0, so the public count for room 1001 holds only the one room
    // message.
    QCOMPARE(m_store->historyCount({Kind::PubMes, u"0001"_qs, 1001, {}, {}}), 1);
}

void TestDataManage::historyIsNotStoredAgain()
{
    signIn(QStringLiteral("10001"));
    TMessageItem live = roomMessage(1001, u"20001"_qs, QString(), at(1), u"live"_qs);
    TMessageItem replayed = live;
    // A copy of a live message marked as replayed history must be dropped by every save method, so
    // only the live row is counted.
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
    // A replayed instruction leaves the instruction count at zero.
    QCOMPARE(m_store->historyCount({Kind::ZhiLin, u"0001"_qs, 1001, {}, {}}), 0);
}

void TestDataManage::missingDatabaseFailsSilently()
{
    // Signed in, but the account's database is not there.
    m_store->setUserID(QStringLiteral("10002"));
    // The store is expected to report the missing file once as a warning; a warning that does not
    // match would fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no history database")));
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(1), u"x"_qs));
    // No connection is left open, and reads on a closed store return an empty page instead of
    // failing.
    QVERIFY(!m_store->GetAdoCon().isOpen());
    QVERIFY(m_store->historyPage({}, 1).isEmpty());
    // The store must not leave an empty file that would stand in for the template.
    QVERIFY(!QFile::exists(m_paths->GetUserDataFile(QStringLiteral("10002"))));
}

void TestDataManage::pagesNewestFirstEachOldestFirst()
{
    signIn(QStringLiteral("10001"));
    // Eleven messages one minute apart: one more than a page, so the oldest row falls alone onto
    // page 2.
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
    // Checks that the nickname, time and font columns are returned along with the content.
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
    // Private rows for 10001 are those sent by it or sent to it with a recipient; the public row
    // and the row between 20001 and 10002 are excluded, and the two rows keep time order.
    QCOMPARE(contents({Kind::AloneMes, u"0001"_qs, 1001, u"10001"_qs, {}}),
             (QStringList{u"mine out"_qs, u"mine in"_qs}));
    // Department is part of the selection, so the same room under "0002" is empty.
    QCOMPARE(contents({Kind::PubMes, u"0002"_qs, 1001, {}, {}}), QStringList{});
}

void TestDataManage::clearingAConversation()
{
    signIn(QStringLiteral("10001"));
    m_store->SaveIMMessage(roomMessage(0, u"10001"_qs, u"30001"_qs, at(1), u"q"_qs));
    m_store->SaveIMMessage(roomMessage(0, u"30001"_qs, u"10001"_qs, at(2), u"a"_qs));
    m_store->SaveIMMessage(roomMessage(0, u"10001"_qs, u"40001"_qs, at(3), u"other"_qs));
    using Kind = TDataManage::HistoryKind;
    // A conversation selection matches both directions between the two users; clearing it must
    // leave 10001's conversation with 40001 intact.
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
    // Opens a second connection on the same file to see what has actually been committed, and
    // returns -1 if the file cannot be opened or queried.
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
        // The handle is created inside an inner scope, so it is already destroyed here; Qt warns
        // when a connection is removed while a handle to it still exists.
        QSqlDatabase::removeDatabase(u"other"_qs);
        return n;
    };
    // Retries for up to 2000 ms, because a group commit is not immediate.
    QTRY_COMPARE_WITH_TIMEOUT(countOnDisk(), 1, 2000);
    m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, QString(), at(2), u"two"_qs));
    // The second row is not waited for; destroying the store alone must commit it.
    m_store.reset();
    QCOMPARE(countOnDisk(), 2);
}

void TestDataManage::comparePages(const TDataManage::Selection &selection, const Expected &expected)
{
    QCOMPARE(m_store->historyCount(selection), expected.count());
    // Rounds up to whole pages and checks one page past the end, which must be empty: 25 rows give
    // 3 pages, so pages 1 to 4 are checked, and 0 rows check only page 1.
    const int pages = (expected.count() + TDataManage::PageSize - 1) / TDataManage::PageSize;
    for (int n = 1; n <= pages + 1; ++n) {
        QStringList contents;
        for (const auto &row : m_store->historyPage(selection, n))
            contents << row.content;
        QCOMPARE(contents, expected.page(n));
    }
}

// Stops the test at the first page that differs.
#define COMPARE_PAGES(selection, expected)                                                         \
    do {                                                                                           \
        comparePages(selection, expected);                                                         \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

using Kind = TDataManage::HistoryKind;
// Lets HistoryKind be used as a column type in the data functions and in QFETCH.
Q_DECLARE_METATYPE(TDataManage::HistoryKind)

// Rows arrive out of time order, with equal times, between rows of other selections, and the
// selection is cleared halfway: every page and the count must still match.
void TestDataManage::pagesFollowTimeAcrossLateRowsAndClears_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("me");
    QTest::addColumn<QString>("other");
    // Beyond 100 rows, rows come later than a hundred others: they are numbered at the read.
    QTest::addColumn<int>("rows");
    QTest::newRow("public") << Kind::PubMes << QString() << QString() << 60;
    QTest::newRow("public, late behind many") << Kind::PubMes << QString() << QString() << 400;
    QTest::newRow("instructions") << Kind::ZhiLin << QString() << QString() << 60;
    QTest::newRow("conversation, both ways") << Kind::ImMes << u"10001"_qs << u"30001"_qs << 60;
    QTest::newRow("conversation, late behind many")
        << Kind::ImMes << u"10001"_qs << u"30001"_qs << 400;
    // With both user IDs the same, the direction flip in save has no effect, and every row is a
    // note from 10001 to itself.
    QTest::newRow("note to oneself") << Kind::ImMes << u"10001"_qs << u"10001"_qs << 60;
    QTest::newRow("private in a room") << Kind::AloneMes << u"10001"_qs << u"20001"_qs << 60;
}

void TestDataManage::pagesFollowTimeAcrossLateRowsAndClears()
{
    QFETCH(Kind, kind);
    QFETCH(QString, me);
    QFETCH(QString, other);
    QFETCH(int, rows);
    signIn(QStringLiteral("10001"));
    // For the public and instruction kinds the user IDs are empty; for private rows the department
    // and room place them in room 1001.
    const TDataManage::Selection selection{kind, u"0001"_qs, 1001, me, other};
    // A selection next to it, which its clearing must leave alone.
    const TDataManage::Selection neighbour =
        kind == Kind::ImMes      ? TDataManage::Selection{kind, {}, 0, me, u"40001"_qs}
        : kind == Kind::AloneMes ? TDataManage::Selection{Kind::PubMes, u"0001"_qs, 1001, {}, {}}
                                 : TDataManage::Selection{kind, u"0001"_qs, 1002, {}, {}};
    const auto save = [&](bool inSelection, int i, const QString &time, const QString &content) {
        // Odd i swaps sender and recipient, so the conversation and private selections must match
        // both directions.
        const bool back = i % 2 == 1; // the other way round, where there is one
        switch (kind) {
        case Kind::PubMes:
            m_store->SaveRoomMessage(
                roomMessage(inSelection ? 1001 : 1002, u"20001"_qs, {}, time, content));
            // Private in the same room: never part of the public pages.
            m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, u"10002"_qs, time, u"x"_qs));
            break;
        case Kind::ZhiLin:
            m_store->SaveRoomOrder(order(inSelection ? 1001 : 1002, time, content));
            break;
        case Kind::ImMes:
            if (inSelection)
                m_store->SaveIMMessage(
                    roomMessage(0, back ? other : me, back ? me : other, time, content));
            else
                m_store->SaveIMMessage(roomMessage(0, back ? u"40001"_qs : me,
                                                   back ? me : u"40001"_qs, time, content));
            break;
        case Kind::AloneMes:
            m_store->SaveRoomMessage(
                inSelection ? roomMessage(1001, back ? other : me, back ? me : other, time, content)
                            : roomMessage(1001, other, {}, time, content));
            break;
        }
    };

    // A fixed seed gives the same rows, times and split on every run, so a failure can be
    // repeated.
    QRandomGenerator random(20261216);
    Expected mine, theirs;
    int next = 0;
    const auto fill = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Only 25 distinct minutes, so many rows share a time and most arrive out of time
            // order.
            const QString time = at(int(random.bounded(25)));
            const QString content = QStringLiteral("m%1").arg(++next);
            // About three rows in four go to the selection and the rest to the neighbour.
            const bool inSelection = random.bounded(4) != 0;
            save(inSelection, i, time, content);
            (inSelection ? mine : theirs).add(time, content);
        }
    };
    fill(rows);
    COMPARE_PAGES(selection, mine);
    COMPARE_PAGES(neighbour, theirs);

    // After clearing, the model is emptied too; the neighbour's rows are kept and checked again at
    // the end.
    QVERIFY(m_store->clearHistory(selection));
    mine.clear();
    COMPARE_PAGES(selection, mine);
    fill(rows / 2);
    COMPARE_PAGES(selection, mine);
    fill(rows / 2);
    COMPARE_PAGES(selection, mine);
    COMPARE_PAGES(neighbour, theirs);
}

// A long selection in time order, then rows behind more than a hundred others: the rows before
// them keep their places, the rest are numbered again.
void TestDataManage::rowFarBehindTakesItsPlace_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("public") << Kind::PubMes;
    QTest::newRow("instructions") << Kind::ZhiLin;
    QTest::newRow("conversation") << Kind::ImMes;
}

void TestDataManage::rowFarBehindTakesItsPlace()
{
    QFETCH(Kind, kind);
    signIn(QStringLiteral("10001"));
    const TDataManage::Selection selection{kind, u"0001"_qs, 1001, u"10001"_qs, u"30001"_qs};
    Expected expected;
    int next = 0;
    const auto save = [&](int second) {
        // Turns a count of seconds after nine o'clock into a padded time: 301 gives 09:05:01, so
        // text order follows the seconds.
        const QString time = QStringLiteral("2026-12-16 %1:%2:%3")
                                 .arg(9 + second / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'));
        const QString content = QStringLiteral("m%1").arg(++next);
        // Alternates the direction of the conversation rows; the other kinds ignore it.
        const bool back = next % 2 == 0;
        if (kind == Kind::PubMes)
            m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, {}, time, content));
        else if (kind == Kind::ZhiLin)
            m_store->SaveRoomOrder(order(1001, time, content));
        else
            m_store->SaveIMMessage(roomMessage(0, back ? u"30001"_qs : u"10001"_qs,
                                               back ? u"10001"_qs : u"30001"_qs, time, content));
        expected.add(time, content);
    };
    // Three hundred rows in time order on the even seconds 0 to 598.
    for (int i = 0; i < 300; ++i)
        save(2 * i);
    COMPARE_PAGES(selection, expected);
    // Second 200 is the time of row i=100; the model places the new row after it by arrival, and
    // the store must too.
    save(200); // the same time as the 101st row: after it
    // Second 301 falls between 300 and 302, with the 149 rows from 302 to 598 after it.
    save(301); // between two rows, behind 149
    COMPARE_PAGES(selection, expected);
    save(595); // behind two: moves them up
    // Later than every row, so it goes last and becomes the newest row on page 1.
    save(1000);
    COMPARE_PAGES(selection, expected);
}

void TestDataManage::olderDatabaseIsPaged_data()
{
    QTest::addColumn<bool>("upgradable");
    QTest::newRow("upgraded on opening") << true;
    // A name the upgrade needs is taken: it is rolled back and pages come by OFFSET.
    QTest::newRow("upgrade impossible") << false;
}

void TestDataManage::olderDatabaseIsPaged()
{
    QFETCH(bool, upgradable);
    // The file is written directly in the older layout, without createDatabase, as an existing
    // account's file would be.
    const QString file = m_paths->GetUserDataFile(QStringLiteral("10001"));
    QRandomGenerator random(7);
    Expected pub, orders, talk, other;
    {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), u"older"_qs);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char *statement : olderSchema)
            QVERIFY(q.exec(QString::fromLatin1(statement)));
        if (!upgradable)
            QVERIFY(q.exec(u"CREATE TABLE ix_im_seq (x)"_qs));
        // Each round writes the same time and content to four places: a conversation in
        // alternating directions, a conversation with 40001, a public room row and an instruction.
        for (int i = 1; i <= 35; ++i) {
            const QString time = at(int(random.bounded(20)));
            const QString content = QStringLiteral("old%1").arg(i);
            const QString from = i % 2 ? u"10001"_qs : u"30001"_qs;
            const QString to = i % 2 ? u"30001"_qs : u"10001"_qs;
            QVERIFY(q.exec(QStringLiteral("INSERT INTO T_ImMessages (FromUser, ToUser, "
                                          "CreateTime, Content) VALUES ('%1', '%2', '%3', '%4')")
                               .arg(from, to, time, content)));
            talk.add(time, content);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO T_ImMessages (FromUser, ToUser, "
                                          "CreateTime, Content) VALUES ('10001', '40001', '%1', "
                                          "'%2')")
                               .arg(time, content)));
            other.add(time, content);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO T_RoomMessages (FromUser, ToUser, "
                                          "CreateTime, Content, RoomID, DeptID) VALUES ('20001', "
                                          "'', '%1', '%2', 1001, '0001')")
                               .arg(time, content)));
            pub.add(time, content);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO T_OrderHistory (RoomID, DeptID, "
                                          "CreateTime, Content) VALUES (1001, '0001', '%1', '%2')")
                               .arg(time, content)));
            orders.add(time, content);
        }
    }
    QSqlDatabase::removeDatabase(u"older"_qs);

    if (!upgradable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"upgradeSchema"_qs));
    m_store->setUserID(QStringLiteral("10001"));
    const TDataManage::Selection pubSel{Kind::PubMes, u"0001"_qs, 1001, {}, {}};
    const TDataManage::Selection orderSel{Kind::ZhiLin, u"0001"_qs, 1001, {}, {}};
    // The two user IDs are reversed from the direction most rows were written in; the selection
    // must still match both directions.
    const TDataManage::Selection talkSel{Kind::ImMes, {}, 0, u"30001"_qs, u"10001"_qs};
    const TDataManage::Selection otherSel{Kind::ImMes, {}, 0, u"10001"_qs, u"40001"_qs};
    COMPARE_PAGES(pubSel, pub);
    COMPARE_PAGES(orderSel, orders);
    COMPARE_PAGES(talkSel, talk);

    // Rows stored after opening fall into place among the older ones.
    for (int i = 1; i <= 15; ++i) {
        const QString time = at(int(random.bounded(20)));
        const QString content = QStringLiteral("new%1").arg(i);
        m_store->SaveIMMessage(roomMessage(0, u"30001"_qs, u"10001"_qs, time, content));
        talk.add(time, content);
        m_store->SaveRoomMessage(roomMessage(1001, u"20001"_qs, {}, time, content));
        pub.add(time, content);
        m_store->SaveRoomOrder(order(1001, time, content));
        orders.add(time, content);
    }
    COMPARE_PAGES(pubSel, pub);
    COMPARE_PAGES(orderSel, orders);
    COMPARE_PAGES(talkSel, talk);
    QVERIFY(m_store->clearHistory(talkSel));
    talk.clear();
    COMPARE_PAGES(talkSel, talk);
    // Clearing the conversation with 30001 leaves the 35 rows with 40001 in their place.
    COMPARE_PAGES(otherSel, other);
}

// Runs the tests with a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestDataManage)
#include "tst_DataManage.moc"
