// The login dialog against a scripted chat peer: every reply of the server with its message,
// empty fields, the time-out, the fourth failure, the remembered password (keychain first,
// the legacy scramble read and moved, kept where no keychain runs) and the partner name.
#include "ConfigFiles.h"
#include "FakePasswordStore.h"
#include "PasswordStore.h"
#include "PwdCodec.h"
#include "ScriptedMessageBoxes.h"
#include "SessionValues.h"
#include "TestPeer.h"
#include "uKorAppClient.h"
#include "uProtocolData.h"
#include "ufrmLogin.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// One dialog with everything it works with, against a scripted peer.
struct Fixture
{
    // Builds a login dialog wired to a scripted peer. Optional Local.ini content is written before
    // the dialog opens, and keychain chooses whether the fake password store reports itself
    // available.
    explicit Fixture(const QByteArray &localIni = {}, bool keychain = true)
        : local(dir.filePath(QStringLiteral("Local.ini")))
        , client([this] {
            ServerSettings s;
            s.port = peer.port();
            return s;
        })
    {
        // When the store is unavailable, the legacy scrambled password in Local.ini is the only
        // place a remembered password can be kept.
        passwords.available = keychain;
        if (!localIni.isEmpty()) {
            QFile f(local.path());
            if (f.open(QIODevice::WriteOnly))
                f.write(localIni);
            f.close();
            // The file is written after the ProfileFile was constructed, so it has to be reloaded
            // before the dialog reads it.
            local.reload();
        }
        installation.serviceWebSite = QStringLiteral("http://www.example.com/");
        UiTimings timings;
        // The short tick makes the ten-tick time-out finish in about 50 ms.
        timings.loginTick = 5ms;
        dialog = std::make_unique<TfrmLogin>(LoginServices{
            client, local, installation, session, boxes, passwords, timings,
            [this](const QStringList &args) { updaterRuns << args; }, [this] { ++registrations; }});
        // What the main window does with the replies.
        client.OnLogin = [this](int errorid) { dialog->DoLoginResult(errorid); };
        // The dialog opens at the end of the constructor, after OnLogin is set, so the first reply
        // already reaches DoLoginResult.
        dialog->open();
    }

    template<typename T> T *find(const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    void type(const QString &user, const QString &password)
    {
        find<QLineEdit>("edUserName")->setText(user);
        find<QLineEdit>("edPassword")->setText(password);
    }
    // Clicks "登 录" and answers the sign-in with errorid.
    bool loginAnswered(int errorid)
    {
        // Counting accepted connections lets the wait tell a new connection from an earlier one,
        // because each attempt connects again. The call returns false if no connection or sign-in
        // frame arrives; otherwise it clears that frame and replies with the errorid.
        const int before = peer.acceptedCount();
        QTest::mouseClick(find<QPushButton>("BtnLogin"), Qt::LeftButton);
        if (!peer.waitForClient(before + 1) || !peer.waitForFrames(1))
            return false;
        peer.clearFrames();
        peer.sendFrame(EncodeProtocolData(
            10018, QStringLiteral("{\"errorid\":%1,\"nickname\":\"张三\"}").arg(errorid)));
        return true;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const MessageBoxes::Box &b : boxes.shown)
            texts << b.text;
        return texts;
    }
    bool controlsEnabled()
    {
        // Two controls stand in for the whole form: both are disabled while an attempt runs.
        return find<QLineEdit>("edUserName")->isEnabled() &&
               find<QPushButton>("BtnLogin")->isEnabled();
    }

