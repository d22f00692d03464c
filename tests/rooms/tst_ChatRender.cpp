// Chat rendering: typed text to HTML, tokens, fonts, headers by user type, rendering rules
// by kind of entry, list tests and the folder helpers.
#include "ChatRender.h"
#include "ChatRenderRules.h"
#include "HtmlCleaner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Md5A and Md5B are 32 lowercase hex digits, the shape an image token needs to be turned into a
// picture.
const QString Prefix = QStringLiteral("http://img.example/chat/images/");
const QString Md5A = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString Md5B = QStringLiteral("fedcba9876543210fedcba9876543210");

// The colour 8388736 is 0x800080, which the Body below shows as #800080; bold and underline show
// up as font-weight and text-decoration.
const QString FontJson = QStringLiteral(
    R"({"name":"宋体","size":12,"color":8388736,"bold":true,"italic":false,"underline":true})");
// The font style that FontJson gives inside a body.
const QString Body = QStringLiteral(
    "<DIV style=\"line-height:100%;padding-left:10px; padding-bottom:0px;padding-top:2px;"
    ";font-family:宋体;color:#800080;font-size:12pt;font-weight:bold;text-decoration: "
    "underline \"><span style=\"line-height:130%;\">hi</span></DIV>");

// On failure QVERIFY returns from this helper only; the failure is still recorded but the calling
// test goes on.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// Each _data slot feeds rows to the slot of the same name; QTEST_GUILESS_MAIN runs them without a
// GUI.
class TestChatRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textToHtml_data();
    void textToHtml();
    void fontString_data();
    void fontString();
    void colorToHtml_data();
    void colorToHtml();
    void tokens();
    void messageHeaders_data();
    void messageHeaders();
    void imageFallback_data();
    void imageFallback();
    void otherFragments();
    void placeImages();
    void receivedContentIsCleanedFirst();
    void aloneDisplayName_data();
    void aloneDisplayName();
    void boxGift_data();
    void boxGift();
    void renderRules();
    void lists_data();
    void lists();
    void smallHelpers();
    void deleteDirFiles();
    void getDirFiles();
};

void TestChatRender::textToHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QString>("html");
    // Builds the expected anchor: double quotes in the href become %22 while the shown text keeps
    // the address as given, and the link opens a new window in blue.
    const auto link = [](const QString &url) -> QString {
        QString href = url;
        href.replace(u'"', QStringLiteral("%22"));
        return QStringLiteral("<a href=\"") + href +
               QStringLiteral("\" target=\"_blank\"><font color=\"#0000ff\">") + url +
               QStringLiteral("</font></a>");
    };
    // Every space becomes &nbsp; and < and & are escaped.
    QTest::newRow("escaping") << QStringLiteral("a < b & c") << false
                              << QStringLiteral("a&nbsp;&lt;&nbsp;b&nbsp;&amp;&nbsp;c");
    // CR LF becomes "&nbsp;<br>" followed by a newline.
    QTest::newRow("line break") << QStringLiteral("one\r\ntwo") << false
                                << QStringLiteral("one&nbsp;<br>\ntwo");
    // Tabs and double quotes pass through untouched.
    QTest::newRow("tabs and quotes stay")
        << QStringLiteral("a\t\"b\"") << true << QStringLiteral("a\t\"b\"");
    QTest::newRow("links off") << QStringLiteral("http://x.y") << false
                               << QStringLiteral("http://x.y");
    // The http scheme is found in any case and kept as typed; the link ends at the first space.
    QTest::newRow("link keeps case, ends at space")
        << QStringLiteral("see HTTP://x.y/a b") << true
        << QStringLiteral("see&nbsp;") + link(QStringLiteral("HTTP://x.y/a")) +
               QStringLiteral("&nbsp;b");
    // The & inside the address is escaped as &amp; in both the href and the shown text.
    QTest::newRow("link to the end")
        << QStringLiteral("go http://x.y/p?a=1&b=2") << true
        << QStringLiteral("go&nbsp;") + link(QStringLiteral("http://x.y/p?a=1&amp;b=2"));
    QTest::newRow("two links") << QStringLiteral("http://a.b http://c.d") << true
                               << link(QStringLiteral("http://a.b")) + QStringLiteral("&nbsp;") +
                                      link(QStringLiteral("http://c.d"));
    // A face token touching the address becomes part of the link.
    QTest::newRow("link takes a touching face token")
        << QStringLiteral("http://x[face:01.gif]") << true
        << link(QStringLiteral("http://x[face:01.gif]"));
    QTest::newRow("link ends at a line break")
        << QStringLiteral("http://x.y\r\nnext") << true
        << link(QStringLiteral("http://x.y")) + QStringLiteral("&nbsp;<br>\nnext");
    QTest::newRow("https is no link")
        << QStringLiteral("https://x.y") << true << QStringLiteral("https://x.y");
    // The quote stays part of the address; in the href it is written as %22, so the attribute
    // cannot be closed early.
    QTest::newRow("quote cannot end the address")
        << QStringLiteral("http://x\"onmouseover=\"a") << true
        << link(QStringLiteral("http://x\"onmouseover=\"a"));
}

