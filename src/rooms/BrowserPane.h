#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QWebEngineView;
class QWebEnginePage;

// The one embedded browser of the program. It starts at "about:blank" and takes fragments at
// the end of its document (what writeln did), styles the body, scrolls, changes a picture's
// source by id, replaces the body or navigates. Its own DOM work runs in an isolated script
// world, so it works when page scripts are off (chat panes) and page scripts never see it.
// Work asked for while a document loads waits for it and keeps its order.
class BrowserPane : public QWidget
{
    Q_OBJECT

public:
    enum class PageScripts { Off, On };
    explicit BrowserPane(PageScripts scripts = PageScripts::Off, QWidget *parent = nullptr);
    // For forms: page scripts off.
    explicit BrowserPane(QWidget *parent)
        : BrowserPane(PageScripts::Off, parent)
    {}

    // "webzhilin" marks the instruction pane of a room window.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }

    void appendFragment(const QString &html);
    // Border none and margin 0; scroll "no" hides the scroll bars, "auto" shows them as needed.
    void styleBody(const QString &scroll, const QString &extraStyle = {});
    void scrollToEnd();
    void setElementSrc(const QString &id, const QString &src);
    void replaceBody(const QString &html);
    void navigate(const QUrl &url);

    // Runs script in the pane's isolated world once the document is ready; done gets the
    // result (an invalid QVariant when the script failed).
    void runScript(const QString &script, std::function<void(const QVariant &)> done = {});
    bool isReady() const { return m_ready; }
    QUrl url() const;
    QWebEngineView *view() const { return m_view; }

    // A navigation the user or the page started (not navigate()); return false to cancel it.
    // Unset: allowed.
    std::function<bool(const QUrl &url)> OnBeforeNavigate;
    // A link or page that asked for a new window; no window opens. Unset: http(s) addresses
    // open in the desktop's browser.
    std::function<void(const QUrl &url)> OnNewWindow;
    // Links whose address is no absolute web or file address ("jifen=1", "roomid=7") lead
    // nowhere in a browser; a click on one is reported as written, to OnNewWindow when the
    // link has a target and to OnBeforeNavigate otherwise, and goes no further.

Q_SIGNALS:
    // The current document has finished loading (also after navigate()).
    void documentComplete(bool ok);
    // The page asked to close its window.
    void closeRequested();

private:
    class Page;
    void flush();
    void loadStarted();
    void loadFinished(bool ok);

    QWebEngineView *m_view = nullptr;
    Page *m_page = nullptr;
    QString m_hint;
    bool m_ready = false;
    bool m_flushQueued = false;
    QUrl m_ownNavigation;
    struct Job
    {
        QString script;
        std::function<void(const QVariant &)> done;
    };
    QList<Job> m_pending;
};
