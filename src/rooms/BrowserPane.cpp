/*
 * Wraps a web engine view and its page into a widget that callers drive through queued scripts and
 * navigation callbacks. Every DOM change goes through runScript into m_pending, and flush hands it
 * to the page in the pane's isolated world only while m_ready is set; loadStarted clears the flag,
 * and loadFinished sets it and flushes what waited. An injected script rewrites link clicks into a
 * private scheme, which Page turns into OnNewWindow or OnBeforeNavigate calls, and m_ownNavigation
 * marks the loads the pane starts itself.
 */
#include "BrowserPane.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A QString as a JavaScript string literal.
QString jsString(const QString &text)
{
    // A one-element array, once its brackets are cut, leaves a quoted and escaped literal: text
    // a"b gives ["a\"b"], and mid keeps "a\"b".
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The world that the link catcher and every pane script run in, kept apart from the page's own
// scripts.
const quint32 PaneWorld = QWebEngineScript::ApplicationWorld;

// Clicks on links with addresses of our own are turned into a navigation to this scheme,
// which the page refuses and reports.
const QString LinkScheme = QStringLiteral("bw-pane-link");

// Listens in the capture phase, so it sees a click before any page handler. Absolute http(s),
// file, ftp and mailto links and '#' anchors pass untouched. Any other href is percent-encoded
// behind new/ when the link has a target, otherwise behind same/.
const char LinkCatcher[] = R"(
document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    var href = a.getAttribute('href');
    if (/^\s*(https?|file|ftp|mailto):/i.test(href) || /^\s*#/.test(href)) return;
    e.preventDefault();
    location.href = 'bw-pane-link:' + (a.target ? 'new/' : 'same/') + encodeURIComponent(href);
}, true);
)";

} // namespace

class BrowserPane::Page : public QWebEnginePage
{
public:
    Page(BrowserPane *pane)
        : QWebEnginePage(pane)
        , m_pane(pane)
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (url.scheme() == LinkScheme) {
            // The path keeps its encoding, so the part after the first slash is decoded exactly
            // once: bw-pane-link:new/roomid%3D7 gives the path new/roomid%3D7 and the link
            // roomid=7.
            const QString path = url.path(QUrl::FullyEncoded);
            const qsizetype slash = path.indexOf(u'/');
            const QUrl link(QUrl::fromPercentEncoding(path.mid(slash + 1).toUtf8()));
            if (path.startsWith(QLatin1String("new/"))) {
                if (m_pane->OnNewWindow)
                    m_pane->OnNewWindow(link);
            } else if (m_pane->OnBeforeNavigate) {
                m_pane->OnBeforeNavigate(link);
            }
            // Refused in every case, so the private address never loads.
            return false;
        }
        // Subframe loads go ahead without asking the callback.
        if (!isMainFrame)
            return true;
        // A typed navigation to the address navigate() last asked for is the pane's own, so it is
        // not offered to OnBeforeNavigate.
        if (type == NavigationTypeTyped && url == m_pane->m_ownNavigation)
            return true;
        if (m_pane->OnBeforeNavigate)
            return m_pane->OnBeforeNavigate(url);
        return true;
    }

private:
    BrowserPane *m_pane;
};

BrowserPane::BrowserPane(PageScripts scripts, QWidget *parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
    , m_page(new Page(this)) // a later child than the view, so it outlives it
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    QWebEngineSettings *settings = m_page->settings();
    // JavaScript follows the scripts argument. Opening windows from script and reaching remote
    // addresses from local files stay off either way.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts == PageScripts::On);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    QWebEngineScript catcher;
    catcher.setName(QStringLiteral("link catcher"));
    catcher.setWorldId(PaneWorld);
    // The catcher is inserted at document creation, in the main frame only, so it is in place
    // before the page's content runs.
    catcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    catcher.setRunsOnSubFrames(false);
    catcher.setSourceCode(QString::fromUtf8(LinkCatcher));
    m_page->scripts().insert(catcher);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_page, &QWebEnginePage::loadStarted, this, &BrowserPane::loadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &BrowserPane::loadFinished);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &BrowserPane::closeRequested);
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                // Never opened: the request is reported and dropped.
                const QUrl target = request.requestedUrl();
                if (OnNewWindow) {
                    OnNewWindow(target);
                } else if (target.scheme() == QLatin1String("http") ||
                           target.scheme() == QLatin1String("https")) {
                    QDesktopServices::openUrl(target);
                }
            });

    // The blank page gives the pane a document from the start, so the first loadFinished makes it
    // ready and releases any queued work.
    navigate(QUrl(QStringLiteral("about:blank")));
}