void TestChatRender::textToHtml()
{
    QFETCH(QString, text);
    QFETCH(bool, links);
    QFETCH(QString, html);
    QCOMPARE(TextToHtml(text, links), html);
}

void TestChatRender::fontString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FontSetting>("font");
    const FontSetting fallback{QStringLiteral("默认"), 9, 0, false, false, false};
    QTest::newRow("full") << FontJson
                          << FontSetting{QStringLiteral("宋体"), 12, 8388736, true, false, true};
    QTest::newRow("escaped name")
        << QStringLiteral(R"({"name":"\u5b8b\u4f53","size":9,"color":255,"italic":true})")
        << FontSetting{QStringLiteral("宋体"), 9, 255, false, true, false};
    // "{}" is a valid object, so missing keys give an empty name and zeros rather than the
    // fallback; only empty text, text that is not JSON, or a JSON array gives the fallback.
    QTest::newRow("missing keys") << QStringLiteral("{}") << FontSetting{QString(), 0, 0};
    QTest::newRow("empty gives the default") << QString() << fallback;
    QTest::newRow("invalid gives the default") << QStringLiteral("宋体|12|0") << fallback;
    QTest::newRow("array gives the default") << QStringLiteral("[1]") << fallback;
}

void TestChatRender::fontString()
{
    QFETCH(QString, text);
    QFETCH(FontSetting, font);
    const FontSetting fallback{QStringLiteral("默认"), 9, 0, false, false, false};
    // Written back out and read again, each font must come out the same, with Chinese names kept
    // as characters and no spaces in the written form.
    QCOMPARE(StringToFont(text, fallback), font);
    // Both ways: the written form reads back the same and keeps Chinese as it is.
    const QString written = FontToString(font);
    QCOMPARE(StringToFont(written, fallback), font);
    QVERIFY(!written.contains(QLatin1String("\\u")));
    QVERIFY(!written.contains(u' '));
}

void TestChatRender::colorToHtml_data()
{
    QTest::addColumn<qint64>("color");
    QTest::addColumn<QString>("html");
    // The colour is held as 0x00BBGGRR and written as #RRGGBB: 0x00123456 gives #563412.
    QTest::newRow("purple") << qint64(0x00800080) << QStringLiteral("#800080");
    QTest::newRow("red") << qint64(0x000000FF) << QStringLiteral("#FF0000");
    QTest::newRow("blue") << qint64(0x00FF0000) << QStringLiteral("#0000FF");
    QTest::newRow("mixed") << qint64(0x00123456) << QStringLiteral("#563412");
    // Bits above the low 24 are ignored: 0x80000008 keeps 0x000008, written #080000; -16777201 is
    // 0xFF00000F as 32 bits and gives #0F0000.
    QTest::newRow("system colour") << qint64(0x80000008) << QStringLiteral("#080000");
    QTest::newRow("negative") << qint64(-16777201) << QStringLiteral("#0F0000");
}

void TestChatRender::colorToHtml()
{
    QFETCH(qint64, color);
    QFETCH(QString, html);
    QCOMPARE(ColorToHtml(color), html);
}

