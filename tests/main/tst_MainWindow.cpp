// The main window signed in to the real brightway-chatd: the contact tree of each role with
// its counts, presence changes and their reminders, search, one-to-one messages, tabs, the
// reconnection states, notices and the forced-offline path.
#include "BrowserPane.h"
#include "ChatdProcess.h"
#include "ChildWindows.h"
#include "ConfigFiles.h"
#include "ContactTree.h"
#include "FakePasswordStore.h"
#include "ScriptedMessageBoxes.h"
#include "SessionRules.h"
#include "SessionValues.h"
#include "uDataManage.h"
#include "uKorAppClient.h"
#include "uPathInfo.h"
#include "uProtocolData.h"
#include "ufrmHintNotice.h"
#include "ufrmLogin.h"
#include "ufrmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace std::chrono_literals;

namespace {

class FakeTalkForm final : public QWidget, public TalkForm
{
public:
    explicit FakeTalkForm(QString peer)
        : m_peer(std::move(peer))
    {
        // WA_DeleteOnClose makes close() destroy the form through a deferred delete, so the
        // QPointer kept in FakeWindows::created turns null only after the event loop runs.
        // oneToOneMessages relies on this when it waits for FindTalkForm to return null.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // Returns the form itself as its window, so a test can check isMinimized() on the object the
    // factory handed out.
    QWidget *window() override { return this; }
    QString ToUserID() const override { return m_peer; }
    // Each message the main window routes to this peer is appended in arrival order, so tests
    // count and index them.
    void AddMessage(const TMessageItem &m) override { messages << m; }
    void LoadCustomImage(const QString &md5) override { images << md5; }
    void UpdateUserHead() override { ++heads; }

    QList<TMessageItem> messages;
    QStringList images;
    int heads = 0;

private:
    QString m_peer;
};

// Room-list double that writes every call it gets as one short text line in calls: "disconnect",
// "free", "add <room id>" or "info <type> <room id> <content>". Tests compare the last entry or
// count entries. roomOpen and roomInBox script what FindRoomForm answers.
class FakeRoomList final : public RoomListForm
{
public:
    ~FakeRoomList() override
    {
        // The label is deleted here only while no tab has taken it as a child. Once it is
        // parented, the tab widget destroys it, and the QPointer then reads null, so this check
        // also covers that case.
        if (label && !label->parent())
            delete label.data();
    }
    // The tab it is placed on owns the widget.
    QWidget *widget() override
    {
        // Made on first request and reused afterwards, so every call returns the same label.
        if (!label)
            label = new QLabel(QStringLiteral("rooms"));
        return label;
    }
    void DoEventOnDisConnect() override { calls << QStringLiteral("disconnect"); }
    void DoEventOnFree() override { calls << QStringLiteral("free"); }
    void DoAddRoomItem(std::unique_ptr<TRoomItem> room) override
    {
        calls << QStringLiteral("add %1").arg(room->RoomID);
    }
    void ChatRoomAddInfo(TInfoType type, const THintInfoItem &item) override
    {
        // The info type is written as its integer value, so the notices test expects "info 3 1001
        // " followed by the cleaned text.
        calls << QStringLiteral("info %1 %2 %3").arg(int(type)).arg(item.RoomID).arg(item.Content);
    }
    QString RoomIDToRoomName(int) const override { return QStringLiteral("黄金课堂"); }
    // Writes through inBox unconditionally, so the caller must pass a non-null pointer. The result
    // says whether a room window is open.
    bool FindRoomForm(int, bool *inBox) const override
    {
        *inBox = roomInBox;
        return roomOpen;
    }

    QPointer<QLabel> label;
    QStringList calls;
    bool roomOpen = false;
    bool roomInBox = false;
};

// Child-window factory given to the main window. Talk forms are FakeTalkForm widgets kept in
// created. The room list is the one member object, handed out only when withRoomList is set. Trade
// desks and news details are recorded by caption. File-share and phone-message forms are never
// made.
class FakeWindows final : public ChildWindowFactory
{
public:
    TalkForm *createTalkForm(const QString &userId) override
    {
        auto *form = new FakeTalkForm(userId);
        created << form;
        return form;
    }
    FileShareForm *createFileShareForm(const QString &) override { return nullptr; }
    // Hands out the address of the member roomList, so the same recorder lives as long as the
    // Session. With withRoomList false the main window gets null, which the notices rows use to
    // stand for a closed classroom.
    RoomListForm *createRoomList(QWidget *) override { return withRoomList ? &roomList : nullptr; }
    QWidget *createPhoneMessageForm(const TPhoneMesItem &) override { return nullptr; }
    void showTradeDesk(const QString &caption, const TradeDeskFill &fill) override
    {
        desks << caption;
        fills << fill;
    }
    QWidget *createPointsPane(QWidget *parent) override { return new QLabel(parent); }
    void showNewsDetail(const QString &caption, const QUrl &) override { news << caption; }

