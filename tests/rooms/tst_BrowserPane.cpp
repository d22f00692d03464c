// A real browser pane: fragments appended in order (also before the blank page has loaded),
// pictures found by id, body styling, page scripts off, navigations reported, notice files.
#include "BrowserPane.h"
#include "ChatPanes.h"
#include "ChatRender.h"
#include "PaneScript.h"
#include "uPathInfo.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace {

// Local short name for evaluateInPane; the scripts given to it hand back their result with a
// return statement.
QVariant evaluate(BrowserPane &pane, const QString &script)
{
    return evaluateInPane(pane, script);
}

// innerHTML is the browser's own serialisation, so expected strings must match how the engine
// writes the markup back, not how it was sent.
QString bodyHtml(BrowserPane &pane)
{
    return evaluate(pane, QStringLiteral("return document.body.innerHTML;")).toString();
}

} // namespace

class TestBrowserPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fragmentsAndPictures();
    void bodyStyling_data();
    void bodyStyling();
    void pageScriptsAreOff();
    void navigationsAreReported();
    void noticeFiles();
};

void TestBrowserPane::fragmentsAndPictures()
{
    BrowserPane pane;
    pane.resize(300, 200);
    pane.show();
    // Written at once: the blank page is still loading.
    WriteHtmlToWeb(&pane, QStringLiteral("<div id=\"one\">第一</div>"), true, true);
    // Blank text of spaces and a line break adds nothing to the body.
    WriteHtmlToWeb(&pane, QStringLiteral("   \r\n"), true, true); // blank: not written
    // The fragment carries an apostrophe, double quotes and a backslash, so the body check shows
    // it arrives unchanged however it is carried into the page.
    WriteHtmlToWeb(&pane,
                   QStringLiteral("<img id=\"pic\" src=\"file:///wait.gif\"><p>"
                                  "it's \"quoted\" \\ </p>"),
                   true, true);
    WriteHtmlToWeb(&pane, QStringLiteral("<div id=\"three\">third</div>"), true, true);
    // setElementSrc finds the picture by its id and swaps its source; the body below shows the new
    // address in place of the placeholder.
    pane.setElementSrc(QStringLiteral("pic"), QStringLiteral("http://img.example/a.jpg"));

    // The body holds the fragments in the order written, although the first writes were made
    // before the blank page had loaded.
    QCOMPARE(bodyHtml(pane),
             QStringLiteral("<div id=\"one\">第一</div><img id=\"pic\" "
                            "src=\"http://img.example/a.jpg\"><p>it's \"quoted\" \\ </p>"
                            "<div id=\"three\">third</div>"));
    // Appending never navigates: the pane is still on about:blank.
    QCOMPARE(pane.url(), QUrl(QStringLiteral("about:blank")));

    // replaceBody drops everything written so far.
    pane.replaceBody(QStringLiteral("<b>new</b>"));
    QCOMPARE(bodyHtml(pane), QStringLiteral("<b>new</b>"));
}

void TestBrowserPane::bodyStyling_data()
{
    // Rows: with no hint the body loses its border and margin; with keepScrollBar false the
    // document element's overflow is also hidden; the "webzhilin" hint adds an 8px bottom margin
    // and a white background. Expected styles are in the browser's serialised form.
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("keepScrollBar");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("overflow");
    QTest::newRow("room pane") << QString() << true << QStringLiteral("border: none; margin: 0px;")
                               << QString();
    QTest::newRow("hint without scroll bar")
        << QString() << false << QStringLiteral("border: none; margin: 0px;")
        << QStringLiteral("hidden");
    QTest::newRow("instruction pane")
        << QStringLiteral("webzhilin") << true
        << QStringLiteral(
               "border: none; margin: 0px 0px 8px; background-color: rgb(255, 255, 255);")
        << QString();
}