void TestChatRender::tokens()
{
    // Face 120 is named "120.Gif" with a capital G.
    QCOMPARE(MakeFaceToken(FaceFileName(7)), QStringLiteral("[face:07.gif]"));
    QCOMPARE(FaceFileName(120), QStringLiteral("120.Gif"));
    // MakeImgToken writes the digest in lowercase; the token is 38 characters, "[img:" (5), 32
    // digits and "]".
    QCOMPARE(MakeImgToken(Md5A.toUpper()), u"[img:" + Md5A + u']');
    QCOMPARE(MakeImgToken(Md5A).size(), 38);

    const QString face7 = QStringLiteral("<img border=\"0\" src=\"file:///bw/face/07.Gif\" "
                                         "width=\"24\" height=\"24\">");
    // Face tokens are matched in any case and each becomes a 24x24 picture loaded from the face
    // folder by file URL.
    QCOMPARE(ReplaceFaceTokens(QStringLiteral("a[face:07.gif]b[FACE:07.GIF]"),
                               QStringLiteral("/bw/face/")),
             u"a" + face7 + u"b" + face7);
    // A face number past 120 and an unpadded number are left as written; a folder without a
    // trailing slash still gets one, as the 120 case shows.
    QCOMPARE(
        ReplaceFaceTokens(QStringLiteral("[face:121.gif][face:7.gif]"), QStringLiteral("/bw/face")),
        QStringLiteral("[face:121.gif][face:7.gif]"));
    QCOMPARE(ReplaceFaceTokens(QStringLiteral("[face:120.gif]"), QStringLiteral("/bw/face")),
             QStringLiteral("<img border=\"0\" src=\"file:///bw/face/120.Gif\" width=\"24\" "
                            "height=\"24\">"));

    // The picture links to the prefix plus digest plus .jpg, shows the placeholder until loaded,
    // falls back on error, and takes the digest as its id, which setElementSrc can look up.
    QCOMPARE(MakeImageHtml(Md5A, QStringLiteral("file:///w.gif"), Prefix),
             u"<a href=\"" + Prefix + Md5A + u".jpg\" target=_blank><img id=\"" + Md5A +
                 u"\" border=\"0\" src=\"file:///w.gif\" "
                 u"onerror=\"this.src='errorimg.gif'\"></a>");
}

void TestChatRender::messageHeaders_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header");
    // Typed users get a bold header in a colour by type: customer #B06704, expert blue with 专家
    // after the name, service and administrator black, adviser red; type 0 and unknown types get
    // the plain header with no brackets and a 10px left padding.
    const QString bold = QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:5px; "
                                        "padding-top:6px;font-size:10pt;font-weight:bold;color:");
    const QString plain = QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:10px; "
                                         "padding-top:6px;font-size:10pt;color:#000000\">");
    QTest::newRow("customer") << 1 << QStringLiteral("张三")
                              << bold + QStringLiteral("#B06704\">【张三】&nbsp;&nbsp;");
    QTest::newRow("expert") << 2 << QStringLiteral("王老师")
                            << bold + QStringLiteral("#0000ff\">【王老师】专家&nbsp;&nbsp;");
    // An empty name still gets its brackets.
    QTest::newRow("expert instruction")
        << 2 << QString() << bold + QStringLiteral("#0000ff\">【】专家&nbsp;&nbsp;");
    QTest::newRow("service") << 3 << QStringLiteral("小李")
                             << bold + QStringLiteral("black\">【小李】&nbsp;&nbsp;");
    QTest::newRow("adviser") << 4 << QStringLiteral("赵")
                             << bold + QStringLiteral("#ff0000\">【赵】&nbsp;&nbsp;");
    QTest::newRow("administrator") << 99 << QStringLiteral("管理员")
                                   << bold + QStringLiteral("black\">【管理员】&nbsp;&nbsp;");
    QTest::newRow("no type") << 0 << QStringLiteral("李四")
                             << plain + QStringLiteral("李四&nbsp;&nbsp;");
    QTest::newRow("unknown type") << 5 << QStringLiteral("x")
                                  << plain + QStringLiteral("x&nbsp;&nbsp;");
    // Markup in a name is escaped as text.
    QTest::newRow("markup in a name is text")
        << 0 << QStringLiteral("<img src=x onerror=y>")
        << plain + QStringLiteral("&lt;img src=x onerror=y&gt;&nbsp;&nbsp;");
}

void TestChatRender::messageHeaders()
{
    QFETCH(int, userType);
    QFETCH(QString, name);
    QFETCH(QString, header);
    const QString date = QStringLiteral("2026-12-16 09:30:00");
    // The fragment is the header, the date, the closing DIV, then the font-styled body.
    QCOMPARE(MakeMessageHtml(userType, true, name, date, QStringLiteral("hi"), FontJson, Prefix),
             header + date + QStringLiteral("</DIV>") + Body);
}