    bool withRoomList = false;
    FakeRoomList roomList;
    // QPointer entries read null once a form has deleted itself on close.
    QList<QPointer<FakeTalkForm>> created;
    QStringList desks;
    QStringList news;
    QList<TradeDeskFill> fills;
};

// The main window with everything it works with, on its own root folder.
struct Session
{
    // Members are built in declaration order. root comes first, so paths can use its folder; local
    // is then read from paths and notices from timings. client is given a lambda that returns
    // ServerSettings with only the port changed.
    explicit Session(quint16 port, UiTimings timings = {}, bool withRoomList = false)
        : paths(root.path())
        , local(paths.LocalConfigFile())
        , notices(timings)
        , client([port] {
            ServerSettings s;
            s.port = port;
            return s;
        })
    {
        windows.withRoomList = withRoomList;
        // The record database is created before the main window is built.
        TDataManage::createDatabase(paths.RecordDataFile());
        // The main window keeps references to every member passed here, so they must outlive it.
        // The last argument records the exit code the window asks for instead of ending the
        // process.
        main = std::make_unique<TfrmMain>(MainServices{client,
                                                       paths,
                                                       local,
                                                       installation,
                                                       session,
                                                       boxes,
                                                       passwords,
                                                       notices,
                                                       windows,
                                                       timings,
                                                       {},
                                                       {},
                                                       [this](int code) { exitCode = code; }});
    }
    ~Session()
    {
        main.reset(); // before the client it listens to
    }

    // Fills the login form's fields by object name with the shared test password and clicks the
    // login button. It then waits up to 15 s for the main window to show with the login form gone,
    // and up to 5 s more for the contact tree's first group. It returns false if the form is
    // missing or either wait times out.
    bool signIn(const QString &user)
    {
        main->ShowLoginForm();
        TfrmLogin *login = main->loginForm();
        if (!login)
            return false;
        login->findChild<QLineEdit *>(QStringLiteral("edUserName"))->setText(user);
        login->findChild<QLineEdit *>(QStringLiteral("edPassword"))
            ->setText(QStringLiteral("demo123"));
        login->findChild<QPushButton *>(QStringLiteral("BtnLogin"))->click();
        return QTest::qWaitFor([this] { return main->isVisible() && !main->loginForm(); }, 15000) &&
               QTest::qWaitFor([this] { return tree()->topLevelItemCount() > 0; }, 5000);
    }
    QTreeWidget *tree() const
    {
        // Looked up by object name on every call rather than stored, so the caller always gets the
        // tree the window currently holds.
        return main->findChild<QTreeWidget *>(QStringLiteral("TreeUserList"));
    }
    QStringList groupCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            captions << tree()->topLevelItem(i)->text(0);
        return captions;
    }
    QString status(int panel) const
    {
        // The label StatusPanel<panel> must exist; the tests read panels 0, 1 and 5 only.
        return main->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel))->text();
    }
    QString toastTitle() const
    {
        // With no toast showing this returns an empty string. Tests capture a title first and
        // compare against it later to prove that no new toast came.
        TfrmHintNotice *toast = notices.current();
        return toast ? toast->findChild<QLabel *>(QStringLiteral("LbTitle"))->text() : QString();
    }
    template<typename T> T *find(const char *name) const
    {
        // Returns null when the main window has no child of that type and name.
        return main->findChild<T *>(QLatin1String(name));
    }

    // root is declared first, so its folder exists before paths is built and is removed only after
    // every other member is gone.
    QTemporaryDir root;
    TPathInfo paths;
    ProfileFile local;
    InstallationSettings installation;
    SessionValues session;
    ScriptedMessageBoxes boxes;
    FakePasswordStore passwords;
    HintNotices notices;
    FakeWindows windows;
    TKorAppClient client;
    // Declared last, so it is destroyed first even without the explicit reset.
    std::unique_ptr<TfrmMain> main;
    // Stays -1 until the main window asks to exit.
    int exitCode = -1;
};