void TestBrowserPane::bodyStyling()
{
    QFETCH(QString, hint);
    QFETCH(bool, keepScrollBar);
    QFETCH(QString, style);
    QFETCH(QString, overflow);
    BrowserPane pane;
    pane.setHint(hint);
    pane.resize(200, 100);
    pane.show();
    // Forty lines in a 100px-high pane overflow it, so the scroll check below has room to scroll.
    for (int i = 0; i < 40; ++i)
        WriteHtmlToWeb(&pane, QStringLiteral("<div>line %1</div>").arg(i), true, keepScrollBar);

    QCOMPARE(
        evaluate(pane, QStringLiteral("return document.body.getAttribute('style');")).toString(),
        style);
    QCOMPARE(evaluate(pane, QStringLiteral("return document.documentElement.style.overflow;"))
                 .toString(),
             overflow);
    // Scrolled to the end: the last line is in view.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(pane, QStringLiteral("var e=document.scrollingElement;"
                                      "return e.scrollTop>0 && "
                                      "e.scrollTop+window.innerHeight>=e.scrollHeight-1;"))
            .toBool(),
        5000);
}

void TestBrowserPane::pageScriptsAreOff()
{
    BrowserPane pane;
    pane.show();
    // Both the picture's onerror and the link's onclick would set the page title if page scripts
    // ran.
    WriteHtmlToWeb(
        &pane,
        QStringLiteral("<img id=\"bad\" src=\"nowhere:x\" "
                       "onerror=\"document.title='owned'\">"
                       "<a id=\"go\" href=\"#\" onclick=\"document.title='owned'\">x</a>"),
        false, true);
    // Wait until the picture has failed, which is when its handler would have run.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(pane, QStringLiteral("return document.getElementById('bad').complete;")).toBool(),
        5000);
    // The click is made from the pane's own script, which still runs; only the page's handlers
    // must stay silent.
    evaluate(pane, QStringLiteral("document.getElementById('go').click();"));
    // An empty title shows neither handler ran.
    QCOMPARE(evaluate(pane, QStringLiteral("return document.title;")).toString(), QString());

    // With page scripts on, the pane's own work still runs apart from the page's.
    BrowserPane scripted(BrowserPane::PageScripts::On);
    scripted.show();
    scripted.appendFragment(QStringLiteral("<p>x</p>"));
    // The variable is set by the pane's own script channel.
    evaluate(scripted, QStringLiteral("window.paneSecret = 1;"));
    QCOMPARE(evaluate(scripted, QStringLiteral("return document.body.innerHTML;")).toString(),
             QStringLiteral("<p>x</p>"));
    QVariant pageSees;
    // runJavaScript without a world id runs in the page's main world, so "undefined" here shows
    // the pane's scripts run in a world apart from the page's.
    scripted.view()->page()->runJavaScript(QStringLiteral("typeof window.paneSecret"),
                                           [&pageSees](const QVariant &v) { pageSees = v; });
    QTRY_COMPARE_WITH_TIMEOUT(pageSees.toString(), QStringLiteral("undefined"), 5000);
}