void TestChatRender::imageFallback_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const auto link = [](const QString &md5) -> QString {
        return u"<a href=" + Prefix + md5 + u".jpg target=_blank><img border=0 src=" + Prefix +
               md5 + u".jpg></img></a>";
    };
    // Only the first valid lowercase token becomes a linked picture under the prefix; the second
    // stays a token.
    QTest::newRow("first of two linked") << u"a[img:" + Md5A + u"]b[img:" + Md5B + u']'
                                         << u"a" + link(Md5A) + u"b[img:" + Md5B + u']';
    QTest::newRow("capital token stays") << u"[IMG:" + Md5A + u']' << u"[IMG:" + Md5A + u']';
    // Tokens with a capital IMG, too few digits or non-hex characters are left as typed.
    QTest::newRow("short token stays")
        << QStringLiteral("[img:abc]") << QStringLiteral("[img:abc]");
    QTest::newRow("not a digest stays")
        << QStringLiteral("[img:x onmouseover=alert(1) aaaaaaaaaaa]")
        << QStringLiteral("[img:x onmouseover=alert(1) aaaaaaaaaaa]");
}

void TestChatRender::imageFallback()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    // No type, no name, no date and no font: only the content's treatment is checked, inside its
    // span.
    const QString html =
        MakeMessageHtml(0, false, QString(), QString(), content, QString(), Prefix);
    QVERIFY2(html.contains(u"<span style=\"line-height:130%;\">" + expected + u"</span>"),
             qPrintable(html));
}

void TestChatRender::otherFragments()
{
    // The history header has a 5px left padding and no brackets around the name.
    QCOMPARE(MakeHistoryHtml(QStringLiteral("李四"), QStringLiteral("hi"), FontJson,
                             QStringLiteral("09:30")),
             QStringLiteral("<DIV style=\"padding-bottom:0px; padding-left:5px; "
                            "padding-top:6px;font-size:10pt;color:#000000\">李四&nbsp;&nbsp;"
                            "09:30</DIV>") +
                 Body);
    // The marker "(*#?$*)" in the text is replaced by the title.
    QCOMPARE(MakeSystemHtml(QStringLiteral("【系统】"), QStringLiteral("x(*#?$*)y")),
             QStringLiteral("<DIV style=\"padding:10px;font-size:14px;color:#ff0000\">【系统】"
                            "&nbsp;&nbsp;x【系统】y</DIV>"));
    QCOMPARE(MakeHintHtml(QStringLiteral("<b>t</b>")),
             QStringLiteral("<DIV style=\"padding-bottom:2px; padding-top:2px;font-size:11pt;"
                            "color:#ff0000\"><b>t</b></DIV>"));
    // Colour 0xFF gives #FF0000; italic adds font-style:italic and with underline off
    // text-decoration is left empty.
    const FontSetting font{QStringLiteral("黑体"), 10, 0xFF, false, true, false};
    const QString style = QStringLiteral(
        ";font-family:黑体;color:#FF0000;font-size:10pt;font-style:italic;text-decoration:\">");
    // Room notices turn spaces into &nbsp; and end with a space before the closing DIV.
    QCOMPARE(MakeRoomNoticeHtml(QStringLiteral("a b"), font),
             u"<DIV style=\"line-height:20px;padding:5px 5px 5px 5px;" + style +
                 u"a&nbsp;b </DIV>");
    // Notice bodies go through TextToHtml with links on.
    QCOMPARE(MakeNoticeHtml(QStringLiteral("http://x"), font),
             u"<DIV style=\"line-height:150%;padding:5px 0px 5px 5px;" + style +
                 TextToHtml(QStringLiteral("http://x"), true) + u" </DIV>");
    // A face name cannot leave its style attribute.
    const FontSetting hostile{QStringLiteral("x\" onmouseover=\"y;<"), 9, 0};
    // The quote in the face name must not come through unescaped to end the style attribute.
    QVERIFY(!MakeNoticeHtml(QStringLiteral("t"), hostile).contains(QLatin1String("\" onmouse")));
}