// A second user, signed in headless.
struct Peer
{
    // A second client with no window, on the same server. ready turns true at the first
    // friend-list callback, which signIn treats as a finished login.
    explicit Peer(quint16 port)
        : app([port] {
            ServerSettings s;
            s.port = port;
            return s;
        })
    {
        app.OnImFriendList = [this](const QString &) { ready = true; };
    }
    bool signIn(const QString &user)
    {
        app.MeInfo.UserId = user;
        app.MeInfo.UserPwd = QStringLiteral("demo123");
        // Login reads the user and password just set on MeInfo, so those two lines must come
        // first.
        app.Login();
        return QTest::qWaitFor([this] { return ready; }, 15000);
    }
    TKorAppClient app;
    bool ready = false;
};

// Toasts animate in 1 ms steps and presence toasts stay up for a minute. The title of the last
// toast can therefore still be read when a test checks it, and an earlier toast cannot vanish on
// its own.
UiTimings longToasts()
{
    UiTimings t;
    t.toastStep = 1ms;
    t.toastPresenceClose = 60s;
    return t;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void contactTreeByRole_data();
    void contactTreeByRole();
    void presence_data();
    void presence();
    void search();
    void oneToOneMessages();
    void tabs();
    void reconnection();
    void notices_data();
    void notices();
    void serverReplies_data();
    void serverReplies();
    void forcedOffline();
    void closeAsks();

private:
    // One chatd process serves every test function. reconnection stops and restarts it and must
    // leave it running for the tests after it.
    std::unique_ptr<ChatdProcess> m_server;
};

void TestMainWindow::initTestCase()
{
    m_server = std::make_unique<ChatdProcess>();
    QVERIFY(m_server->running());
}

void TestMainWindow::contactTreeByRole_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("firstContact");
    // Each row gives the user, the group captions in tree order and the text of the first group's
    // first child. The brackets hold online over total counts, and every row expects zero online
    // because none of the contacts is signed in at that point.
    QTest::newRow("customer") << QStringLiteral("10001")
                              << QStringList{QStringLiteral("星海客服[0/1]")}
                              << QStringLiteral("客服小美[30001]");
    QTest::newRow("expert") << QStringLiteral("20001")
                            << QStringList{QStringLiteral("星海客服[0/1]")}
                            << QStringLiteral("客服小美[30001]");
    // The customer service row has an empty firstContact, so the first-child check is skipped; its
    // first group has no members.
    QTest::newRow("customer service")
        << QStringLiteral("30001")
        << QStringList{QStringLiteral("星海客服[0/0]"), QStringLiteral("我的客户[0/3]"),
                       QStringLiteral("我的财富顾问[0/1]"), QStringLiteral("我的专家[0/1]")}
        << QString();
    QTest::newRow("wealth adviser")
        << QStringLiteral("40001")
        << QStringList{QStringLiteral("星海客服[0/1]"), QStringLiteral("我的客户[0/1]")}
        << QStringLiteral("客服小美[30001]");
    QTest::newRow("administrator")
        << QStringLiteral("99001")
        << QStringList{QStringLiteral("星海客服[0/2]"), QStringLiteral("我的专家[0/2]"),
                       QStringLiteral("我的财富顾问[0/1]"), QStringLiteral("我的客户[0/4]")}
        << QStringLiteral("(0001)客服小美[30001]");
}

void TestMainWindow::contactTreeByRole()
{
    QFETCH(QString, user);
    QFETCH(QStringList, groups);
    QFETCH(QString, firstContact);
    Session s(m_server->port());
    QVERIFY(s.signIn(user));
    QCOMPARE(s.groupCaptions(), groups);
    // firstContact is checked only when the row gives one.
    if (!firstContact.isEmpty())
        QCOMPARE(s.tree()->topLevelItem(0)->child(0)->text(0), firstContact);
    QVERIFY(s.tree()->topLevelItem(0)->isExpanded());
    // Panel 1 shows the account and panel 0 the connected state; gUserID must hold the same user.
    QCOMPARE(s.status(1), QStringLiteral("账号：") + user);
    QCOMPARE(s.status(0), QStringLiteral("当前状态：连接"));
    QCOMPARE(s.session.gUserID, user);
    QCOMPARE(s.find<QTabWidget>("MainPageControl")->tabText(0), QStringLiteral("专家课堂"));
    // The history database was made from the template.
    QVERIFY(QFileInfo::exists(s.paths.GetUserDataFile(user)));
    // The welcome toast title ends with the operator name the client received.
    QVERIFY(s.toastTitle().endsWith(s.client.MeInfo.OperName));
}