void TestBrowserPane::navigationsAreReported()
{
    BrowserPane pane;
    QList<QUrl> asked, newWindows;
    // The hook records each address and returns false, which cancels the navigation so the pane
    // stays on its content.
    pane.OnBeforeNavigate = [&asked](const QUrl &url) {
        asked << url;
        return false;
    };
    // Links with target _blank go to OnNewWindow instead, which only records them here.
    pane.OnNewWindow = [&newWindows](const QUrl &url) { newWindows << url; };
    // A 450px-high pane fits four 100px link blocks, so clicks at y 50, 150, 250 and 350 land in
    // the first, second, third and fourth link.
    pane.resize(400, 450);
    pane.show();
    WriteHtmlToWeb(&pane,
                   QStringLiteral("<a id=\"same\" href=\"http://127.0.0.1:9/same\" "
                                  "style=\"display:block;height:100px\">same</a>"
                                  "<a id=\"blank\" href=\"http://127.0.0.1:9/new\" "
                                  "target=\"_blank\" style=\"display:block;height:100px\">new</a>"),
                   false, true);
    // The links must be in the page before any click is sent.
    QVERIFY(evaluate(pane, QStringLiteral("return !!document.getElementById('blank');")).toBool());

    // A real click, as the user makes it.
    QWidget *input = pane.view()->focusProxy();
    // The view's focus proxy is the widget that takes mouse input, so clicks go there rather than
    // to the pane.
    QVERIFY(input);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 50));
    QTRY_COMPARE_WITH_TIMEOUT(asked, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/same"))},
                              5000);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 150));
    QTRY_COMPARE_WITH_TIMEOUT(newWindows,
                              QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/new"))}, 5000);
    // Addresses of our own ("jifen=1", "roomid=7") are reported as written.
    WriteHtmlToWeb(&pane,
                   QStringLiteral("<a href=\"jifen=1\" target=\"_blank\" "
                                  "style=\"display:block;height:100px\">jifen</a>"
                                  "<a href=roomid=7 style=\"display:block;height:100px\">room</a>"),
                   false, true);
    // Four links now: the two new ones sit at y 250 and 350.
    QVERIFY(evaluate(pane, QStringLiteral("return document.links.length;")).toInt() == 4);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 250));
    QTRY_COMPARE_WITH_TIMEOUT(newWindows.size(), 2, 5000);
    QCOMPARE(newWindows.last(), QUrl(QStringLiteral("jifen=1")));
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 350));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 5000);
    QCOMPARE(asked.last(), QUrl(QStringLiteral("roomid=7")));

    // Cancelled: still the blank page with its content.
    QCOMPARE(pane.url(), QUrl(QStringLiteral("about:blank")));
    // The body still holds the first link, so cancelling left the written content in place.
    QVERIFY(bodyHtml(pane).contains(QLatin1String("same")));

    // navigate() is the owner's own wish and is not asked about.
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("p.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>file</p>");
    page.close();
    // The spy is made before navigate() so the load signal cannot be missed.
    QSignalSpy loaded(&pane, &BrowserPane::documentComplete);
    pane.navigate(QUrl::fromLocalFile(page.fileName()));
    QVERIFY(loaded.wait(10000));
    // The count is still 2: the load of the local file never reached OnBeforeNavigate.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(bodyHtml(pane), QStringLiteral("<p>file</p>"));
}

void TestBrowserPane::noticeFiles()
{
    QTemporaryDir root;
    const TPathInfo paths(root.path());
    BrowserPane pane;
    pane.show();
    QSignalSpy loaded(&pane, &BrowserPane::documentComplete);
    QVERIFY(loaded.wait(10000)); // the blank page

    // MakeNoticeHtml turns the bare CR into "&nbsp;<br>", as the body check below expects.
    const QString notice = MakeNoticeHtml(QStringLiteral("今日休市\r第二行"), FontSetting{});
    // ShowHtmlFile writes the notice to the department notice file for this user under the path
    // root and then loads that file in the pane.
    QVERIFY(ShowHtmlFile(&pane, NoticeKind::Department, notice, QStringLiteral("10001"), paths));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(pane.url(), QUrl::fromLocalFile(paths.GetDeptNoticeFile(QStringLiteral("10001"))));
    QVERIFY2(bodyHtml(pane).contains(u"今日休市&nbsp;<br>第二行"), qPrintable(bodyHtml(pane)));

    // Each notice replaces the last of its kind; line breaks are CR LF on disk.
    QVERIFY(ShowHtmlFile(nullptr, NoticeKind::Department, QStringLiteral("a\nb\r\nc"),
                         QStringLiteral("10001"), paths));
    QFile file(paths.GetDeptNoticeFile(QStringLiteral("10001")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark, and both the bare LF and the CR LF in the
    // text are stored as CR LF.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "a\r\nb\r\nc"));
    // A department notice leaves the room notice file for the same user unwritten.
    QVERIFY(!QFile::exists(paths.GetRoomNoticeFile(QStringLiteral("10001"))));

    // A missing sound file gives false.
    QVERIFY(!PlaySoundFile(root.filePath(QStringLiteral("missing.wav"))));
}

QTEST_MAIN(TestBrowserPane)
#include "tst_BrowserPane.moc"
