/*
 * A toast starts below the work area, and a fast timer moves it up until it sits in the
 * bottom-right corner; a single-shot timer then closes it. Closing stops both timers and emits
 * closed, and WA_DeleteOnClose then deletes the toast. HintNotices creates parentless toasts,
 * tracks them with guarded pointers and routes their "jifen" links to its owner.
 */
#include "ufrmHintNotice.h"

#include "BrowserPane.h"
#include "ChatPanes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int StepPixels = 5;
}

TfrmHintNotice::TfrmHintNotice(const UiTimings &timings, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_timings(timings)
    , m_imageBack(new QLabel(this))
    , m_imageClose(new QLabel(this))
    , m_lbTitle(new QLabel(this))
    , m_webContent(new BrowserPane(BrowserPane::PageScripts::Off, this))
    , m_tmrShow(new QTimer(this))
    , m_tmrClose(new QTimer(this))
{
    setObjectName(QStringLiteral("frmHintNotice"));
    setWindowTitle(QStringLiteral("公告"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The toast must not take focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(239, 166);

    m_imageBack->setObjectName(QStringLiteral("ImageBack"));
    m_imageBack->setGeometry(rect());
    m_imageBack->setPixmap(QPixmap(QStringLiteral(":/images/HintBack.png")));
    m_imageBack->setScaledContents(true);

    m_imageClose->setObjectName(QStringLiteral("ImageClose"));
    // The close picture sits 4 pixels from the right edge, at x 217 of the 239-pixel width.
    m_imageClose->setGeometry(width() - 18 - 4, 5, 18, 18);
    m_imageClose->setPixmap(QPixmap(QStringLiteral(":/images/HintClose.png")));
    m_imageClose->setCursor(Qt::PointingHandCursor);
    m_imageClose->installEventFilter(this);

    m_lbTitle->setObjectName(QStringLiteral("LbTitle"));
    m_lbTitle->setGeometry(8, 6, 213, 18);
    m_lbTitle->setStyleSheet(QStringLiteral("font-weight:bold;color:navy;"));

    m_webContent->setObjectName(QStringLiteral("WebContent"));
    m_webContent->setGeometry(2, 30, 231, 129);
    m_webContent->OnNewWindow = [this](const QUrl &url) {
        if (OnLink)
            OnLink(url);
    };
    connect(m_webContent, &BrowserPane::documentComplete, this,
            [this] { m_webContent->styleBody(QStringLiteral("no")); });

    m_tmrShow->setObjectName(QStringLiteral("TmrShow"));
    m_tmrShow->setInterval(m_timings.toastStep);
    connect(m_tmrShow, &QTimer::timeout, this, &TfrmHintNotice::step);

    m_tmrClose->setObjectName(QStringLiteral("TmrClose"));
    m_tmrClose->setSingleShot(true);
    m_tmrClose->setInterval(m_timings.toastClose);
    // Uses close() so that closeEvent runs and the toast is deleted.
    connect(m_tmrClose, &QTimer::timeout, this, &QWidget::close);
}

void TfrmHintNotice::setNotice(const QString &title, const QString &content)
{
    m_lbTitle->setText(title);
    WriteHtmlToWeb(m_webContent, content, false, false);
    const bool presence =
        title == QStringLiteral("上线提醒") || title == QStringLiteral("下线提醒");
    // Titles are compared with the texts PresenceReminderTitle returns, so those reminders get the
    // shorter interval.
    m_tmrClose->setInterval(presence ? m_timings.toastPresenceClose : m_timings.toastClose);
}

QRect TfrmHintNotice::workArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, a fixed 800 by 600 area is assumed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void TfrmHintNotice::start()
{
    const QRect area = workArea();
    // The top edge starts at the bottom of the work area, so the toast begins fully out of view.
    move(area.x() + area.width() - width() - 2, area.y() + area.height());
    m_tmrShow->start();
}

void TfrmHintNotice::step()
{
    const QRect area = workArea();
    const int arrived = area.y() + area.height() - height();
    // With a work area ending at 1040 and a height of 166, the target is 874. Thirty-three steps
    // reach 875, the 34th is clamped to 874, and the next tick starts the close timer.
    if (y() > arrived) {
        move(x(), std::max(arrived, y() - StepPixels));
        return;
    }
    m_tmrShow->stop();
    m_tmrClose->start();
}

bool TfrmHintNotice::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the close picture closes the toast; other events pass on.
    if (watched == m_imageClose && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmHintNotice::closeEvent(QCloseEvent *event)
{
    // Stopping the timers keeps a pending tick from moving or closing a toast that is already
    // closing.
    m_tmrShow->stop();
    m_tmrClose->stop();
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

HintNotices::HintNotices(UiTimings timings)
    : m_timings(timings)
{}

HintNotices::~HintNotices()
{
    // Toasts outliving their owner would call back into it.
    for (const QPointer<TfrmHintNotice> &toast : std::as_const(m_open))
        delete toast.data();
}

TfrmHintNotice *HintNotices::ShowHintNotice(const QString &Title, const QString &Content)
{
    auto *toast = new TfrmHintNotice(m_timings);
    m_current = toast;
    // Toasts deleted after closing leave null pointers; dropping them keeps the list from growing.
    m_open.removeAll(nullptr);
    m_open.append(toast);
    // Any toast's close clears current, even an older toast's. With the toast as context, the
    // connection goes away when the toast is deleted.
    QObject::connect(toast, &TfrmHintNotice::closed, toast, [this] { m_current = nullptr; });
    toast->OnLink = [this](const QUrl &url) {
        // Matches the "jifen" link of WelcomeHtml by substring; OnJifen may be empty.
        if (url.toString().contains(QLatin1String("jifen")) && OnJifen)
            OnJifen();
    };
    toast->setNotice(Title, Content);
    toast->start();
    toast->show();
    return toast;
}