void TestMainWindow::presence_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("onlineToast");
    QTest::addColumn<bool>("offlineToast");
    // The two flags say whether the signed-in user gets a toast when the other signs in and when
    // they leave. The rows expect both toasts for service and adviser, only the online one for a
    // customer, and neither for an expert.
    QTest::newRow("service about a customer")
        << QStringLiteral("30001") << QStringLiteral("10001") << true << true;
    QTest::newRow("customer about an expert")
        << QStringLiteral("10001") << QStringLiteral("20001") << true << false;
    QTest::newRow("adviser about a customer")
        << QStringLiteral("40001") << QStringLiteral("10001") << true << true;
    QTest::newRow("expert about a follower")
        << QStringLiteral("20001") << QStringLiteral("10001") << false << false;
}

void TestMainWindow::presence()
{
    QFETCH(QString, user);
    QFETCH(QString, other);
    QFETCH(bool, onlineToast);
    QFETCH(bool, offlineToast);
    Session s(m_server->port(), longToasts());
    QVERIFY(s.signIn(user));
    // Captured so rows without an online toast can prove that the title did not change.
    const QString welcome = s.toastTitle();
    // Points into the client's friend list; its IsOnline field is polled while the peer signs in
    // and out.
    TMeInfo *contact = s.client.FindFriendInfoByID(other);
    QVERIFY(contact);

    // Held in a unique_ptr so that reset() can destroy the peer's client halfway through. The test
    // then waits for the server to report the contact offline.
    auto peer = std::make_unique<Peer>(m_server->port());
    QVERIFY(peer->signIn(other));
    QTRY_VERIFY(contact->IsOnline);
    QVERIFY(s.status(5).startsWith(QStringLiteral("在线用户：")));
    QCOMPARE(s.toastTitle(), onlineToast ? QStringLiteral("上线提醒") : welcome);
    // Checked only when the contact has a tree node. Online, the node moves to index 0 of its
    // group, gets the online image and the group count shows one online.
    if (QTreeWidgetItem *node = contact->UserNode) {
        QCOMPARE(node->parent()->indexOfChild(node), 0); // online ones first
        QCOMPARE(node->data(0, ContactTree::ImageRole).toInt(),
                 ContactTree::imageFor(*contact, true));
        QVERIFY(node->parent()->text(0).contains(QStringLiteral("[1/")));
    }

    const QString before = s.toastTitle();
    peer.reset();
    QTRY_VERIFY(!contact->IsOnline);
    QCOMPARE(s.toastTitle(), offlineToast ? QStringLiteral("下线提醒") : before);
    if (QTreeWidgetItem *node = contact->UserNode) {
        // Offline, the node moves to the last place in its group and the count goes back to zero.
        QCOMPARE(node->parent()->indexOfChild(node), node->parent()->childCount() - 1);
        QVERIFY(node->parent()->text(0).contains(QStringLiteral("[0/")));
    }

    // Reminders switched off: the tree still follows, no toast.
    s.main->mnOpenMessage->setChecked(false);
    // Taken after the reminders are switched off, so an unchanged title shows that no online toast
    // came.
    const QString quiet = s.toastTitle();
    Peer again(m_server->port());
    QVERIFY(again.signIn(other));
    QTRY_VERIFY(contact->IsOnline);
    QCOMPARE(s.toastTitle(), quiet);
}

void TestMainWindow::search()
{
    Session s(m_server->port());
    QVERIFY(s.signIn(QStringLiteral("30001")));
    auto *edit = s.find<QLineEdit>("edtSearch");
    auto *list = s.find<QListWidget>("ListBoxSearch");
    edit->setText(QStringLiteral("  张 ")); // searched trimmed
    QVERIFY(list->isVisible());
    // The trimmed name matches exactly one contact.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("张三[10001]"));
    edit->setText(QStringLiteral("1000"));
    QCOMPARE(list->count(), 3); // by ID too: 10001, 10002, 10009
    edit->setText(QStringLiteral("nobody"));
    // No match hides the list.
    QVERIFY(!list->isVisible());
    edit->setText(QStringLiteral("张"));
    // Entering a match first shows that whitespace-only text both hides and empties a list that
    // had results.
    edit->setText(QStringLiteral("   "));
    QVERIFY(!list->isVisible());
    QCOMPARE(list->count(), 0);

    // Double-clicking a result opens the talk window, minimised.
    edit->setText(QStringLiteral("李四"));
    // Emitting the signal directly stands in for a real double-click on the first result.
    Q_EMIT list->itemDoubleClicked(list->item(0));
    QVERIFY(!list->isVisible());
    QCOMPARE(s.windows.created.size(), 1);
    // The result maps to user 10002, which is the ID the factory received.
    QCOMPARE(s.windows.created.first()->ToUserID(), QStringLiteral("10002"));
}