void TestChatRender::placeImages()
{
    // Fields: face folder, placeholder picture, web root for uploaded files, and the link prefix.
    ImagePlacement where{QStringLiteral("/bw/face/"), QStringLiteral("/bw/images/WaitImg.gif"),
                         QStringLiteral("http://files.example/img/"), Prefix};
    // The image list names the first digest in uppercase with a .png ending; its second entry,
    // with quotes and "..", matches no token.
    const QString imgData = u"{\"imagelist\":[{\"filename\":\"" + Md5A.toUpper() +
                            u".png\"},{\"filename\":\"../x\\\" onerror=\\\"y.png\"}]}";
    // Content: a face token, a token for Md5A found in the list, and a token for Md5B that the
    // list does not hold.
    const QString content = u"[face:01.gif]" + MakeImgToken(Md5A) + u" [img:" + Md5B + u']';
    const PlacedContent placed = PlaceMessageImages(content, imgData, where);
    const QString face = ReplaceFaceTokens(QStringLiteral("[face:01.gif]"), where.facePath);
    // The display form shows the placeholder, and the link and id use the file's uppercase digest;
    // the unlisted Md5B token is left as typed.
    QCOMPARE(
        placed.display,
        face +
            MakeImageHtml(Md5A.toUpper(), QStringLiteral("file:///bw/images/WaitImg.gif"), Prefix) +
            u" [img:" + Md5B + u']');
    // The stored form points the picture at the web root plus the listed file name.
    QCOMPARE(
        placed.stored,
        face +
            MakeImageHtml(Md5A.toUpper(), where.imageWebRoot + Md5A.toUpper() + u".png", Prefix) +
            u" [img:" + Md5B + u']');
    // With blank image data no picture token is replaced; only the face is.
    QCOMPARE(PlaceMessageImages(content, QStringLiteral("  "), where).display,
             face + MakeImgToken(Md5A) + u" [img:" + Md5B + u']');
}

void TestChatRender::receivedContentIsCleanedFirst()
{
    const HtmlCleaner cleaner(QStringLiteral("/bw/face/"));
    ImagePlacement where{QStringLiteral("/bw/face/"), QStringLiteral("/bw/WaitImg.gif"),
                         QStringLiteral("http://f/"), Prefix};
    // The onclick attribute and the whole script element, content included, must be gone from the
    // result.
    const PlacedContent placed = PrepareReceivedContent(
        cleaner, u"<b onclick=\"x()\">hi</b><script>x()</script>" + MakeImgToken(Md5A),
        u"{\"imagelist\":[{\"filename\":\"" + Md5A + u".jpg\"}]}", where);
    // Our own picture markup is added after cleaning, so its onerror survives.
    QCOMPARE(placed.display,
             u"<b>hi</b>" + MakeImageHtml(Md5A, QStringLiteral("file:///bw/WaitImg.gif"), Prefix));
}

void TestChatRender::aloneDisplayName_data()
{
    QTest::addColumn<int>("viewerType");
    QTest::addColumn<QString>("fromUser");
    QTest::addColumn<int>("fromType");
    QTest::addColumn<QString>("name");
    // Service staff and administrators see "sender 对 receiver 说"; the administrator row has the
    // viewer's own id as sender and still gets both names, so the role rule wins over the
    // own-message rule.
    QTest::newRow("service sees both")
        << 3 << QStringLiteral("10001") << 1 << QStringLiteral("张三对王老师说");
    QTest::newRow("administrator sees both")
        << 99 << QStringLiteral("me") << 1 << QStringLiteral("张三对王老师说");
    QTest::newRow("customer sees the sender")
        << 1 << QStringLiteral("10001") << 2 << QStringLiteral("张三");
    // Senders of type 3 are shown as 管理员 and type 99 as 系统, whatever their nickname.
    QTest::newRow("service sender")
        << 1 << QStringLiteral("10001") << 3 << QStringLiteral("管理员");
    QTest::newRow("administrator sender")
        << 1 << QStringLiteral("10001") << 99 << QStringLiteral("系统");
    // "ME" matches the viewer id "me", so ids are compared without case and the viewer's own
    // message reads "我对王老师说".
    QTest::newRow("own message") << 1 << QStringLiteral("ME") << 3
                                 << QStringLiteral("我对王老师说");
}

