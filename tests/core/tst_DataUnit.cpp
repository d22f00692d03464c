// The course window of a room and the local clock it is measured on.
#include "DataUnit.h"

#include <QTest>

class TestDataUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void haveCourse_data();
    void haveCourse();
    void localClockSeconds_data();
    void localClockSeconds();
};

void TestDataUnit::haveCourse_data()
{
    QTest::addColumn<quint32>("begin");
    QTest::addColumn<quint32>("end");
    QTest::addColumn<bool>("course");
    // The clock handed to isHaveCourseAt returns this same instant, so every row is placed
    // relative to it.
    const quint32 now = 1'800'000'000;
    // Zero for both times means that no course window was set.
    QTest::newRow("never set") << 0u << 0u << false;
    QTest::newRow("running") << now - 60 << now + 60 << true;
    // The window includes its begin second and excludes its end second, as the next row shows.
    QTest::newRow("begins this second") << now << now + 1 << true;
    QTest::newRow("ends this second") << now - 60 << now << false;
    QTest::newRow("not yet begun") << now + 1 << now + 60 << false;
    QTest::newRow("over") << now - 120 << now - 60 << false;
    // An end beyond the signed 32-bit range must still count as later than now.
    QTest::newRow("end beyond 2038") << now - 1 << 4'000'000'000u << true;
}

void TestDataUnit::haveCourse()
{
    QFETCH(quint32, begin);
    QFETCH(quint32, end);
    TRoomItem room;
    room.SVBeginTime = begin;
    room.SVEndTime = end;
    QTEST(room.isHaveCourseAt([] { return qint64(1'800'000'000); }), "course");
}

void TestDataUnit::localClockSeconds_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0)) << qint64(0);
    QTest::newRow("a day and a second")
        << QDateTime(QDate(1970, 1, 2), QTime(0, 0, 1)) << qint64(86401);
    // Milliseconds round to the nearest second: 700 ms rounds up here, and 300 ms rounds down in
    // the next row.
    QTest::newRow("rounds to nearest")
        << QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5, 700)) << qint64(1797413406);
    QTest::newRow("below half") << QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5, 300))
                                << qint64(1797413405);
}

// The wall clock counts as is, whatever the time zone.
void TestDataUnit::localClockSeconds()
{
    QFETCH(QDateTime, local);
    QTEST(TRoomItem::localClockSeconds(local), "seconds");
}

QTEST_GUILESS_MAIN(TestDataUnit)
#include "tst_DataUnit.moc"