void TestMainWindow::oneToOneMessages()
{
    Session s(m_server->port());
    QVERIFY(s.signIn(QStringLiteral("30001")));
    Peer customer(m_server->port());
    QVERIFY(customer.signIn(QStringLiteral("10001")));

    TMessageItem m;
    m.FromUser = QStringLiteral("10001");
    m.FromNickName = QStringLiteral("张三");
    m.ToUser = QStringLiteral("30001");
    // The content carries an inline event handler and a face code. The check below expects the
    // handler gone and the face code turned into an image loaded from a local file.
    m.Content = QStringLiteral("<b onclick=\"x()\">hi</b>[face:01.gif]");
    customer.app.SendIMMessage(m);
    // The first message from a peer with no window makes the factory create a form, which is shown
    // minimised.
    QTRY_COMPARE(s.windows.created.size(), 1);
    FakeTalkForm *talk = s.windows.created.first();
    QTRY_COMPARE(talk->messages.size(), 1);
    QCOMPARE(talk->ToUserID(), QStringLiteral("10001"));
    QVERIFY(talk->isMinimized());
    const QString shown = talk->messages.first().Content;
    QVERIFY2(shown.startsWith(QLatin1String("<b>hi</b><img border=\"0\" src=\"file://")),
             qPrintable(shown));

    // A second message goes to the same window; the peer ID's case does not matter.
    m.Content = QStringLiteral("again");
    customer.app.SendIMMessage(m);
    QTRY_COMPARE(talk->messages.size(), 2);
    // The registry returns the same form, and no second one was created.
    QCOMPARE(s.main->FindTalkForm(QStringLiteral("10001")), talk);
    QCOMPARE(s.windows.created.size(), 1);

    // The echo of the user's own message goes to the addressee's window and is kept.
    TMessageItem own;
    own.FromUser = QStringLiteral("30001");
    own.ToUser = QStringLiteral("10001");
    own.Content = QStringLiteral("reply");
    // Sent through the session's own client; the server's echo is what reaches the window.
    s.client.SendIMMessage(own);
    QTRY_COMPARE(talk->messages.size(), 3);
    // commit() is called before counting, and the count must be 3: the two messages received and
    // the one sent.
    s.main->history().commit();
    TDataManage::Selection sel;
    sel.kind = TDataManage::HistoryKind::ImMes;
    sel.fromUser = QStringLiteral("30001");
    sel.toUser = QStringLiteral("10001");
    QCOMPARE(s.main->history().historyCount(sel), 3);

    // Closed, it leaves the registry.
    talk->close();
    // Deletion after close goes through the event loop, so this is a QTRY wait.
    QTRY_VERIFY(s.main->FindTalkForm(QStringLiteral("10001")) == nullptr);
}

