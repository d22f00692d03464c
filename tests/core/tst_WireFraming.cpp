// Code page conversion and the cutting of the byte stream into frames.
#include "FrameSplitter.h"
#include "WireCodec.h"

#include <QTest>

class TestWireFraming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chineseSurvivesGbk();
    void unrepresentableBecomesQuestionMark();
    void unusableCodepageFallsBack_data();
    void unusableCodepageFallsBack();
    void splitting_data();
    void splitting();
    void capOnUnfinishedFrame();
};

void TestWireFraming::chineseSurvivesGbk()
{
    WireCodec codec;
    const QString text = QStringLiteral("专家课堂：螺纹钢【多单】€");
    // encodeFrame appends a single NUL terminator, and the encoded text adds no zero byte, which
    // lets the splitter cut frames at NUL.
    const QByteArray frame = codec.encodeFrame(text);
    QCOMPARE(frame.back(), '\0');
    QCOMPARE(frame.count('\0'), 1);
    // Two bytes per Chinese character, as the double-byte code page has it.
    QCOMPARE(frame.left(4), QByteArray("\xd7\xa8\xbc\xd2"));
    // decode takes the frame without its terminator. The euro sign survives the round trip, so the
    // default code page covers it.
    QCOMPARE(codec.decode(frame.chopped(1)), text);
}

void TestWireFraming::unrepresentableBecomesQuestionMark()
{
    WireCodec codec;
    // U+00A0 and the emoji each become one question mark, so a surrogate pair is replaced as a
    // single character.
    const QString text = QStringLiteral("A") + QChar(0x00A0) + QStringLiteral("😀中");
    const QByteArray frame = codec.encodeFrame(text);
    QCOMPARE(codec.decode(frame.chopped(1)), QStringLiteral("A??中"));
}

void TestWireFraming::unusableCodepageFallsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fallback");
    QTest::newRow("gbk") << QStringLiteral("GBK") << false;
    QTest::newRow("gb18030") << QStringLiteral("GB18030") << false;
    QTest::newRow("utf-8") << QStringLiteral("UTF-8") << false;
    // Unknown or empty names fall back to GBK. The frame check below must hold for every row,
    // fallback or not.
    QTest::newRow("unknown") << QStringLiteral("no-such-codepage") << true;
    QTest::newRow("empty") << QString() << true;
    // UTF-16 writes ASCII characters with a zero byte, which NUL framing cannot carry, so this
    // code page also falls back.
    QTest::newRow("utf-16 puts zeros in frames") << QStringLiteral("UTF-16LE") << true;
}

void TestWireFraming::unusableCodepageFallsBack()
{
    QFETCH(QString, name);
    QFETCH(bool, fallback);
    WireCodec codec(name);
    QCOMPARE(codec.isFallback(), fallback);
    if (fallback)
        QCOMPARE(codec.codepage(), QStringLiteral("GBK"));
    const QByteArray frame = codec.encodeFrame(QStringLiteral("{\"a\":\"中\"}"));
    QCOMPARE(frame.count('\0'), 1);
}

void TestWireFraming::splitting_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");
    // Pending counts the bytes the splitter still holds for an unfinished frame after all chunks
    // are fed.
    QTest::addColumn<qsizetype>("pending");

    using L = QList<QByteArray>;
    QTest::newRow("one frame") << L{QByteArray("abc\0", 4)} << L{"abc"} << qsizetype(0);
    QTest::newRow("two frames in one chunk")
        << L{QByteArray("ab\0cd\0", 6)} << L{"ab", "cd"} << qsizetype(0);
    QTest::newRow("one frame in three chunks")
        << L{"{\"pro", "tocol\":1", QByteArray("}\0", 2)} << L{"{\"protocol\":1}"} << qsizetype(0);
    // A NUL with nothing before it yields one empty frame, not none.
    QTest::newRow("lone zero is an empty frame")
        << L{QByteArray("\0", 1)} << L{QByteArray()} << qsizetype(0);
    QTest::newRow("frame then start of next")
        << L{QByteArray("ab\0cd", 5)} << L{"ab"} << qsizetype(2);
    QTest::newRow("terminator alone in a chunk")
        << L{"abc", QByteArray("\0", 1)} << L{"abc"} << qsizetype(0);
    // A double-byte character split across chunks is joined into one frame, since none of its
    // bytes is zero.
    QTest::newRow("gbk trail bytes are never zero")
        << L{QByteArray("\xd6\xd0", 2), QByteArray("\xce\xc4\0", 3)} << L{"\xd6\xd0\xce\xc4"}
        << qsizetype(0);
}

void TestWireFraming::splitting()
{
    QFETCH(QList<QByteArray>, chunks);
    FrameSplitter splitter;
    QList<QByteArray> frames;
    for (const QByteArray &chunk : std::as_const(chunks))
        QVERIFY(splitter.feed(chunk, frames));
    QTEST(frames, "frames");
    QTEST(splitter.pendingBytes(), "pending");
}

void TestWireFraming::capOnUnfinishedFrame()
{
    // The cap is 8 bytes, and a frame of exactly 8 bytes before its NUL is allowed.
    FrameSplitter splitter(8);
    QList<QByteArray> frames;
    QVERIFY(splitter.feed(QByteArray("12345678\0", 9), frames)); // exactly at the cap
    QVERIFY(splitter.feed("1234", frames));
    // The frame before the overflow is kept; the overflowing bytes are not.
    QVERIFY(!splitter.feed(QByteArray("\0"
                                      "123456789",
                                      10),
                           frames));
    QCOMPARE(frames, (QList<QByteArray>{"12345678", "1234"}));
    QCOMPARE(splitter.pendingBytes(), 0);
    // Growth across many small chunks trips the cap too.
    frames.clear();
    bool ok = true;
    // One-byte chunks accumulate as pending bytes. The first eight feeds succeed, and the ninth
    // fails on reaching 9 bytes.
    for (int i = 0; i < 9 && ok; ++i)
        ok = splitter.feed("x", frames);
    QVERIFY(!ok);
    QVERIFY(frames.isEmpty());
}

QTEST_GUILESS_MAIN(TestWireFraming)
#include "tst_WireFraming.moc"