    // Members are built in the order they are declared. dir comes before local, whose path it
    // supplies, and peer before client, whose lambda reads the peer's port. dialog is declared
    // last, so it is destroyed first, while everything it uses is still there.
    QTemporaryDir dir;
    TestPeer peer;
    ProfileFile local;
    TKorAppClient client;
    InstallationSettings installation;
    SessionValues session;
    ScriptedMessageBoxes boxes;
    FakePasswordStore passwords;
    // updaterRuns records the arguments of each updater launch, and registrations counts calls to
    // the registration callback.
    QList<QStringList> updaterRuns;
    int registrations = 0;
    std::unique_ptr<TfrmLogin> dialog;
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pwdCodec_data();
    void pwdCodec();
    void refusals_data();
    void refusals();
    void emptyFields_data();
    void emptyFields();
    void accepted();
    void timeOut();
    void fourthFailureEnds();
    void cancelEnds();
    void rememberedPassword_data();
    void rememberedPassword();
    void legacyPasswordMovesToKeychain();
    void partner_data();
    void partner();
};

void TestLogin::pwdCodec_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // "a" = 0x61; key "b" = 0x62: 0x61 ^ 0x62 = 0x03.
    QTest::newRow("one round") << QStringLiteral("a") << QStringLiteral("b")
                               << QStringLiteral("03");
    // Two key bytes 0x01 0x02: each byte XOR 0x03 in all.
    QTest::newRow("two rounds") << QStringLiteral("AB") << QStringLiteral("\x01\x02")
                                << QStringLiteral("4241");
    // An empty password stores an empty string.
    QTest::newRow("empty") << QString() << QStringLiteral("brightway") << QString();
    // Each character becomes two upper-case hex digits: p 0x70 ^ k 0x6B = 1B, é 0xE9 ^ 0x6B = 82,
    // s 0x73 ^ 0x6B = 18.
    QTest::newRow("latin-1") << QStringLiteral("p\u00e9ss") << QStringLiteral("k")
                             << QStringLiteral("1B821818");
}

void TestLogin::pwdCodec()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QCOMPARE(EncodePwd(plain, key), stored);
    QCOMPARE(DecodePwd(stored, key), std::optional<QString>(plain));
    // "a" gives two digits, 61, while U+4E2D gives four, 4E2D.
    QCOMPARE(StrToHex(QStringLiteral("a\u4e2d")), QStringLiteral("614E2D"));
    // "61" becomes a, and the lone trailing 6 is read as the high nibble, 0x60, which is a
    // backquote.
    QCOMPARE(HexToStr(QStringLiteral("616")), QStringLiteral("a`"));
    // Unlike HexToStr, DecodePwd refuses odd-length or non-hex text with nullopt.
    QCOMPARE(DecodePwd(QStringLiteral("123"), key), std::nullopt);
    QCOMPARE(DecodePwd(QStringLiteral("zz"), key), std::nullopt);
    QCOMPARE(EncodePwd(QStringLiteral("密码"), key), QString()); // would not come back
}

// Each errorid from 1 to 6 has its own message, while an unknown errorid such as 42 shows no box
// but still fails the attempt.
void TestLogin::refusals_data()
{
    QTest::addColumn<int>("errorid");
    QTest::addColumn<QString>("message");
    QTest::newRow("1") << 1 << QStringLiteral("该帐号已经登录！");
    QTest::newRow("2") << 2 << QStringLiteral("登录失败！服务器错误！");
    QTest::newRow("3") << 3 << QStringLiteral("无法连接到服务器，请检查网络连接！");
    QTest::newRow("4") << 4
                       << QStringLiteral("客户端版本太低，请尽快升级，如升级后仍无法使用，请访问"
                                         "明途星海官方网址 http://www.example.com/ "
                                         "下载最新版本软件后重新覆盖安装即可！");
    QTest::newRow("5") << 5 << QStringLiteral("用户名或密码错误！");
    QTest::newRow("6") << 6 << QStringLiteral("该账号已被限制登录，请联系您的财富顾问！");
    QTest::newRow("other") << 42 << QString();
}

