// Settings files: profile-file semantics and the typed settings with their defaults.
#include "ConfigFiles.h"
#include "ProfileFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// init runs before every test function, so each test gets its own empty temporary folder.
class TestProfileFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void missingFileGivesDefaults();
    void namesIgnoreCase();
    void valuesKeptVerbatimAsUtf8();
    void legacyGbkFileIsRead();
    void booleansAndIntegers_data();
    void booleansAndIntegers();
    void writingKeepsTheRestOfTheFile();
    void credentialFilesAreOwnerOnly();
    void imFontWrittenAsImFontReadAsIMFont();
    void roomFontsDefaultPerRoom();
    void serverSettingsFromFile();

private:
    // This is valid only after init has created m_dir.
    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    // QVERIFY in this void helper returns from the helper, not from the test that called it.
    void writeFile(const char *name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An unreadable file yields an empty array, so a comparison fails cleanly instead of crashing.
    QByteArray readFile(const char *name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each call to init replaces this pointer, which deletes the previous test's folder and its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfileFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A file that does not exist must give every default. The frame cap is 16 * 1024 * 1024 = 16777216
// bytes.
void TestProfileFile::missingFileGivesDefaults()
{
    const ProfileFile none(path("absent.ini"));
    const ServerSettings server = readServerSettings(none);
    QCOMPARE(server.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(server.port, 8821);
    QCOMPARE(server.transport.codepage, QStringLiteral("GBK"));
    QCOMPARE(server.transport.sendIntervalMs, 0);
    QCOMPARE(server.transport.maxFrameBytes, 16 * 1024 * 1024);

    const LoginSettings login = readLoginSettings(none);
    QCOMPARE(login.start, 1);
    QCOMPARE(login.times, 0);
    QVERIFY(login.user.isEmpty() && login.pwd.isEmpty() && login.partner.isEmpty());

    const UserSettings user = readUserSettings(none);
    QVERIFY(user.isOpenMessage && user.isOpenRoomSound && user.isOpenImSound);
    QVERIFY(!user.imSendKeyIsEnter && !user.roomSendKeyIsEnter);
    QCOMPARE(user.imFont, (FontSetting{QStringLiteral("宋体"), 12, 8388736, false, false, false}));
    QVERIFY(!QFile::exists(path("absent.ini"))); // reading never creates it
}

// Section and key lookups ignore case. CRLF line ends and spaces around '=' are accepted. Writing
// through a different spelling updates the existing key, and the section keeps its spelling as it
// appears in the file ("SERVER").
void TestProfileFile::namesIgnoreCase()
{
    writeFile("BWOption.ini", "[SERVER]\r\nhost = 10.1.2.3\r\nPORT=9000\r\n");
    const ServerSettings s = readServerSettings(ProfileFile(path("BWOption.ini")));
    QCOMPARE(s.host, QStringLiteral("10.1.2.3"));
    QCOMPARE(s.port, 9000);

    ProfileFile file(path("BWOption.ini"));
    QVERIFY(file.writeString(u"server", u"Host", QStringLiteral("10.9.9.9")));
    const ProfileFile again(path("BWOption.ini"));
    QCOMPARE(again.sections(), QStringList{QStringLiteral("SERVER")});
    QCOMPARE(again.readString(u"Server", u"HOST"), QStringLiteral("10.9.9.9"));
}

// Commas, '=', ';', brackets and inner double spaces all survive unchanged, and a section name may
// be non-ASCII. The scope ends the writer before the raw bytes are checked for the UTF-8 form.
void TestProfileFile::valuesKeptVerbatimAsUtf8()
{
    const QString value = QStringLiteral("宋体, 12 ,a=b; [x]  mid  space");
    {
        ProfileFile file(path("user.db"));
        QVERIFY(file.writeString(u"房间", u"Name", value));
    }
    QVERIFY(readFile("user.db").contains(value.toUtf8()));
    const ProfileFile file(path("user.db"));
    QCOMPARE(file.readString(u"房间", u"name"), value);
    QVERIFY(!file.wasLegacyEncoding());
}

// The test expects a file written in GBK to be recognised as legacy and decoded. After a write to
// any single key, the untouched Name line also appears in UTF-8, so the whole file is re-encoded.
void TestProfileFile::legacyGbkFileIsRead()
{
    QStringEncoder gbk("GBK");
    writeFile("user.db", gbk.encode(QStringLiteral("[IMFont]\nName=黑体\nSize=14\n")));
    ProfileFile file(path("user.db"));
    QVERIFY(file.wasLegacyEncoding());
    QCOMPARE(readUserSettings(file).imFont.name, QStringLiteral("黑体"));
    // Written back as UTF-8.
    QVERIFY(file.writeInteger(u"IMFont", u"Size", 15));
    QVERIFY(readFile("user.db").contains(QStringLiteral("Name=黑体").toUtf8()));
}

// readBool treats any integer other than 0 as true, and a non-numeric word such as "yes" as true.
// readInteger falls back to its default for a word. An empty value and a missing key both give the
// default to both readers.
void TestProfileFile::booleansAndIntegers_data()
{
    QTest::addColumn<QByteArray>("line"); // empty: key missing
    QTest::addColumn<bool>("boolWithDefaultTrue");
    QTest::addColumn<bool>("boolWithDefaultFalse");
    QTest::addColumn<int>("intWithDefault7");
    QTest::newRow("missing") << QByteArray() << true << false << 7;
    QTest::newRow("one") << QByteArray("V=1") << true << true << 1;
    QTest::newRow("zero") << QByteArray("V=0") << false << false << 0;
    QTest::newRow("spaced zero") << QByteArray("V = 0 ") << false << false << 0;
    QTest::newRow("other number") << QByteArray("V=-3") << true << true << -3;
    QTest::newRow("word") << QByteArray("V=yes") << true << true << 7;
    QTest::newRow("empty value") << QByteArray("V=") << true << false << 7;
}

// New keys are added in the order they are written, under a new section, with "\n" line ends and a
// final newline.
void TestProfileFile::booleansAndIntegers()
{
    QFETCH(QByteArray, line);
    // The file uses "[S]" and "V" while the reads ask for "s" and "v", so every row also exercises
    // case-insensitive lookup.
    writeFile("f.ini", "[S]\n" + line + '\n');
    const ProfileFile file(path("f.ini"));
    QTEST(file.readBool(u"s", u"v", true), "boolWithDefaultTrue");
    QTEST(file.readBool(u"s", u"v", false), "boolWithDefaultFalse");
    QTEST(file.readInteger(u"s", u"v", 7), "intWithDefault7");

    ProfileFile out(path("out.ini"));
    out.writeBool(u"S", u"On", true);
    out.writeBool(u"S", u"Off", false);
    QCOMPARE(readFile("out.ini"), QByteArray("[S]\nOn=1\nOff=0\n"));
}

// Existing keys are changed in place, and new keys (Pwd, times) are appended at the end of their
// section, before its blank line. Comments and other sections are kept byte for byte. The value "
// 2002 " is written trimmed, as "2002", and the empty pwd still gets a line.
void TestProfileFile::writingKeepsTheRestOfTheFile()
{
    writeFile("Local.ini", "; comment\n[Login]\nUser=1001\nStart=2\n\n[TradeParam]\nAppNo=9\n");
    ProfileFile file(path("Local.ini"));
    LoginSettings login = readLoginSettings(file);
    QCOMPARE(login.start, 2);
    login.user = QStringLiteral("  2002 ");
    login.times = 5;
    writeLoginSettings(file, login);
    QCOMPARE(readFile("Local.ini"), QByteArray("; comment\n[Login]\nUser=2002\nStart=2\nPwd=\n"
                                               "times=5\n\n[TradeParam]\nAppNo=9\n"));
    // A line break cannot break the file's structure.
    QVERIFY(file.writeString(u"TradeParam", u"Heyue", QStringLiteral("rb\n[Login]\nUser=x")));
    const ProfileFile again(path("Local.ini"));
    // A fresh ProfileFile re-reads the bytes on disk, so these checks see the file as written and
    // not any in-memory state.
    QCOMPARE(again.readString(u"Login", u"User"), QStringLiteral("2002"));
    QCOMPARE(readTradeParams(again).appNo, QStringLiteral("9"));
}

// After a write with owner-only set, the owner must be able to read and write, and neither group
// nor others may read or write. Execute bits are not checked.
void TestProfileFile::credentialFilesAreOwnerOnly()
{
    ProfileFile file(path("Local.ini"));
    file.setOwnerOnly(true);
    QVERIFY(file.writeString(u"Login", u"Pwd", QStringLiteral("x")));
    const QFileDevice::Permissions perms = QFile::permissions(path("Local.ini"));
    QVERIFY(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(perms & others, QFileDevice::Permissions());
}

// The section is written as "[ImFont]" but read back as "IMFont". That relies on case-insensitive
// lookup. The other changed fields must round-trip too.
void TestProfileFile::imFontWrittenAsImFontReadAsIMFont()
{
    UserSettings settings;
    settings.isOpenRoomSound = false;
    settings.imFont = {QStringLiteral("Noto Sans CJK SC"), 14, 255, true, false, true};
    settings.roomSendKeyIsEnter = true;
    {
        ProfileFile file(path("user.db"));
        writeUserSettings(file, settings);
    }
    QVERIFY(readFile("user.db").contains("[ImFont]"));
    const ProfileFile file(path("user.db"));
    QCOMPARE(file.readString(u"IMFont", u"Name"), QStringLiteral("Noto Sans CJK SC"));
    const UserSettings back = readUserSettings(file);
    QCOMPARE(back.imFont, settings.imFont);
    QCOMPARE(back.isOpenRoomSound, false);
    QCOMPARE(back.roomSendKeyIsEnter, true);
}

// Room fonts live in a section named after the room number. Room 2002 has no section, so it gets
// the defaults, with notice equal to message. Room 1001 overrides only the keys it has: size
// becomes 20 while color keeps its default, and CmdFontBold=0 clears bold. The [Public] section
// plays no part. A write followed by a read of room 7 must give back an equal value.
void TestProfileFile::roomFontsDefaultPerRoom()
{
    writeFile("user.db", "[Public]\nIsOpenMessage=0\n[1001]\nMesFontSize=20\nCmdFontBold=0\n");
    const ProfileFile file(path("user.db"));
    const RoomFonts defaults = readRoomFonts(file, 2002);
    QCOMPARE(defaults.message,
             (FontSetting{QStringLiteral("宋体"), 12, 8388736, false, false, false}));
    QCOMPARE(defaults.command, (FontSetting{QStringLiteral("宋体"), 11, 0, true, false, false}));
    QCOMPARE(defaults.notice, defaults.message);

    const RoomFonts partial = readRoomFonts(file, 1001);
    QCOMPARE(partial.message.size, 20);
    QCOMPARE(partial.message.color, 8388736);
    QCOMPARE(partial.command.bold, false);

    ProfileFile out(path("user2.db"));
    RoomFonts changed = defaults;
    changed.notice.italic = true;
    writeRoomFonts(out, 7, changed);
    QCOMPARE(readRoomFonts(ProfileFile(path("user2.db")), 7), changed);
}

// Unusable values fall back to their defaults. "x" gives port 8821, and a negative MaxFrameBytes
// gives the 16 MiB cap. Codepage and SendIntervalMs are taken as given.
void TestProfileFile::serverSettingsFromFile()
{
    writeFile("BWOption.ini", "[Server]\nHost=192.0.2.1\nPort=x\nCodepage=GB18030\n"
                              "SendIntervalMs=100\nMaxFrameBytes=-1\n");
    const ServerSettings s = readServerSettings(ProfileFile(path("BWOption.ini")));
    QCOMPARE(s.host, QStringLiteral("192.0.2.1"));
    QCOMPARE(s.port, 8821);
    QCOMPARE(s.transport.codepage, QStringLiteral("GB18030"));
    QCOMPARE(s.transport.sendIntervalMs, 100);
    QCOMPARE(s.transport.maxFrameBytes, 16 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_ProfileFile.moc"
