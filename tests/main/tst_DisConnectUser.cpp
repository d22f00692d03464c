// Forcing a user offline: the hint names the user, an empty reason is refused with its message
// and nothing sent, a reason goes out trimmed and at most 100 characters long.
#include "ScriptedMessageBoxes.h"
#include "TestPeer.h"
#include "uKorAppClient.h"
#include "ufrmDisConnectUser.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The rows drive the force-offline dialog against a scripted peer and check both what it shows and
// what it sends.
class TestDisConnectUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasons_data();
    void reasons();
};

// The rows cover a whitespace-only reason that is refused, a reason that is trimmed, and a
// 120-character reason cut to 100.
void TestDisConnectUser::reasons_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QStringLiteral("  \n ") << false << QString();
    QTest::newRow("trimmed") << QStringLiteral("  刷屏 \n") << true << QStringLiteral("刷屏");
    QTest::newRow("cut at 100") << QString(120, u'x') << true << QString(100, u'x');
}

void TestDisConnectUser::reasons()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    QFETCH(QString, reason);
    TestPeer peer;
    // The client reads its server settings through this lambda, which points it at the test peer's
    // port.
    TKorAppClient client([&peer] {
        ServerSettings s;
        s.port = peer.port();
        return s;
    });
    // Login is used here only to open the connection; its frame is awaited and then cleared, so
    // the dialog's frame is the only one checked.
    client.Login(); // connects
    QVERIFY(peer.waitForFrames(1));
    peer.clearFrames();

    ScriptedMessageBoxes boxes;
    TfrmDisConnectUser dialog(client, boxes);
    dialog.setUserID(QStringLiteral("10002"));
    dialog.setShowName(QStringLiteral("李四[10002]"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("LbHint"))->text(),
             QStringLiteral("您将强制用户李四[10002]退出系统！请输入理由！"));
    dialog.open();
    dialog.findChild<QPlainTextEdit *>(QStringLiteral("MmoReason"))->setPlainText(typed);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BtnOk")), Qt::LeftButton);
    // A refused reason keeps the dialog open; a sent one closes it.
    QCOMPARE(dialog.isVisible(), !sent);
    if (!sent) {
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().text, QStringLiteral("请输入您强制对方下线的理由！"));
        // The short wait gives a stray frame time to arrive before the test checks that none came.
        QTest::qWait(100);
        QVERIFY(peer.frames().isEmpty());
        return;
    }
    QVERIFY(peer.waitForFrames(1));
    // The reason appears with backslash-escaped quotes, so its JSON travels as a string inside the
    // frame.
    QVERIFY2(peer.frames().first().contains(QStringLiteral("\\\"reason\\\":\\\"") + reason),
             qPrintable(peer.frames().first()));
    QVERIFY(peer.frames().first().contains(QLatin1String("10025")));
}

QTEST_MAIN(TestDisConnectUser)
#include "tst_DisConnectUser.moc"