void TestChatRender::aloneDisplayName()
{
    QFETCH(int, viewerType);
    QFETCH(QString, fromUser);
    QFETCH(int, fromType);
    QFETCH(QString, name);
    TMessageItem m;
    m.FromUser = fromUser;
    m.FromUserType = fromType;
    m.FromNickName = QStringLiteral("张三");
    RoomViewer viewer;
    viewer.userId = QStringLiteral("me");
    viewer.userType = viewerType;
    QCOMPARE(AloneMessageDisplayName(m, QStringLiteral("王老师"), viewer), name);
}

void TestChatRender::boxGift_data()
{
    QTest::addColumn<QString>("viewerId");
    QTest::addColumn<int>("viewerType");
    QTest::addColumn<bool>("inBox");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("assistants");
    QTest::addColumn<bool>("gift");
    // A gift is shown only when the order's flag is 1, the viewer is outside the box, is a
    // customer, and is neither the creator e1 nor in the assistants list.
    QTest::newRow("customer outside the box")
        << QStringLiteral("c1") << 1 << false << 1 << QStringLiteral("|a1|") << true;
    QTest::newRow("in box") << QStringLiteral("c1") << 1 << true << 1 << QStringLiteral("|a1|")
                            << false;
    QTest::newRow("flag 0") << QStringLiteral("c1") << 1 << false << 0 << QStringLiteral("|a1|")
                            << false;
    QTest::newRow("service") << QStringLiteral("s1") << 3 << false << 1 << QStringLiteral("|a1|")
                             << false;
    QTest::newRow("administrator")
        << QStringLiteral("s1") << 99 << false << 1 << QStringLiteral("|a1|") << false;
    QTest::newRow("creator") << QStringLiteral("e1") << 2 << false << 1 << QStringLiteral("|a1|")
                             << false;
    QTest::newRow("assistant") << QStringLiteral("a1") << 2 << false << 1 << QStringLiteral("|a1|")
                               << false;
    // The creator is refused even when the assistants list lacks its leading bar.
    QTest::newRow("creator, list without leading bar")
        << QStringLiteral("e1") << 2 << false << 1 << QStringLiteral("a1|") << false;
    // "A1" does not match "a1" in the assistants list, so that customer still gets the gift.
    QTest::newRow("assistant id differs in case")
        << QStringLiteral("A1") << 1 << false << 1 << QStringLiteral("|a1|") << true;
}

void TestChatRender::boxGift()
{
    QFETCH(QString, viewerId);
    QFETCH(int, viewerType);
    QFETCH(bool, inBox);
    QFETCH(int, flag);
    QFETCH(QString, assistants);
    QFETCH(bool, gift);
    TOrderItem order;
    order.RoomID = 1003;
    order.Flag = flag;
    order.FromUserType = 2;
    order.CreateDate = QStringLiteral("09:30");
    order.Content = QStringLiteral("买入");
    // Fields: viewer id, viewer type, inside-the-box flag, creator id, and the bar-separated
    // assistants list.
    const RoomViewer viewer{viewerId, viewerType, inBox, QStringLiteral("e1"), assistants};
    QCOMPARE(IsBoxGiftFor(order, viewer), gift);
    const PaneWrite w = RenderInstruction(order, viewer, Prefix);
    QCOMPARE(w.pane, ChatPane::RoomInstruction);
    // A gift replaces the order's content with the box gift text for the order's room.
    const QString shown = gift ? BoxGiftContent(1003) : QStringLiteral("买入");
    // Instructions always render as type 2 with no name and no font, so the header shows empty
    // brackets and the expert mark.
    QCOMPARE(w.html, MakeMessageHtml(2, false, QString(), QStringLiteral("09:30"), shown, QString(),
                                     Prefix));
    QVERIFY(w.html.contains(u"【】专家&nbsp;&nbsp;09:30</DIV>"));
}