void TestMainWindow::tabs()
{
    Session s(m_server->port());
    QVERIFY(s.signIn(QStringLiteral("10001")));
    auto *tabs = s.find<QTabWidget>("MainPageControl");
    QCOMPARE(tabs->count(), 1);
    // The first tab shows no close button, and a close request for it leaves the count at one.
    QWidget *firstClose = tabs->tabBar()->tabButton(0, QTabBar::RightSide);
    QVERIFY(!firstClose || !firstClose->isVisible());
    Q_EMIT tabs->tabCloseRequested(0);
    QCOMPARE(tabs->count(), 1);

    int created = 0;
    // Counts how often the pane factory is called, so the test can show that a second
    // OpenChildForm with the same caption reuses the tab. created stays 1 and that tab becomes
    // current again.
    const auto pane = [&created](QWidget *parent) -> QWidget * {
        ++created;
        return new QLabel(QStringLiteral("news"), parent);
    };
    s.main->OpenChildForm(pane, QStringLiteral("24小时新闻"));
    QCOMPARE(tabs->count(), 2);
    tabs->setCurrentIndex(0);
    s.main->OpenChildForm(pane, QStringLiteral("24小时新闻"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(created, 1);
    QCOMPARE(tabs->currentIndex(), 1);
    QWidget *close = tabs->tabBar()->tabButton(1, QTabBar::RightSide);
    // Added tabs get a visible close button; closing one returns to tab 0.
    QVERIFY(close && close->isVisible());
    Q_EMIT tabs->tabCloseRequested(1);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestMainWindow::reconnection()
{
    UiTimings timings;
    // A 150 ms interval lets the three attempts and the switch to the manual state fit in QTRY's
    // default wait.
    timings.reconnect = 150ms;
    // The room list is given so that its "disconnect" call can be seen.
    Session s(m_server->port(), timings, true);
    QVERIFY(s.signIn(QStringLiteral("10002")));
    auto *panel = s.find<QFrame>("PlTryConnectWait");
    auto *hint = s.find<QLabel>("lbTryConnectHint");
    auto *button = s.find<QPushButton>("BtnConnect");
    auto *timer = s.find<QTimer>("tmrTryConnect");

    // Stopping the server drops the connection the session holds.
    m_server->stop();
    // Waiting.
    QTRY_COMPARE(s.status(0), QStringLiteral("当前状态：断开"));
    QVERIFY(panel->isVisible());
    QVERIFY(timer->isActive());
    QVERIFY(s.windows.roomList.calls.contains(QStringLiteral("disconnect")));
    // Attempting, three times.
    QTRY_COMPARE(hint->text(), QStringLiteral("正常尝试第1次连接,请稍后！"));
    QTRY_COMPARE(hint->text(), QStringLiteral("正常尝试第3次连接,请稍后！"));
    // Manual.
    QTRY_COMPARE(hint->text(), QStringLiteral("非常遗憾！尝试3次连接服务器失败！"));
    QVERIFY(button->isVisible());
    QVERIFY(!timer->isActive());
    // Waiting longer than two intervals proves that no timer restarts the attempts in the manual
    // state.
    QTest::qWait(400);
    QCOMPARE(hint->text(), QStringLiteral("非常遗憾！尝试3次连接服务器失败！")); // no more tries

    // The server must be back before the click, or the manual attempt fails too.
    QVERIFY(m_server->start());
    QTest::mouseClick(button, Qt::LeftButton);
    // Up to 15 s, because a whole sign-in runs again.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 15000);
    QCOMPARE(s.status(0), QStringLiteral("当前状态：连接"));
    // A successful connection resets the attempt counter to zero.
    QCOMPARE(s.main->tryConnectTimes(), 0);
    // The room service learns of the user again.
    QVERIFY(s.tree()->topLevelItemCount() > 0);

    // After the manual state, a new loss only shows in the status bar.
    m_server->stop();
    QTRY_COMPARE(s.status(0), QStringLiteral("当前状态：断开"));
    // Two intervals pass with neither the panel nor the timer coming back.
    QTest::qWait(300);
    QVERIFY(!panel->isVisible());
    QVERIFY(!timer->isActive());
    // Restarted so the tests after this one find the server.
    QVERIFY(m_server->start());
}

void TestMainWindow::notices_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("roomList");
    QTest::addColumn<bool>("roomOpen");
    QTest::addColumn<bool>("inBox");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("masked");
    // An empty title means no toast is expected, and the welcome title must stay.
    const QString none;
    // Columns: the notice type sent, whether the factory gives a room list, what FindRoomForm
    // answers for open and in-box, the expected toast title, and whether the content should be
    // replaced by the box's gift text.
    QTest::newRow("room notice") << QStringLiteral("10001") << 2 << true << true << false
                                 << QStringLiteral("专家课堂【黄金课堂】公告") << false;
    QTest::newRow("room notice, classroom closed")
        << QStringLiteral("10001") << 4 << false << false << false << none << false;
    QTest::newRow("system notice") << QStringLiteral("10001") << 3 << false << false << false
                                   << QStringLiteral("系统公告") << false;
    QTest::newRow("notification") << QStringLiteral("10001") << 99 << false << false << false
                                  << QStringLiteral("系统通知") << false;
    // For the box type, a customer sees the content only when the room window is open and reports
    // it in the box; service sees it unmasked. The expert rows expect no toast, as do the rows
    // with no room list.
    QTest::newRow("box, customer without it")
        << QStringLiteral("10001") << 5 << true << true << false
        << QStringLiteral("明途星海专家百宝箱") << true;
    QTest::newRow("box, customer with it") << QStringLiteral("10001") << 5 << true << true << true
                                           << QStringLiteral("明途星海专家百宝箱") << false;
    QTest::newRow("box, room window closed")
        << QStringLiteral("10001") << 5 << true << false << false
        << QStringLiteral("明途星海专家百宝箱") << true;
    QTest::newRow("box, service") << QStringLiteral("30001") << 5 << true << true << false
                                  << QStringLiteral("明途星海专家百宝箱") << false;
    QTest::newRow("box, expert") << QStringLiteral("20001") << 5 << true << true << false << none
                                 << false;
    QTest::newRow("box, classroom closed")
        << QStringLiteral("10001") << 5 << false << false << false << none << false;
    // Type 7 matches no handled kind and gives no toast.
    QTest::newRow("unknown type") << QStringLiteral("10001") << 7 << true << true << false << none
                                  << false;
}

void TestMainWindow::notices()
{
    QFETCH(QString, user);
    QFETCH(int, type);
    QFETCH(bool, roomList);
    QFETCH(bool, roomOpen);
    QFETCH(bool, inBox);
    QFETCH(QString, title);
    QFETCH(bool, masked);
    Session s(m_server->port(), longToasts(), roomList);
    // Scripted before sign-in, because the factory may be asked for the room list while logging
    // in.
    s.windows.roomList.roomOpen = roomOpen;
    s.windows.roomList.roomInBox = inBox;
    QVERIFY(s.signIn(user));
    const QString welcome = s.toastTitle();

    // A prefix ending in ">", a starred middle part, a suffix starting with "<".
    const QString cleaned = QStringLiteral("<p>买入</p>*螺纹 3900*<i>谨慎</i>");
    // DoReceiveData feeds a protocol-10008 frame straight into the client as if the server had
    // sent it. The frame carries room 1001, the row's type and the cleaned text followed by a
    // script element.
    s.client.DoReceiveData(EncodeProtocolData(
        10008, QStringLiteral("{\"roomid\":1001,\"noticetype\":%1,\"content\":\"%2\"}")
                   .arg(type)
                   .arg(cleaned + QStringLiteral("<script>alert(1)</script>"))));
    QCOMPARE(s.toastTitle(), title.isEmpty() ? welcome : title);
    if (!title.isEmpty()) {
        BrowserPane *pane = s.notices.current()->webContent();
        auto html = std::make_shared<QString>();
        // One result for every try: an answer that comes late still counts.
        const auto read = [pane, html] {
            // runScript answers asynchronously. Each try waits up to 500 ms for its answer, and
            // the outer QTRY repeats tries for up to 10 s until the page answers.
            pane->runScript(QStringLiteral("return document.body.innerHTML;"),
                            [html](const QVariant &v) { *html = v.toString(); });
            return QTest::qWaitFor([html] { return !html->isEmpty(); }, 500);
        };
        QTRY_VERIFY_WITH_TIMEOUT(read(), 10000);
        // The script element must not reach the page.
        QVERIFY2(!html->contains(QLatin1String("script")), qPrintable(*html));
        // Masked rows show the gift text instead of the starred part.
        QCOMPARE(html->contains(u"螺纹 3900"), !masked);
        QCOMPARE(html->contains(u"来自百宝箱的一份礼物，欢迎订阅！"), masked);
    }
    // A room notice is also passed to the room list as info with the room ID and the cleaned text,
    // without the script.
    if (type == 2)
        QCOMPARE(s.windows.roomList.calls.last(), QStringLiteral("info 3 1001 ") + cleaned);
    // A system notice is also written to the user's department notice file.
    if (type == 3) {
        QFile notice(s.paths.GetDeptNoticeFile(user));
        QVERIFY(notice.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(notice.readAll()).contains(cleaned));
    }
}

void TestMainWindow::serverReplies_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("roomList");
    // Columns: protocol number, JSON body fed to the client, expected toast text (empty for none),
    // expected message-box text and the last room-list call.
    QTest::newRow("phone message sent")
        << 10020 << QStringLiteral(R"({"ok":true,"smscount":9})")
        << QStringLiteral("短信发送成功！") << QString() << QString();
    QTest::newRow("phone message failed")
        << 10020 << QStringLiteral(R"({"ok":false})")
        << QStringLiteral("短信发送失败，请联系管理员！") << QString() << QString();
    // A created room whose workuser is the signed-in user 10001 gives the success box. A room made
    // by someone else is only added, with no box.
    QTest::newRow("own room created")
        << 10002
        << QStringLiteral(R"({"ok":true,"roomid":1010,"roomname":"午盘","workuser":"10001"})")
        << QString() << QStringLiteral("创建专家课堂[午盘]成功！") << QStringLiteral("add 1010");
    QTest::newRow("someone's room created")
        << 10002
        << QStringLiteral(R"({"ok":true,"roomid":1011,"roomname":"夜盘","workuser":"20001"})")
        << QString() << QString() << QStringLiteral("add 1011");
    // A refusal shows the server's errorinfo as the box text.
    QTest::newRow("room refused") << 10002
                                  << QStringLiteral(R"({"ok":false,"errorinfo":"房间名已存在"})")
                                  << QString() << QStringLiteral("房间名已存在") << QString();
}

void TestMainWindow::serverReplies()
{
    QFETCH(int, protocol);
    QFETCH(QString, body);
    QFETCH(QString, toast);
    QFETCH(QString, box);
    QFETCH(QString, roomList);
    Session s(m_server->port(), longToasts(), true);
    QVERIFY(s.signIn(QStringLiteral("10001")));
    const QString welcome = s.toastTitle();
    s.client.DoReceiveData(EncodeProtocolData(protocol, body));
    // Every toast these replies raise shares one title, so only whether a toast came is told apart
    // here.
    QCOMPARE(s.toastTitle(), toast.isEmpty() ? welcome : QStringLiteral("系统提示"));
    QCOMPARE(s.boxes.shown.isEmpty() ? QString() : s.boxes.shown.last().text, box);
    // Only refusal rows check for the error title.
    if (protocol == 10002 && !box.isEmpty() && roomList.isEmpty())
        QCOMPARE(s.boxes.shown.last().title, QStringLiteral("错误"));
    QCOMPARE(s.windows.roomList.calls.isEmpty() ? QString() : s.windows.roomList.calls.last(),
             roomList);
}

void TestMainWindow::forcedOffline()
{
    UiTimings timings;
    timings.toastStep = 1ms;
    // A 300 ms close lets both the welcome toast and the forced-offline toast go quickly.
    timings.toastClose = 300ms;
    Session s(m_server->port(), timings);
    QVERIFY(s.signIn(QStringLiteral("10001")));
    QTRY_VERIFY(!s.notices.current()); // the welcome toast has gone
    // Protocol 10025 with a reason that carries markup.
    s.client.DoReceiveData(
        EncodeProtocolData(10025, QStringLiteral("{\"reason\":\"重复登录<b>\"}")));
    // The window hides at once, while the exit waits for the toast to close and then reports code
    // 0.
    QVERIFY(!s.main->isVisible());
    QCOMPARE(s.toastTitle(), QStringLiteral("您被强制下线了"));
    QCOMPARE(s.exitCode, -1); // not before the toast has gone
    QTRY_COMPARE(s.exitCode, 0);
}

void TestMainWindow::closeAsks()
{
    Session s(m_server->port(), {}, true);
    QVERIFY(s.signIn(QStringLiteral("10001")));
    // Cancel is scripted for the first box, so the window must stay and exitCode stays -1.
    s.boxes.answers = {MessageBoxes::Cancel};
    s.main->close();
    QVERIFY(s.main->isVisible());
    QCOMPARE(s.boxes.shown.last().text, QStringLiteral("您确定要退出系统吗？"));
    QCOMPARE(s.exitCode, -1);

    // The sound switch is turned off before the confirmed close, so the saved user settings can be
    // checked afterwards.
    s.main->mnOpenImSound->setChecked(false);
    // An empty file in the capture folder shows that the folder is cleared on exit.
    QFile cut(s.paths.CutScreenPath() + QStringLiteral("shot.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.close();
    s.boxes.answers = {MessageBoxes::Ok};
    s.main->close();
    QVERIFY(!s.main->isVisible());
    QCOMPARE(s.exitCode, 0);
    QVERIFY(!cut.exists()); // the screen captures are gone
    // The room list must have been told to free twice by the end of the confirmed close.
    QCOMPARE(s.windows.roomList.calls.count(QStringLiteral("free")), 2);
    // Read back from the user's own config file, which must hold the sound switch as off.
    ProfileFile userDb(s.paths.GetUserConfigFile(QStringLiteral("10001")));
    QCOMPARE(readUserSettings(userDb).isOpenImSound, false);
}

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