void TestLogin::refusals()
{
    QFETCH(int, errorid);
    QFETCH(QString, message);
    Fixture f;
    // The blanks around both fields are trimmed before the values reach MeInfo.
    f.type(QStringLiteral(" 10001 "), QStringLiteral(" demo123 "));
    QVERIFY(f.loginAnswered(errorid));
    QTRY_VERIFY(f.controlsEnabled());
    QCOMPARE(f.client.MeInfo.UserId, QStringLiteral("10001"));
    QCOMPARE(f.client.MeInfo.UserPwd, QStringLiteral("demo123"));
    QCOMPARE(f.boxTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(f.boxes.shown.first().title, QStringLiteral("提示"));
        QCOMPARE(f.boxes.shown.first().icon, MessageBoxes::Icon::Error);
    }
    QCOMPARE(f.find<QLabel>("LbState")->text(), QStringLiteral("验证失败，请重新输入帐号或密码！"));
    // Each refused answer counts as one try.
    QCOMPARE(f.dialog->TryTimes(), 1);
    QVERIFY(f.peer.waitForClientGone()); // disconnected
    // Only errorid 4 launches the updater, with the single argument Forceupdate.
    QCOMPARE(f.updaterRuns, errorid == 4 ? QList<QStringList>{{QStringLiteral("Forceupdate")}}
                                         : QList<QStringList>{});
    QVERIFY(f.dialog->isVisible());
    // The login counter in Local.ini is written only after a successful login.
    QVERIFY(!f.local.hasKey(u"Login", u"times")); // nothing saved on failure
}

// A field counts as empty after trimming. The message names that field, and the focus moves to it.
void TestLogin::emptyFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("no account") << QStringLiteral("  ") << QStringLiteral("x")
                                << QStringLiteral("帐号不能为空！") << QStringLiteral("edUserName");
    QTest::newRow("no password") << QStringLiteral("10001") << QStringLiteral(" ")
                                 << QStringLiteral("密码不能为空！")
                                 << QStringLiteral("edPassword");
}

void TestLogin::emptyFields()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    Fixture f;
    f.dialog->activateWindow();
    f.type(user, password);
    // Enter in the password field is the login button.
    f.find<QLineEdit>("edPassword")->setFocus();
    // Pressing Return in the password field goes the same way as clicking the login button.
    QTest::keyClick(f.find<QLineEdit>("edPassword"), Qt::Key_Return);
    QCOMPARE(f.boxTexts(), QStringList{message});
    QCOMPARE(f.boxes.shown.first().icon, MessageBoxes::Icon::Information);
    QCOMPARE(f.dialog->focusWidget()->objectName(), focused);
    QTest::qWait(50);
    // Checking fields comes before connecting, so the peer never sees a connection.
    QCOMPARE(f.peer.acceptedCount(), 0); // nothing sent
    QVERIFY(f.controlsEnabled());
}

