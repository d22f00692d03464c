#pragma once

#include "UiTimings.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class BrowserPane;
class QLabel;
class QTimer;

// The toast: a small frameless window that stays on top, slides in from the bottom right of
// the screen's work area in 5-pixel steps and closes by itself (or on its close picture).
// It deletes itself when it closes.
class TfrmHintNotice : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmHintNotice(const UiTimings &timings, QWidget *parent = nullptr);

    // Title line and HTML content; online and offline reminders close sooner.
    void setNotice(const QString &title, const QString &content);
    // Places the window just below the work area and starts sliding it in.
    void start();

    // A link of the content that asks for a new window, as written.
    std::function<void(const QUrl &url)> OnLink;

    BrowserPane *webContent() const { return m_webContent; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    QRect workArea() const;

    const UiTimings m_timings;
    QLabel *m_imageBack;
    QLabel *m_imageClose;
    QLabel *m_lbTitle;
    BrowserPane *m_webContent;
    QTimer *m_tmrShow;
    QTimer *m_tmrClose;
};

// The program's toasts: ShowHintNotice opens one, and current() is the newest still open
// (null once any toast has closed). Owned by whoever owns the main window.
class HintNotices
{
public:
    explicit HintNotices(UiTimings timings = {});
    ~HintNotices();
    HintNotices(const HintNotices &) = delete;
    HintNotices &operator=(const HintNotices &) = delete;

    TfrmHintNotice *ShowHintNotice(const QString &Title, const QString &Content);
    TfrmHintNotice *current() const { return m_current; }

    // A "jifen" link in a toast: the owner opens the points pane.
    std::function<void()> OnJifen;

private:
    UiTimings m_timings;
    QPointer<TfrmHintNotice> m_current;
    QList<QPointer<TfrmHintNotice>> m_open;
};
