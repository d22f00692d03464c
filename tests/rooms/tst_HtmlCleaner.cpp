// Received chat content made harmless: hostile markup removed, ordinary chat markup intact.
#include "HtmlCleaner.h"

#include <QTest>

// Data-driven test: each row of clean_data is run through clean() with a cleaner bound to one
// face-picture folder, and the result must match exactly.
class TestHtmlCleaner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clean_data();
    void clean();
};

// Each row pairs received markup with the exact string the cleaner must return, so attribute
// order, quoting and case in the expected text matter as much as what is removed.
void TestHtmlCleaner::clean_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // Rows are written as UTF-16 literals so that the Chinese text and font names reach the
    // cleaner unchanged, with no narrow-string encoding step.
    const auto row = [](const char *name, const char16_t *in, const char16_t *out) {
        QTest::newRow(name) << QString::fromUtf16(in) << QString::fromUtf16(out);
    };
    row("chat markup stays",
        u"<font style=\"font-family:宋体;color:#800080;font-size:12pt\">你好<br>世界</font>",
        u"<font style=\"font-family:宋体;color:#800080;font-size:12pt\">你好<br>世界</font>");
    row("chat picture stays",
        u"<a href=\"http://img.example/chat/images/ab.jpg\" target=\"_blank\"><img id=\"ab\" "
        u"border=\"0\" src=\"http://img.example/chat/images/ab.jpg\"></a>",
        u"<a href=\"http://img.example/chat/images/ab.jpg\" target=\"_blank\"><img id=\"ab\" "
        u"border=\"0\" src=\"http://img.example/chat/images/ab.jpg\"></a>");
    // The src lies inside the folder the cleaner is given in clean(), which is what lets a local
    // path through when it has no scheme.
    row("face from our folder",
        u"<img border=\"0\" src=\"/opt/bw/images/face/07.Gif\" width=\"24\">",
        u"<img border=\"0\" src=\"/opt/bw/images/face/07.Gif\" width=\"24\">");
    row("script", u"<script>alert(1)</script>hi", u"hi");
    row("event attribute", u"<p onclick=\"steal()\">para</p>", u"<p>para</p>");
    row("onerror on a picture",
        u"<img src=\"https://x.example/a.jpg\" onerror=\"alert(1)\" id=\"a\">",
        u"<img src=\"https://x.example/a.jpg\" id=\"a\">");
    // A picture whose address is not allowed disappears whole, while a bad link keeps its element
    // and text and loses only href.
    row("picture from nowhere", u"<img src=x onerror=alert(1)>", u"");
    row("javascript link", u"<a href=\"javascript:alert(1)\">x</a>", u"<a>x</a>");
    row("javascript in capitals", u"<IMG SRC=\"JaVaScRiPt:alert(1)\">", u"");
    row("data address", u"<a href=\"data:text/html,<script>x</script>\">d</a>", u"<a>d</a>");
    row("local file", u"<img src=\"file:///etc/passwd\">", u"");
    // The path starts with the face folder but leads out of it through "..", so matching the
    // prefix alone is not enough to keep it.
    row("face folder escape", u"<img src=\"/opt/bw/images/face/../../../etc/passwd\">", u"");
    // The same folder reached through a file: address is kept, whereas any other file: address is
    // dropped.
    row("face folder as file address", u"<img src=\"file:///opt/bw/images/face/01.Gif\">",
        u"<img src=\"file:///opt/bw/images/face/01.Gif\">");
    // Frames, objects and forms lose their content as well as their tags, unlike unknown markup
    // such as a table, which keeps its text.
    row("frame", u"<iframe src=\"http://evil.example\"></iframe>ok", u"ok");
    row("object and embed", u"<object data=\"x.swf\"><embed src=\"x.swf\"></object>z", u"z");
    row("form",
        u"<form action=\"http://e.example\"><input value=\"y\"><button>b</button></form>after",
        u"after");
    row("style with address", u"<div style=\"background:url(javascript:alert(1))\">t</div>",
        u"<div>t</div>");
    row("style expression", u"<span style=\"width:expression(alert(1))\">t</span>",
        u"<span>t</span>");
    row("svg script", u"<svg><script>alert(1)</script></svg>x", u"x");
    // Misnested tags come back properly nested and closed in reverse order, so the output is well
    // formed.
    row("broken nesting", u"<b><i>bold italic</b></i>", u"<b><i>bold italic</i></b>");
    row("unclosed", u"<font color=\"red\">open", u"<font color=\"red\">open</font>");
    row("unknown markup keeps its text", u"<table><tr><td>cell</td></tr></table>", u"cell");
    row("comment", u"<!-- <script>x</script> -->text", u"text");
    // Entities are kept escaped rather than decoded, and an unclosed script at the end is dropped
    // with nothing after it.
    row("entities stay text", u"a &lt; b &amp; c <script>", u"a &lt; b &amp; c ");
    // The single-quoted href contains double quotes; the whole attribute goes, so it cannot
    // reappear as a separate event attribute in the output.
    row("quote breaking out of an attribute", u"<a href='http://a.example/\"onmouseover=\"x'>l</a>",
        u"<a>l</a>");
    row("plain text", u"螺纹钢 3950 多单", u"螺纹钢 3950 多单");
}

void TestHtmlCleaner::clean()
{
    QFETCH(QString, input);
    // The folder must be the one used in the face-picture rows; with another folder those rows
    // would lose their pictures.
    const HtmlCleaner cleaner(QStringLiteral("/opt/bw/images/face"));
    const QString cleaned = cleaner.clean(input);
    QTEST(cleaned, "output");
    // What comes out is already clean.
    QCOMPARE(cleaner.clean(cleaned), cleaned);
}

QTEST_GUILESS_MAIN(TestHtmlCleaner)
#include "tst_HtmlCleaner.moc"
