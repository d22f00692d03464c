// The toast: where it starts and arrives, when it closes, its close picture, the reference to
// the newest toast and its "jifen" links.
#include "BrowserPane.h"
#include "PaneScript.h"
#include "ufrmHintNotice.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using namespace std::chrono_literals;

namespace {

// The available area of the primary screen is the frame that toast positions are computed against.
QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Finds a toast timer by object name; it returns null if the toast has no timer of that name.
QTimer *timer(TfrmHintNotice *toast, const char *name)
{
    return toast->findChild<QTimer *>(QLatin1String(name));
}

} // namespace

class TestHintNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTimes_data();
    void closingTimes();
    void slidesInThenClosesByItself();
    void referenceFollowsTheNewest();
    void closePicture();
    void jifenLinks();
};

// Only the two exact reminder titles close after 3000 ms. Every other title, including one with a
// trailing space, closes after 20000 ms.
void TestHintNotice::closingTimes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("closeMs");
    QTest::newRow("online") << QStringLiteral("上线提醒") << 3000;
    QTest::newRow("offline") << QStringLiteral("下线提醒") << 3000;
    QTest::newRow("system notice") << QStringLiteral("系统公告") << 20000;
    QTest::newRow("near miss") << QStringLiteral("上线提醒 ") << 20000;
}

void TestHintNotice::closingTimes()
{
    QFETCH(QString, title);
    QFETCH(int, closeMs);
    HintNotices notices;
    // ShowHintNotice both returns the new toast and makes it the current one.
    TfrmHintNotice *toast = notices.ShowHintNotice(title, QStringLiteral("<b>x</b>"));
    QCOMPARE(notices.current(), toast);
    QCOMPARE(timer(toast, "TmrClose")->interval(), closeMs);
    QCOMPARE(timer(toast, "TmrShow")->interval(), 30);
    QVERIFY(!timer(toast, "TmrClose")->isActive()); // only once it has arrived
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("LbTitle"))->text(), title);

    const Qt::WindowFlags flags = toast->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Masking leaves only the window type, which has to be Tool.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(toast->size(), QSize(239, 166));
    // Starts just out of view, at the right edge of the work area.
    QCOMPARE(toast->pos(), QPoint(workArea().x() + workArea().width() - 239 - 2,
                                  workArea().y() + workArea().height()));
}

void TestHintNotice::slidesInThenClosesByItself()
{
    // Short timings keep the test fast. This title is not a presence reminder, so the 300 ms close
    // applies.
    HintNotices notices(
        UiTimings{.toastStep = 1ms, .toastClose = 300ms, .toastPresenceClose = 50ms});
    QPointer<TfrmHintNotice> toast =
        notices.ShowHintNotice(QStringLiteral("系统通知"), QStringLiteral("hello"));
    // The toast has arrived when its bottom edge meets the bottom of the work area: the bottom
    // minus the 166 px height.
    const int arrived = workArea().y() + workArea().height() - 166;
    QList<int> tops;
    // The toast is the context object, so the lambda is disconnected once the toast is deleted.
    QObject::connect(timer(toast, "TmrShow"), &QTimer::timeout, toast,
                     [&tops, &toast] { tops << toast->y(); });
    // The close timer starts only on arrival, so its activity marks the end of the slide.
    QTRY_VERIFY_WITH_TIMEOUT(timer(toast, "TmrClose")->isActive(), 10000);
    QCOMPARE(toast->y(), arrived);
    // Five pixels a step, never past the arrival line.
    for (qsizetype i = 1; i < tops.size(); ++i)
        QVERIFY(tops[i - 1] - tops[i] <= 5 && tops[i] >= arrived);
    // Covering 166 px at no more than 5 px a step takes at least 166 / 5 = 33 steps.
    QVERIFY(tops.size() >= 166 / 5);

    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 5000); // closed and deleted
    QCOMPARE(notices.current(), nullptr);
}

void TestHintNotice::referenceFollowsTheNewest()
{
    // The presence close is much shorter than the general close, so the online reminder closes
    // long before the notice does.
    HintNotices notices(
        UiTimings{.toastStep = 1ms, .toastClose = 60s, .toastPresenceClose = 100ms});
    QPointer<TfrmHintNotice> notice =
        notices.ShowHintNotice(QStringLiteral("系统公告"), QStringLiteral("a"));
    QPointer<TfrmHintNotice> online =
        notices.ShowHintNotice(QStringLiteral("上线提醒"), QStringLiteral("b"));
    // The newest toast becomes the current one.
    QCOMPARE(notices.current(), online.data());
    // The reminder closes first; the reference then is empty though the notice stays.
    QTRY_VERIFY_WITH_TIMEOUT(online.isNull(), 10000);
    QVERIFY(!notice.isNull());
    QCOMPARE(notices.current(), nullptr);
}

void TestHintNotice::closePicture()
{
    // The owner is held in a unique_ptr so it can be destroyed in the middle of the test.
    auto notices = std::make_unique<HintNotices>();
    QPointer<TfrmHintNotice> toast =
        notices->ShowHintNotice(QStringLiteral("系统提示"), QStringLiteral("x"));
    auto *close = toast->findChild<QLabel *>(QStringLiteral("ImageClose"));
    QVERIFY(close && !close->pixmap().isNull());
    QCOMPARE(close->size(), QSize(18, 18));
    // Clicking the close picture closes the toast and deletes it.
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(toast.isNull());
    QCOMPARE(notices->current(), nullptr);

    // Toasts still open go with their owner.
    QPointer<TfrmHintNotice> left =
        notices->ShowHintNotice(QStringLiteral("系统提示"), QStringLiteral("y"));
    // Destroying the owner deletes the toasts it still holds.
    notices.reset();
    QVERIFY(left.isNull());
}

void TestHintNotice::jifenLinks()
{
    // Both close times are 60 s, so the toast stays open through the clicks.
    HintNotices notices(UiTimings{.toastStep = 1ms, .toastClose = 60s, .toastPresenceClose = 60s});
    int jifen = 0;
    notices.OnJifen = [&jifen] { ++jifen; };
    // Each link is a 40 px block, one under the other, so a click at y 20 lands on the first link
    // and a click at y 60 on the second.
    TfrmHintNotice *toast = notices.ShowHintNotice(
        QStringLiteral("欢迎"),
        QStringLiteral("<a href=\"http://127.0.0.1:9/other\" target=\"_blank\" "
                       "style=\"display:block;height:40px\">other</a>"
                       "<a href=\"jifen=1\" target=\"_blank\" "
                       "style=\"display:block;height:40px\">了解积分计划</a>"));
    BrowserPane *pane = toast->webContent();
    // Both links are in the document before the clicks.
    const auto linkCount = [pane] {
        // This runs the script inside the pane and waits up to 5000 ms for its result.
        return evaluateInPane(*pane, QStringLiteral("return document.links.length;"), 5000).toInt();
    };
    // The clicks have to wait until the page has loaded both links.
    QTRY_COMPARE_WITH_TIMEOUT(linkCount(), 2, 10000);
    // Mouse input has to go to the web view's focus proxy, the widget that receives input.
    QWidget *input = pane->view()->focusProxy();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
    // Clicking the ordinary link must not call OnJifen; the wait gives a wrong call time to
    // happen.
    QTest::qWait(300);
    QCOMPARE(jifen, 0);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 60));
    // Only the "jifen=1" link calls OnJifen, and it calls it once.
    QTRY_COMPARE_WITH_TIMEOUT(jifen, 1, 5000);
}

QTEST_MAIN(TestHintNotice)
#include "tst_HintNotice.moc"