void TestLogin::accepted()
{
    // The stored count of 7 becomes 8 after a successful login.
    Fixture f(QByteArray("[Login]\r\ntimes=7\r\n"));
    f.type(QStringLiteral("10001"), QStringLiteral("demo123"));
    QVERIFY(f.loginAnswered(0));
    QTRY_COMPARE(f.find<QLabel>("LbState")->text(),
                 QStringLiteral("验证成功，正在下载网络数据......"));
    QVERIFY(!f.controlsEnabled()); // waits for the contact list
    QCOMPARE(f.dialog->timeSeconds(), 60);
    QCOMPARE(f.dialog->TryTimes(), 0);
    f.local.reload();
    QCOMPARE(f.local.readString(u"Login", u"User"), QStringLiteral("10001"));
    QCOMPARE(f.local.readInteger(u"Login", u"times", 0), 8);
    QCOMPARE(f.local.readString(u"Login", u"Pwd"), QString()); // in the keychain instead
    QTRY_COMPARE(f.passwords.entries.value(QStringLiteral("10001")), QStringLiteral("demo123"));
    // After saving, Local.ini is not readable by group or others.
    QCOMPARE(QFile::permissions(f.local.path()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    // The main window closes it once the contacts are in: not abandoned.
    QSignalSpy abandoned(f.dialog.get(), &TfrmLogin::abandoned);
    // With IsLogin set, closing the dialog is not taken as giving up the login.
    f.dialog->setIsLogin(true);
    f.dialog->close();
    QCOMPARE(abandoned.size(), 0);
}

void TestLogin::timeOut()
{
    Fixture f;
    f.type(QStringLiteral("10001"), QStringLiteral("demo123"));
    QTest::mouseClick(f.find<QPushButton>("BtnLogin"), Qt::LeftButton);
    QCOMPARE(f.find<QLabel>("LbState")->text(), QStringLiteral("正在连接服务器......"));
    QVERIFY(!f.controlsEnabled());
    // The peer never answers: after 10 ticks the attempt is given up.
    QTRY_COMPARE(f.boxTexts(), QStringList{QStringLiteral("登录超时，请重试！")});
    QVERIFY(f.controlsEnabled());
    QVERIFY(f.client.IsTimeOut);
    QVERIFY(f.peer.waitForClientGone());
    QCOMPARE(f.dialog->TryTimes(), 0); // a time-out is no failure

    // A reply that comes late is dropped by the client.
    bool late = false;
    f.client.OnLogin = [&late](int) { late = true; };
    // The reply is fed straight into the client; after a time-out the client drops it and never
    // calls OnLogin.
    f.client.DoReceiveData(EncodeProtocolData(10018, QStringLiteral("{\"errorid\":0}")));
    QVERIFY(!late);
}

// Three refused passwords leave the dialog open. The fourth shows its message, emits abandoned and
// hides the dialog.
void TestLogin::fourthFailureEnds()
{
    Fixture f;
    QSignalSpy abandoned(f.dialog.get(), &TfrmLogin::abandoned);
    f.type(QStringLiteral("10001"), QStringLiteral("wrong"));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QVERIFY(f.loginAnswered(5));
        QTRY_COMPARE(f.dialog->TryTimes(), attempt);
        QVERIFY(f.dialog->isVisible());
    }
    QVERIFY(f.loginAnswered(5));
    QTRY_COMPARE(abandoned.size(), 1);
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.boxTexts().last(), QStringLiteral("你密码错误的次数超过了三次，系统将自动退出！"));
}

void TestLogin::cancelEnds()
{
    Fixture f;
    QSignalSpy abandoned(f.dialog.get(), &TfrmLogin::abandoned);
    QTest::mouseClick(f.find<QPushButton>("BtnCancel"), Qt::LeftButton);
    QCOMPARE(abandoned.size(), 1);
    QVERIFY(!f.dialog->isVisible());
}

// The legacy Pwd entry is written only when no keychain is available and the password is to be
// remembered.
void TestLogin::rememberedPassword_data()
{
    QTest::addColumn<bool>("keychain");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("legacyWritten");
    QTest::newRow("keychain, remembered") << true << true << false;
    QTest::newRow("keychain, not remembered") << true << false << false;
    QTest::newRow("no keychain, remembered") << false << true << true;
    QTest::newRow("no keychain, not remembered") << false << false << false;
}