QUrl BrowserPane::url() const
{
    return m_page->url();
}

void BrowserPane::navigate(const QUrl &url)
{
    // Work asked for from here on waits for the new document. The address is kept so that Page can
    // recognise this load.
    m_ready = false;
    m_ownNavigation = url;
    m_page->load(url);
}

void BrowserPane::loadStarted()
{
    // This also covers loads the page starts itself, so queued scripts never run against a
    // document that is being replaced.
    m_ready = false;
}

void BrowserPane::loadFinished(bool ok)
{
    // The pane counts as ready even when the load failed (ok false), so pending work is never held
    // forever.
    m_ready = true;
    Q_EMIT documentComplete(ok);
    flush();
}

void BrowserPane::runScript(const QString &script, std::function<void(const QVariant &)> done)
{
    m_pending.append(Job{script, std::move(done)});
    // Work asked for in one turn of the event loop goes to the page in one call: a busy room
    // appends and styles many times a second.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_flushQueued = false;
            flush();
        });
    }
}

void BrowserPane::flush()
{
    // While the pane is not ready, the jobs stay in m_pending until loadFinished flushes them.
    if (!m_ready)
        return;
    // Errors of the page are never the caller's problem: each script runs on its own, and a
    // failed one reports an invalid result.
    const auto guarded = [](const QString &script) -> QString {
        // Each script becomes a function body, so a script may use return (styleBody's early exit,
        // setElementSrc's count), and an exception turns into undefined.
        return QStringLiteral("(function(){try{return (function(){") + script +
               QStringLiteral("})();}catch(e){return undefined;}})()");
    };
    QString batch;
    const auto sendBatch = [&] {
        if (!batch.isEmpty())
            m_page->runJavaScript(std::exchange(batch, {}), PaneWorld);
    };
    // The queue is taken and emptied in one step; scripts queued after this point go to a fresh
    // list.
    const QList<Job> jobs = std::exchange(m_pending, {});
    for (const Job &job : jobs) {
        if (!job.done) {
            batch += guarded(job.script) + u';';
            continue;
        }
        // A job with a callback first sends the batch queued before it, so scripts reach the page
        // in the order they were asked for.
        sendBatch();
        // The callback arrives later, and the guard drops it if the pane has been destroyed by
        // then.
        QPointer<BrowserPane> self(this);
        auto done = job.done;
        m_page->runJavaScript(guarded(job.script), PaneWorld, [self, done](const QVariant &result) {
            if (self)
                done(result);
        });
    }
    sendBatch();
}

void BrowserPane::appendFragment(const QString &html)
{
    // A document without a body gets one first, so fragments appended to an empty page are not
    // lost.
    runScript(QStringLiteral("var b=document.body;"
                             "if(!b){b=document.createElement('body');"
                             "document.documentElement.appendChild(b);}"
                             "b.insertAdjacentHTML('beforeend',") +
              jsString(html) + QStringLiteral(");"));
}

void BrowserPane::styleBody(const QString &scroll, const QString &extraStyle)
{
    QString script = QStringLiteral("var b=document.body;if(!b)return;");
    // An empty scroll value leaves the attribute and the overflow alone. "no" gives hidden, and
    // any other value gives auto.
    if (!scroll.isEmpty()) {
        script += QStringLiteral("b.setAttribute('scroll',") + jsString(scroll) +
                  QStringLiteral(");document.documentElement.style.overflow=") +
                  jsString(scroll == QLatin1String("no") ? QStringLiteral("hidden")
                                                         : QStringLiteral("auto")) +
                  u';';
    }
    script += QStringLiteral("b.style.border='none';b.style.margin='0px';");
    if (!extraStyle.isEmpty())
        script += QStringLiteral("b.style.cssText+=';'+") + jsString(extraStyle) + u';';
    runScript(script);
}

void BrowserPane::scrollToEnd()
{
    runScript(QStringLiteral("var e=document.scrollingElement||document.documentElement;"
                             "e.scrollTop=e.scrollHeight;"));
}

void BrowserPane::setElementSrc(const QString &id, const QString &src)
{
    // A picture sent twice in one message appears twice under the same id.
    runScript(QStringLiteral("var l=document.querySelectorAll('[id='+JSON.stringify(") +
              jsString(id) +
              QStringLiteral(")+']');for(var i=0;i<l.length;++i)l[i].setAttribute('src',") +
              jsString(src) + QStringLiteral(");return l.length;"));
}

void BrowserPane::replaceBody(const QString &html)
{
    // Without a body, nothing changes.
    runScript(QStringLiteral("if(document.body)document.body.innerHTML=") + jsString(html) + u';');
}
