// Envelope writing and reading, the writer's escaping and the typed reads of JSON bodies.
#include "FrameSplitter.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "WireCodec.h"
#include "uProtocolConstant.h"
#include "uProtocolData.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Each slot is one QTest case. A slot with a _data twin runs once per row that the twin adds, and
// QFETCH and QTEST read that row's columns by name.
class TestProtocolData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleEscapingRecoveredByStandardReader();
    void rawLineFeedAtBothLevels();
    void writerEscapesExactlyFourCharacters();
    void decodeEnvelope_data();
    void decodeEnvelope();
    void typedReads_data();
    void typedReads();
    void arrayReads();
    void framesAsTheServerSendsThem_data();
    void framesAsTheServerSendsThem();
    void userTypeNames_data();
    void userTypeNames();
};

// Builds a body with JsonWriter and wraps it with EncodeProtocolData. QJsonDocument must then
// recover both levels, which shows the writer's extra escaping of the slash is still valid
// standard JSON.
void TestProtocolData::doubleEscapingRecoveredByStandardReader()
{
    const QString content = QStringLiteral("He said \"buy\" at 3/4");
    // The writer escapes the quotes as \" and the slash as \/, and it keeps members in the order
    // they were added, as the expected literal pins.
    const QString body = JsonWriter().add(u"content", content).add(u"roomid", 7).toString();
    QCOMPARE(body, QStringLiteral(R"({"content":"He said \"buy\" at 3\/4","roomid":7})"));

    const QString envelope = EncodeProtocolData(10006, body);
    QCOMPARE(envelope,
             QStringLiteral(R"({"protocol":10006,"data":"{\"content\":\"He said \\\"buy\\\" )"
                            R"(at 3\\\/4\",\"roomid\":7}","version":50})"));

    // A strict standard reader, two levels deep.
    QJsonParseError error;
    const QJsonObject outer = QJsonDocument::fromJson(envelope.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(outer.value(u"protocol").toInt(), 10006);
    QCOMPARE(outer.value(u"version").toInt(), 50);
    // The outer data string must decode back to the body character for character, so the second
    // escaping level loses nothing.
    QCOMPARE(outer.value(u"data").toString(), body);
    const QJsonObject inner = QJsonDocument::fromJson(body.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(inner.value(u"content").toString(), content);
}

// Line feeds, carriage returns and tabs pass through unescaped at both levels, and
// DecodeProtocolData and JsonDocument must still read them back intact.
void TestProtocolData::rawLineFeedAtBothLevels()
{
    const QString content = QStringLiteral("第一行\n第二行\r\n\t尾");
    const QString body = JsonWriter().add(u"content", content).toString();
    const QString envelope = EncodeProtocolData(10006, body);
    // Written as they are, not as \n escapes, in the body and in the envelope.
    QVERIFY(body.contains(u'\n'));
    QVERIFY(envelope.contains(QStringLiteral("第一行\n第二行\r\n\t尾")));
    // No backslash-n sequence appears anywhere, so the raw line feeds are not written as escapes
    // at either level.
    QVERIFY(!envelope.contains(QStringLiteral("\\n")));

    int protocol = 0, version = 0;
    QString data;
    QVERIFY(DecodeProtocolData(envelope, protocol, data, version));
    QCOMPARE(data, body);
    JsonDocument doc;
    QVERIFY(doc.parse(data));
    QCOMPARE(doc.root().stringOf("content"), content);
}

// Pins the writer's escape set: quote, slash, backslash and NUL are escaped, while other control
// characters, the euro sign and CJK text are copied unchanged.
void TestProtocolData::writerEscapesExactlyFourCharacters()
{
    const QString text = QStringLiteral("a\"b/c\\d") + QChar(0) + QStringLiteral("\x01\x1f€中");
    QCOMPARE(JsonWriter::quoted(text), QStringLiteral("\"a\\\"b\\/c\\\\d\\u0000\x01\x1f€中\""));
    // A writer with no members still yields a valid empty object.
    QCOMPARE(JsonWriter().toString(), QStringLiteral("{}"));
    QCOMPARE(JsonWriter().add(u"a", true).add(u"b", qint64(-5)).toString(),
             QStringLiteral(R"({"a":true,"b":-5})"));
    // NUL survives the round trip through our own reader.
    JsonDocument doc;
    QVERIFY(doc.parse(JsonWriter().add(u"t", text).toString()));
    QCOMPARE(doc.root().stringOf("t"), text);
}

// Each row gives envelope text, whether decoding should succeed, and the three outputs expected
// when it does.
void TestProtocolData::decodeEnvelope_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("version");

    QTest::newRow("ordinary") << QStringLiteral(R"({"protocol":10000,"data":"{}","version":50})")
                              << true << 10000 << QStringLiteral("{}") << 50;
    QTest::newRow("members in any order")
        << QStringLiteral(R"({"version":49,"data":"{\"a\":1}","protocol":10019})") << true << 10019
        << QStringLiteral(R"({"a":1})") << 49;
    // A protocol given as a string of digits is read as its number.
    QTest::newRow("protocol as digit string")
        << QStringLiteral(R"({"protocol":"10006","data":"{}","version":50})") << true << 10006
        << QStringLiteral("{}") << 50;
    // 10005.6 rounds to 10006. An empty data string compares equal to the null QString in this
    // row.
    QTest::newRow("protocol as float rounds")
        << QStringLiteral(R"({"protocol":10005.6,"data":"","version":50})") << true << 10006
        << QString() << 50;
    // Absent members do not fail the decode: protocol and version then read 0.
    QTest::newRow("missing protocol reads 0")
        << QStringLiteral(R"({"data":"{}"})") << true << 0 << QStringLiteral("{}") << 0;
    // When data is an object rather than a string, its serialized text is returned, with the slash
    // escaped the same way JsonWriter does.
    QTest::newRow("data as object reads its text")
        << QStringLiteral(R"({"protocol":1,"data":{"k":"a/b"}})") << true << 1
        << QStringLiteral(R"({"k":"a\/b"})") << 0;
    // Whitespace between tokens, including CRLF, is accepted.
    QTest::newRow("pretty printed")
        << QStringLiteral("{\n  \"protocol\": 7,\r\n  \"data\": \"x\"\n}") << true << 7
        << QStringLiteral("x") << 0;
    // Empty, blank, malformed, truncated, non-object and trailing-text inputs all make the call
    // return false.
    QTest::newRow("empty") << QString() << false << 0 << QString() << 0;
    QTest::newRow("blank") << QStringLiteral("  \n") << false << 0 << QString() << 0;
    QTest::newRow("not json") << QStringLiteral("hello") << false << 0 << QString() << 0;
    QTest::newRow("truncated") << QStringLiteral(R"({"protocol":10006,"data":"{\"content\":)")
                               << false << 0 << QString() << 0;
    QTest::newRow("array, not an envelope")
        << QStringLiteral("[1,2]") << false << 0 << QString() << 0;
    // Any text after the closing brace invalidates the whole envelope rather than being ignored.
    QTest::newRow("trailing garbage")
        << QStringLiteral(R"({"protocol":1,"data":"{}"}x)") << false << 0 << QString() << 0;
}

void TestProtocolData::decodeEnvelope()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // Outputs start at -1, so a success that left them untouched would not match the expected 0
    // values.
    int protocol = -1, version = -1;
    QString data;
    QCOMPARE(DecodeProtocolData(text, protocol, data, version), ok);
    // Outputs are not compared after a failure; only the return value is checked.
    if (!ok)
        return;
    QTEST(protocol, "protocol");
    QTEST(data, "data");
    QTEST(version, "version");
}

void TestProtocolData::typedReads_data()
{
    QTest::addColumn<QString>("value"); // JSON text of member "v"; empty: member missing
    QTest::addColumn<qint64>("asInt64");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<double>("asDouble");

    // The lambda keeps each row to one line. Strings go in as UTF-16 literals, so the Chinese row
    // needs no codec.
    const auto row = [](const char *name, const char16_t *json, qint64 i64, int i, bool b,
                        const char16_t *s, double d) {
        QTest::newRow(name) << QString::fromUtf16(json) << i64 << i << b << QString::fromUtf16(s)
                            << d;
    };
    row("missing", u"", 0, 0, false, u"", 0);
    row("null", u"null", 0, 0, false, u"", 0);
    row("true", u"true", 1, 1, true, u"true", 1);
    row("false", u"false", 0, 0, false, u"false", 0);
    row("zero", u"0", 0, 0, false, u"0", 0);
    row("negative", u"-7", -7, -7, true, u"-7", -7);
    // Fractional numbers round half to even for the integer reads: 2.5 gives 2 and 3.7 gives 4,
    // while doubleOf keeps the fraction.
    row("float half rounds to even", u"2.5", 2, 2, true, u"2.5", 2.5);
    row("float rounds up", u"3.7", 4, 4, true, u"3.7", 3.7);
    // 0.0 comes back from stringOf as 0, so numbers are reformatted rather than copied from the
    // source text.
    row("float zero", u"0.0", 0, 0, false, u"0", 0);
    row("exponent", u"1e3", 1000, 1000, true, u"1000", 1000);
    // 4294967297 is 2^32 + 1. int64Of keeps it whole, while intOf keeps only the low 32 bits and
    // gives 1.
    row("wide integer narrows", u"4294967297", 4294967297LL, 1, true, u"4294967297", 4294967297.0);
    // Strings convert to integers only when the whole text is an optionally signed integer. So
    // "1.25" gives 0 for the integer reads but 1.25 for doubleOf, and "12a" or " 5" give 0
    // everywhere.
    row("numeric string", u"\"123\"", 123, 123, true, u"123", 123);
    row("signed string", u"\"-42\"", -42, -42, true, u"-42", -42);
    row("decimal string", u"\"1.25\"", 0, 0, true, u"1.25", 1.25);
    row("text string", u"\"12a\"", 0, 0, true, u"12a", 0);
    row("padded string", u"\" 5\"", 0, 0, true, u" 5", 0);
    // boolOf on a string is true for any non-empty text, including "false" and "0". Only the empty
    // string reads false.
    row("empty string", u"\"\"", 0, 0, false, u"", 0);
    row("string false is true", u"\"false\"", 0, 0, true, u"false", 0);
    row("string zero is true", u"\"0\"", 0, 0, true, u"0", 0);
    // A digit string too large for 64 bits reads 0 as an integer but still converts to 1e20 as a
    // double.
    row("overflowing string", u"\"99999999999999999999\"", 0, 0, true, u"99999999999999999999",
        1e20);
    // Objects and arrays read as true and 0. stringOf returns their compact serialization, with
    // slashes escaped.
    row("object", u"{\"a\":\"x/y\",\"b\":[1,true,null]}", 0, 0, true,
        u"{\"a\":\"x\\/y\",\"b\":[1,true,null]}", 0);
    row("empty array", u"[]", 0, 0, true, u"[]", 0);
    row("chinese", u"\"中文\"", 0, 0, true, u"中文", 0);
}

void TestProtocolData::typedReads()
{
    QFETCH(QString, value);
    // For the empty row the body has no member v, so every accessor sees the missing case.
    const QString body =
        value.isEmpty() ? QStringLiteral("{\"w\":1}") : QStringLiteral("{\"v\":") + value + u'}';
    JsonDocument doc;
    QVERIFY(doc.parse(body));
    const JsonValue root = doc.root();
    QTEST(root.int64Of("v"), "asInt64");
    QTEST(root.intOf("v"), "asInt");
    QTEST(root.boolOf("v"), "asBool");
    QTEST(root.stringOf("v"), "asString");
    QTEST(root.doubleOf("v"), "asDouble");
    // In every row arrayOf yields empty: either v is not an array, or v is the empty array.
    QVERIFY(root.arrayOf("v").isEmpty() || root["v"].isArray());
}

void TestProtocolData::arrayReads()
{
    JsonDocument doc;
    QVERIFY(doc.parse(QStringLiteral(
        R"({"imagelist":[{"filename":"a.jpg"},{"filename":"b.png"}],"obj":{"x":1},"n":5})")));
    // Elements of the array support the same typed member reads as the root.
    const JsonArray images = doc.root().arrayOf("imagelist");
    QCOMPARE(images.size(), 2);
    QCOMPARE(images.at(1).stringOf("filename"), QStringLiteral("b.png"));
    // An object, a number or a missing member is no array: read as empty.
    QVERIFY(doc.root().arrayOf("obj").isEmpty());
    QVERIFY(doc.root().arrayOf("n").isEmpty());
    QVERIFY(doc.root().arrayOf("missing").isEmpty());
    // Member reads on non-objects give the missing value.
    QCOMPARE(images.at(0)["filename"]["deeper"].toString(), QString());
}

// Each row names a stored frame file, the protocol the envelope must carry, and one body member
// with its expected string, int and bool reads.
void TestProtocolData::framesAsTheServerSendsThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");

    // The expected text contains a line feed that must survive splitting, code page decoding and
    // both JSON levels.
    QTest::newRow("room message, raw line feed")
        << QStringLiteral("room_message_10006.bin") << 10006 << QByteArray("content")
        << QStringLiteral("<font color=\"#800080\">今日观察：\n螺纹钢 3950 附近轻仓做多，止损 "
                          "3900</font>")
        << 0 << true;
    // stringOf yields nested JSON text here, while intOf reads 0 and boolOf reads true, as for the
    // non-numeric rows of typedReads.
    QTest::newRow("room message, nested json text")
        << QStringLiteral("room_message_10006.bin") << 10006 << QByteArray("imgdata")
        << QStringLiteral(R"({"imagelist":[{"filename":"0cc175b9c0f1b6a831c399e269772661.jpg"}]})")
        << 0 << true;
    // The member name is matched with its capital letter. asBool false together with asString
    // "false" means the member is a JSON boolean, because a string "false" would read true.
    QTest::newRow("room message, capital member")
        << QStringLiteral("room_message_10006.bin") << 10006 << QByteArray("Ishistory")
        << QStringLiteral("false") << 0 << false;
    QTest::newRow("login, type as string")
        << QStringLiteral("login_reply_10018.bin") << 10018 << QByteArray("usertype")
        << QStringLiteral("1") << 1 << true;
    QTest::newRow("login, flag as number")
        << QStringLiteral("login_reply_10018.bin") << 10018 << QByteArray("isonline")
        << QStringLiteral("1") << 1 << true;
    // A float count reads as 3 through both stringOf and intOf, the same reformatting as the 0.0
    // row of typedReads.
    QTest::newRow("login, count as float")
        << QStringLiteral("login_reply_10018.bin") << 10018 << QByteArray("phonemescount")
        << QStringLiteral("3") << 3 << true;
    // The array comes back as its compact text from stringOf, and intOf reads it as 0.
    QTest::newRow("login, array as text")
        << QStringLiteral("login_reply_10018.bin") << 10018 << QByteArray("userlist")
        << QStringLiteral(R"([{"userid":"80001","nickname":"王老师"}])") << 0 << true;
    QTest::newRow("everything as strings")
        << QStringLiteral("string_numbers_10021.bin") << 10021 << QByteArray("friendlist")
        << QStringLiteral("[]") << 0 << true;
}

// The whole receive path on stored frames: split, decode from GBK, envelope, body.
void TestProtocolData::framesAsTheServerSendsThem()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, member);
    // QFINDTESTDATA locates the fixture relative to the test rather than the working directory.
    QFile f(QFINDTESTDATA(QStringLiteral("fixtures/") + file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QByteArray> frames;
    FrameSplitter splitter;
    // Each fixture must hold exactly one NUL-terminated frame with no bytes after it, as the two
    // checks below require.
    QVERIFY(splitter.feed(f.readAll(), frames));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(splitter.pendingBytes(), 0);

    WireCodec codec;
    int protocol = 0, version = 0;
    QString data;
    // The codec turns the frame's bytes into text before the envelope is parsed, in the same order
    // as the receive path.
    QVERIFY(DecodeProtocolData(codec.decode(frames.first()), protocol, data, version));
    QTEST(protocol, "protocol");
    QCOMPARE(version, 50);
    JsonDocument body;
    QVERIFY(body.parse(data));
    // The member name is passed as a std::string_view over the QByteArray's bytes, which stay
    // alive for the rest of the function.
    const std::string_view key(member.constData(), size_t(member.size()));
    QTEST(body.root().stringOf(key), "asString");
    QTEST(body.root().intOf(key), "asInt");
    QTEST(body.root().boolOf(key), "asBool");
}

// Codes 1 to 4 and 99 have names. 0 and 5 give an empty string, so gaps and out-of-range codes are
// not errors.
void TestProtocolData::userTypeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("customer") << 1 << QStringLiteral("客户");
    QTest::newRow("expert") << 2 << QStringLiteral("专家");
    QTest::newRow("customer service") << 3 << QStringLiteral("星海客服");
    QTest::newRow("wealth adviser") << 4 << QStringLiteral("财富顾问");
    QTest::newRow("administrator") << 99 << QStringLiteral("超级管理员");
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("five") << 5 << QString();
}

void TestProtocolData::userTypeNames()
{
    QFETCH(int, code);
    QTEST(GetUserTypeName(code), "name");
}

QTEST_GUILESS_MAIN(TestProtocolData)
#include "tst_ProtocolData.moc"