void TestLogin::rememberedPassword()
{
    QFETCH(bool, keychain);
    QFETCH(bool, remember);
    QFETCH(bool, legacyWritten);
    // The same key that the expected legacy value is computed with.
    const QByteArray key = "brightway";
    {
        Fixture f({}, keychain);
        // An older keychain entry is there beforehand: remembering replaces it, and not
        // remembering leaves it empty.
        if (keychain)
            f.passwords.entries.insert(QStringLiteral("10001"), QStringLiteral("old"));
        f.type(QStringLiteral("10001"), QStringLiteral("demo123"));
        f.find<QCheckBox>("ckUser")->setChecked(remember);
        QVERIFY(f.loginAnswered(0));
        QTRY_VERIFY(!f.find<QLabel>("LbState")->text().isEmpty());
        QTest::qWait(20); // the keychain's answer
        f.local.reload();
        QCOMPARE(f.local.readString(u"Login", u"Pwd"),
                 legacyWritten ? EncodePwd(QStringLiteral("demo123"), QString::fromLatin1(key))
                               : QString());
        QCOMPARE(f.passwords.entries.value(QStringLiteral("10001")),
                 keychain && remember ? QStringLiteral("demo123") : QString());

        // The next start shows the password only when it was remembered.
        QFile copy(f.local.path());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray saved = copy.readAll();
        // A second fixture built from the saved file stands in for the next start. The entries are
        // copied after it is built, which is still in time because the password is filled in
        // asynchronously.
        Fixture next(saved, keychain);
        next.passwords.entries = f.passwords.entries;
        QCOMPARE(next.find<QLineEdit>("edUserName")->text(), QStringLiteral("10001"));
        QTRY_COMPARE(next.find<QLineEdit>("edPassword")->text(),
                     remember ? QStringLiteral("demo123") : QString());
        // The check is repeated after a wait, so a late answer from the store cannot change the
        // field unnoticed.
        QTest::qWait(20);
        QCOMPARE(next.find<QLineEdit>("edPassword")->text(),
                 remember ? QStringLiteral("demo123") : QString());
        QVERIFY(next.boxes.shown.isEmpty());
    }
}

// A legacy password is decoded into the field, copied into the keychain, and its Pwd entry is
// removed from Local.ini.
void TestLogin::legacyPasswordMovesToKeychain()
{
    const QString stored = EncodePwd(QStringLiteral("s3cret"), QStringLiteral("brightway"));
    Fixture f("[Login]\r\nUser=10002\r\nPwd=" + stored.toLatin1() + "\r\n");
    QCOMPARE(f.find<QLineEdit>("edPassword")->text(), QStringLiteral("s3cret"));
    QTRY_COMPARE(f.passwords.entries.value(QStringLiteral("10002")), QStringLiteral("s3cret"));
    f.local.reload();
    QCOMPARE(f.local.readString(u"Login", u"Pwd"), QString());

    // A broken stored value: its message, and an empty field.
    Fixture broken("[Login]\r\nUser=10002\r\nPwd=ABC\r\n");
    QCOMPARE(broken.boxTexts(), QStringList{QStringLiteral("密文错误！")});
    QCOMPARE(broken.find<QLineEdit>("edPassword")->text(), QString());
}

// A partner name, blanks-only counting as none, is stored with a trailing space and put in front
// of the window title; the registration link shows only when there is no partner.
void TestLogin::partner_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<bool>("registration");
    QTest::newRow("none") << QByteArray() << QString() << true;
    QTest::newRow("blanks only") << QByteArray("[Login]\r\nPartner=   \r\n") << QString() << true;
    QTest::newRow("partner") << QByteArray("[Login]\r\nPartner=远航证券\r\n")
                             << QStringLiteral("远航证券 ") << false;
}

void TestLogin::partner()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, partner);
    QFETCH(bool, registration);
    Fixture f(ini);
    QCOMPARE(f.session.gPartner, partner);
    QCOMPARE(f.dialog->windowTitle(), partner + QStringLiteral("BrightwayTrade 登录"));
    QCOMPARE(f.find<QLabel>("lblReg")->isVisible(), registration);
    if (registration) {
        // Emitting linkActivated directly runs the label's handler without clicking.
        f.find<QLabel>("lblReg")->linkActivated(QStringLiteral("reg"));
        QCOMPARE(f.registrations, 1);
    }
    // The update link launches the updater with Forceupdate, with or without a partner.
    f.find<QLabel>("RzLabel1")->linkActivated(QStringLiteral("update"));
    QCOMPARE(f.updaterRuns, QList<QStringList>{{QStringLiteral("Forceupdate")}});
}

QTEST_MAIN(TestLogin)
#include "tst_Login.moc"