void TestChatRender::renderRules()
{
    // The room id is written into a bare "roomid=7" link, the kind BrowserPane reports to its
    // owner unchanged.
    QCOMPARE(BoxGiftContent(7),
             QStringLiteral("来自百宝箱的一份礼物，欢迎订阅！ <br/><a style=color:red;"
                            "font-size:12px href=roomid=7 target=_blank>订阅专家百宝箱</a>"));
    TMessageItem m;
    m.FromUser = QStringLiteral("10001");
    m.FromUserType = 1;
    m.FromNickName = QStringLiteral("张三");
    m.CreateDate = QStringLiteral("09:00");
    m.Content = QStringLiteral("hi");
    m.FontString = FontJson;
    const RoomViewer viewer{QStringLiteral("20001"), 2, false, {}, {}};

    // Public messages use the sender's type, no header date flag, and both scroll to the end and
    // keep the scroll bar.
    const PaneWrite pub = RenderRoomMessage(IT_PubMes, m, QStringLiteral("王"), viewer, Prefix);
    QCOMPARE(pub.pane, ChatPane::RoomPublic);
    QCOMPARE(pub.html, MakeMessageHtml(1, false, QStringLiteral("张三"), QStringLiteral("09:00"),
                                       QStringLiteral("hi"), FontJson, Prefix));
    QVERIFY(pub.scrollToEnd && pub.keepScrollBar);
    // IT_AloneMes goes to the private pane instead.
    const PaneWrite alone = RenderRoomMessage(IT_AloneMes, m, QStringLiteral("王"), viewer, Prefix);
    QCOMPARE(alone.pane, ChatPane::RoomPrivate);

    // Talk messages use the plain 10px header whatever the sender's type.
    const PaneWrite talk = RenderTalkMessage(m, Prefix);
    QCOMPARE(talk.pane, ChatPane::Talk);
    QVERIFY(talk.html.startsWith(
        QLatin1String("<DIV style=\"padding-bottom:0px; padding-left:10px; padding-top:6px;")));

    THintInfoItem entered;
    entered.FromNickName = QStringLiteral("<i>张三</i>");
    // The entering user's nickname is escaped inside the system message.
    QCOMPARE(
        RenderUserEntered(entered).html,
        MakeSystemHtml(QStringLiteral("【系统消息】"),
                       QStringLiteral("&lt;i&gt;张三&lt;/i&gt;进来了！大家热烈欢迎他的到来吧！")));
    const PaneWrite hint = RenderHint(QStringLiteral("t"));
    QCOMPARE(hint.pane, ChatPane::Hint);
    // Hints neither scroll to the end nor keep the scroll bar.
    QVERIFY(!hint.scrollToEnd && !hint.keepScrollBar);
    QCOMPARE(RenderHistoryLine(QStringLiteral("李四"), QStringLiteral("hi"), FontJson,
                               QStringLiteral("09:30"))
                 .html,
             MakeHistoryHtml(QStringLiteral("李四"), QStringLiteral("hi"), FontJson,
                             QStringLiteral("09:30")));
}

void TestChatRender::lists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("inList");
    QTest::addColumn<bool>("inIdList");
    // IsInList matches whole bar-separated entries without case; IsInIdList takes its arguments
    // the other way round and matches case exactly.
    QTest::newRow("member") << QStringLiteral("|u1|u2|") << QStringLiteral("u1") << true << true;
    QTest::newRow("case") << QStringLiteral("|u1|u2|") << QStringLiteral("U1") << true << false;
    QTest::newRow("last") << QStringLiteral("|u1|u2|") << QStringLiteral("u2") << true << true;
    // A trailing bar is not needed for the last entry, and "u1" does not match inside "u10".
    QTest::newRow("no trailing bar")
        << QStringLiteral("|u1|u2") << QStringLiteral("u2") << true << true;
    QTest::newRow("part of an id")
        << QStringLiteral("|u10|") << QStringLiteral("u1") << false << false;
    // A blank separates entries just as a bar does.
    QTest::newRow("blank separates")
        << QStringLiteral("|u1 u3|") << QStringLiteral("u3") << true << true;
    QTest::newRow("empty list") << QStringLiteral("") << QStringLiteral("u1") << false << false;
    // An empty item never matches, even where the list holds an empty entry between bars.
    QTest::newRow("empty item") << QStringLiteral("|u1||") << QStringLiteral("") << false << false;
}

void TestChatRender::lists()
{
    QFETCH(QString, list);
    QFETCH(QString, item);
    QFETCH(bool, inList);
    QFETCH(bool, inIdList);
    QCOMPARE(IsInList(list, item), inList);
    QCOMPARE(IsInIdList(item, list), inIdList);
}

void TestChatRender::smallHelpers()
{
    QCOMPARE(BoolToYesNo(true), QStringLiteral("是"));
    QCOMPARE(BoolToYesNo(false), QStringLiteral("否"));
    QVERIFY(YesNoToBool(QStringLiteral("是")));
    // Only the exact text 是 reads as true; a trailing space gives false.
    QVERIFY(!YesNoToBool(QStringLiteral("是 ")));
    QVERIFY(!YesNoToBool(QStringLiteral("否")));

    const QDate sunday(2026, 12, 20), saturday(2026, 12, 19);
    // GetWeekName names the weekday that lies the given number of days from the date: Saturday
    // plus 1 is Sunday, Sunday minus 1 is Saturday.
    QCOMPARE(GetWeekName(0, sunday), QStringLiteral("星期日"));
    QCOMPARE(GetWeekName(1, saturday), QStringLiteral("星期日"));
    QCOMPARE(GetWeekName(-1, sunday), QStringLiteral("星期六"));
    QCOMPARE(GetWeekName(1, sunday), QStringLiteral("星期一"));

    const QString guid = NewGuidStr();
    // Braces around uppercase hex in 8-4-4-4-12 groups.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                 .match(guid)
                 .hasMatch(),
             qPrintable(guid));
    QVERIFY(NewGuidStr() != guid);

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("big")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(qint64(5) << 30)); // sparse: sizes past 4 GiB
    f.close();
    // The size past 4 GiB comes back whole.
    QCOMPARE(FileSizeOf(f.fileName()), qint64(5) << 30);
}

void TestChatRender::deleteDirFiles()
{
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("keep.txt")));
    QTemporaryDir rootDir;
    const QString root = rootDir.path();
    QDir(root).mkpath(QStringLiteral("images/CutScreen/sub/deeper"));
    const QString cut = root + QStringLiteral("/images/CutScreen");
    touch(cut + QStringLiteral("/a.jpg"));
    touch(cut + QStringLiteral("/.hidden"));
    touch(cut + QStringLiteral("/sub/deeper/b.jpg"));
    // A read-only file inside must still be removed.
    QFile::setPermissions(cut + QStringLiteral("/a.jpg"), QFile::ReadOwner);
    // A link inside the folder points to a folder outside the root.
    QVERIFY(QFile::link(outside.path(), cut + QStringLiteral("/link")));

    // Refused: outside the root, the root itself, ".." out of it, "/".
    QVERIFY(!DeleteDirFiles(outside.path(), root));
    QVERIFY(!DeleteDirFiles(root, root));
    QVERIFY(!DeleteDirFiles(cut + QStringLiteral("/../../.."), root));
    QVERIFY(!DeleteDirFiles(QStringLiteral("/"), root));
    // A path that is itself a link is refused too.
    QVERIFY(!DeleteDirFiles(cut + QStringLiteral("/link"), root));
    // No refused call removed anything.
    QVERIFY(QFileInfo::exists(cut + QStringLiteral("/a.jpg")));

    // Blanks around the path are trimmed; the folder stays while its contents, hidden files and
    // nested folders included, all go.
    QVERIFY(DeleteDirFiles(QStringLiteral(" ") + cut + QStringLiteral(" "), root));
    QVERIFY(QFileInfo(cut).isDir());
    QVERIFY(
        QDir(cut).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The link went, not what it pointed at.
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
}

void TestChatRender::getDirFiles()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath(QStringLiteral("b/empty"));
    touch(root + QStringLiteral("/a.WAV"));
    touch(root + QStringLiteral("/b/c.wav"));
    touch(root + QStringLiteral("/b/d.mp3"));
    touch(root + QStringLiteral("/e.wavx"));
    // Sorted by name: "a.WAV", then folder "b", whose empty subfolder adds an empty line.
    QCOMPARE(GetDirFiles(root, QStringLiteral(".wav")),
             root + QStringLiteral("/a.WAV\r\n") + root + QStringLiteral("/b/c.wav\r\n"));
    // A trailing slash on the root is accepted.
    QCOMPARE(GetDirFiles(root + u'/', QStringLiteral(".*")).split(QStringLiteral("\r\n")).size(),
             5);
    // A missing folder gives an empty string.
    QCOMPARE(GetDirFiles(root + QStringLiteral("/missing"), QStringLiteral(".*")), QString());
}

QTEST_GUILESS_MAIN(TestChatRender)
#include "tst_ChatRender.moc"
