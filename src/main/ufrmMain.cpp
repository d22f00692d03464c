/*
 * Builds the main window and routes the client's server events into it. The constructor lays out
 * six status panels, a floating search list, a reconnection panel and three settings switches.
 * assignClientEvents binds each client callback to a member, and the destructor clears them again.
 * ShowLoginForm opens the sign-in dialog, and the arrival of the friend list triggers
 * DoLoginSuccess, which closes the dialog, prepares the per-user history and, on the first success
 * only, loads settings and opens the room-list tab. Talk and file-share windows are kept in lists
 * matched case-insensitively by user id; closing asks first and ends through finishClose.
 */
#include "ufrmMain.h"

#include "BrowserPane.h"
#include "ChatPanes.h"
#include "ChatRender.h"
#include "ChatRenderRules.h"
#include "ChildWindows.h"
#include "ContactTree.h"
#include "HtmlCleaner.h"
#include "MessageBoxes.h"
#include "ProcessTools.h"
#include "SessionRules.h"
#include "SessionValues.h"
#include "uDataManage.h"
#include "uKorAppClient.h"
#include "uPathInfo.h"
#include "uProtocolConstant.h"
#include "ufrmHintNotice.h"
#include "ufrmLogin.h"
#include "ui_ufrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMain, "bw.main")

namespace {

const QString RoomListCaption = QStringLiteral("专家课堂");
// Widths of status panels 0 to 5, in the order setStatus indexes them.
constexpr int PanelWidths[] = {100, 100, 130, 150, 400, 300};

// User ids are compared case-insensitively throughout: window lookups, own-message checks and
// creator checks.
bool sameUser(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TfrmMain::TfrmMain(MainServices services, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TfrmMain>())
    , m_services(std::move(services))
{
    ui->setupUi(this);

    // Status bar: six panels.
    for (int i = 0; i < 6; ++i) {
        // m_panels keeps them in creation order. Panel 0 shows the connection state and panel 5
        // the online count; UpdateUserInfo fills from index 0 up.
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(PanelWidths[i]);
        ui->stbBrightwaySum->addWidget(panel);
        m_panels << panel;
    }

    // The floating search results and the reconnection panel float over the window.
    ListBoxSearch = new QListWidget(ui->centralWidget);
    ListBoxSearch->setObjectName(QStringLiteral("ListBoxSearch"));
    ListBoxSearch->hide();
    // SearchUser stored the user id under Qt::UserRole. IsUserDo is false here, so a new window
    // opens minimised and an existing one is only alerted.
    connect(ListBoxSearch, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const QString userId = item->data(Qt::UserRole).toString();
        ListBoxSearch->hide();
        ShowTalkForm(userId, false);
    });

    PlTryConnectWait = new QFrame(ui->centralWidget);
    PlTryConnectWait->setObjectName(QStringLiteral("PlTryConnectWait"));
    PlTryConnectWait->setFixedSize(393, 43);
    PlTryConnectWait->setFrameShape(QFrame::Box);
    PlTryConnectWait->setStyleSheet(QStringLiteral("background:#FFF8F0;"));
    lbTryConnectHint = new QLabel(QStringLiteral("掉线了！正在准备重新连接到服务器！请稍后......"),
                                  PlTryConnectWait);
    lbTryConnectHint->setObjectName(QStringLiteral("lbTryConnectHint"));
    lbTryConnectHint->setStyleSheet(QStringLiteral("color:red;"));
    lbTryConnectHint->setGeometry(8, 4, 300, 35);
    lbTryConnectHint->setWordWrap(true);
    BtnConnect = new QPushButton(QStringLiteral("重新连接"), PlTryConnectWait);
    BtnConnect->setObjectName(QStringLiteral("BtnConnect"));
    BtnConnect->setGeometry(310, 8, 75, 27);
    // Hidden until three reconnection attempts fail. While it is visible, connectionLost does not
    // restart the automatic attempts.
    BtnConnect->hide();
    connect(BtnConnect, &QPushButton::clicked, this, &TfrmMain::BtnConnectClick);
    PlTryConnectWait->hide();

    tmrTryConnect = new QTimer(this);
    tmrTryConnect->setObjectName(QStringLiteral("tmrTryConnect"));
    tmrTryConnect->setInterval(m_services.timings.reconnect);
    connect(tmrTryConnect, &QTimer::timeout, this, &TfrmMain::tmrTryConnectTimer);

    // The three switches of the settings menu; the full menus come with the permissions.
    QMenu *settings = menuBar()->addMenu(QStringLiteral("设置"));
    // Every switch starts checked. Any toggle copies all three states into m_userSettings at once,
    // which is why the handler reads the three members rather than the toggled value.
    const auto addSwitch = [this, settings](const char *name, const QString &text) {
        QAction *action = settings->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this, [this] {
            m_userSettings.isOpenMessage = mnOpenMessage->isChecked();
            m_userSettings.isOpenRoomSound = mnOpenRoomSound->isChecked();
            m_userSettings.isOpenImSound = mnOpenImSound->isChecked();
        });
        return action;
    };
    mnOpenRoomSound = addSwitch("mnOpenRoomSound", QStringLiteral("开启专家课堂声音提示"));
    mnOpenImSound = addSwitch("mnOpenImSound", QStringLiteral("开启一对一交流声音提示"));
    mnOpenMessage = addSwitch("mnOpenMessage", QStringLiteral("开启上下线提示"));

    // The left panel is hidden at start; this button shows it.
    QAction *showLeft = ui->tbBrightway->addAction(QStringLiteral("显示客服"));
    showLeft->setObjectName(QStringLiteral("tbShowLeft"));
    connect(showLeft, &QAction::triggered, this, [this, showLeft] {
        // The panel's current visibility decides, so the label always names the next action.
        const bool show = !ui->PlLeft->isVisible();
        ui->PlLeft->setVisible(show);
        showLeft->setText(show ? QStringLiteral("隐藏客服") : QStringLiteral("显示客服"));
    });

    // Search.
    ui->edtSearch->installEventFilter(this);
    connect(ui->edtSearch, &QLineEdit::textChanged, this,
            [this](const QString &text) { SearchUser(text.trimmed()); });
    connect(ui->TreeUserList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (const TMeInfo *info = ContactTree::recordOf(item))
            ShowTalkForm(info->UserId, true);
    });

    // Tabs: the first never closes; the close button shows on the active tab only.
    connect(ui->MainPageControl, &QTabWidget::tabCloseRequested, this, &TfrmMain::closeTab);
    // Inactive tabs, and the first tab, get no visible close button, so only the active tab from
    // index 1 up can be closed with its button.
    connect(ui->MainPageControl, &QTabWidget::currentChanged, this, [this](int current) {
        QTabBar *bar = ui->MainPageControl->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (QWidget *button = bar->tabButton(i, QTabBar::RightSide))
                button->setVisible(i == current && i > 0);
        }
    });

    // Right clicks in the notice panes show no menu (the panes have none).
    ui->WebDeptNotice->OnNewWindow = [](const QUrl &) {};
    // Each pane restyles its body once a document has loaded: the department pane with "auto", the
    // news pane with "no".
    connect(ui->WebDeptNotice, &BrowserPane::documentComplete, this,
            [this] { ui->WebDeptNotice->styleBody(QStringLiteral("auto")); });
    connect(ui->WebSysNotice, &BrowserPane::documentComplete, this,
            [this] { ui->WebSysNotice->styleBody(QStringLiteral("no")); });
    // A headline asks for a new window: "title=..." in its address names it.
    ui->WebSysNotice->OnNewWindow = [this](const QUrl &url) {
        // Only addresses containing "title" open a detail window. The headline is everything after
        // the first '=': "…?title=Rain" gives "Rain".
        const QString href = url.toString();
        if (!href.contains(QLatin1String("title")))
            return;
        const QString headline = href.section(u'=', 1);
        m_services.windows.showNewsDetail(QStringLiteral("24小时新闻 ") + headline, url);
    };

    // FTP credentials come from the installation settings; the port is fixed at 21.
    m_services.session.gFtpUser = m_services.installation.ftpUser;
    m_services.session.gFtpPwd = m_services.installation.ftpPwd;
    m_services.session.gFtpPort = 21;
    InitRandom();
    // The contact tree and history must exist before assignClientEvents, because the callbacks use
    // them.
    m_history = std::make_unique<TDataManage>(m_services.paths);
    m_contacts = std::make_unique<ContactTree>(ui->TreeUserList, m_services.client);
    m_cleaner = std::make_unique<HtmlCleaner>(m_services.paths.FacePath());
    assignClientEvents();
    // The points pane opens as a tab; OpenChildForm reuses a tab already captioned the same.
    m_services.notices.OnJifen = [this] {
        OpenChildForm([this](QWidget *sheet) { return m_services.windows.createPointsPane(sheet); },
                      QStringLiteral("积分计划"));
    };
}

// The lists are swapped out with std::exchange before the windows are deleted. Their destroyed
// handlers then remove entries from the emptied members instead of the lists being walked.
TfrmMain::~TfrmMain()
{
    // The client outlives the window: nothing of it may call back into a dead window.
    TKorAppClient &c = m_services.client;
    c.OnLogin = {};
    c.OnImFriendList = {};
    c.OnUserState = {};
    c.OnAddUserToImUserList = {};
    c.OnRecImSendMes = {};
    c.OnIMImageUploadEnd = {};
    c.OnRecNotice = {};
    c.OnRecPhoneMes = {};
    c.OnPhoneSendMes = {};
    c.OnDisConnectUser = {};
    c.OnCreateRoom = {};
    c.OnDisConnect = {};
    c.OnHeartbeat = {};
    c.OnDecreaseCmsCount = {};
    c.OnGetSeconds = {};
    c.OnErrorMessage = {};
    m_services.notices.OnJifen = {};
    for (TalkForm *form : std::exchange(FTalkFormList, {}))
        delete form->window();
    for (FileShareForm *form : std::exchange(FFileShareFormList, {}))
        delete form->window();
}

void TfrmMain::assignClientEvents()
{
    TKorAppClient &c = m_services.client;
    // Replies reach the dialog only while it is open. During automatic reconnection the reply is
    // ignored, and success shows up as the friend list instead.
    c.OnLogin = [this](int errorid) {
        if (m_login)
            m_login->DoLoginResult(errorid);
    };
    // The friend list marks success both for the first sign-in and for every reconnection.
    c.OnImFriendList = [this](const QString &) {
        if (m_login)
            m_login->UpdateStateInfo(QStringLiteral("正在加载网络数据......"));
        DoLoginSuccess();
        LoadFriendList();
    };
    c.OnUserState = [this](int type, int online, const QString &id, const QString &nick,
                           bool isOnline) { OnUserState(type, online, id, nick, isOnline); };
    c.OnAddUserToImUserList = [this](TMeInfo &info) {
        m_contacts->AddUserNode(info.UserType, info);
    };
    c.OnRecImSendMes = [this](const TMessageItem &item) { OnRecImSendMes(item); };
    // Both ends are refreshed, so whichever of the two talk windows is open loads the image.
    c.OnIMImageUploadEnd = [this](const QString &from, const QString &to, const QString &md5) {
        if (TalkForm *form = FindTalkForm(to))
            form->LoadCustomImage(md5);
        if (TalkForm *form = FindTalkForm(from))
            form->LoadCustomImage(md5);
    };
    c.OnRecNotice = [this](int roomId, int type, const QString &content) {
        OnRecNotice(roomId, type, content);
    };
    c.OnRecPhoneMes = [this](const TPhoneMesItem &item) { OnRecPhoneMes(item); };
    c.OnPhoneSendMes = [this](const TPhoneMesItem &item) { OnPhoneSendMes(item); };
    c.OnDisConnectUser = [this](const QString &reason) { OnDisConnectUser(reason); };
    c.OnCreateRoom = [this](std::unique_ptr<TRoomItem> room, const QString &error) {
        OnCreateRoom(std::move(room), error);
    };
    c.OnDisConnect = [this] { connectionLost(); };
    // A failed heartbeat is treated like a disconnect.
    c.OnHeartbeat = [this](bool connected) {
        if (connected)
            setStatus(0, QStringLiteral("当前状态：连接"));
        else
            connectionLost();
    };
    c.OnDecreaseCmsCount = [this] { UpdateUserInfo(); };
    c.OnGetSeconds = [this](const QString &seconds) { m_services.client.MeInfo.Seconds = seconds; };
    c.OnErrorMessage = [this](const QString &caption, const QString &text) {
        // While the window is hidden, before the first login or after being forced off, the box
        // gets no parent.
        m_services.boxes.error(isVisible() ? this : nullptr, text, caption);
    };
}

void TfrmMain::ShowLoginForm()
{
    m_services.session.gVersion = QStringLiteral("1.4.9");
    LoginServices login{m_services.client,  m_services.local,        m_services.installation,
                        m_services.session, m_services.boxes,        m_services.passwords,
                        m_services.timings, m_services.startUpdater, m_services.showRegistration};
    // Created without a parent and deleted on close. open() returns at once, so the dialog does
    // not block the event loop.
    m_login = new TfrmLogin(std::move(login));
    m_login->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog without signing in ends the program with code 0.
    connect(m_login, &TfrmLogin::abandoned, this, [this] {
        if (m_services.terminate)
            m_services.terminate(0);
    });
    m_login->open();
}

void TfrmMain::setStatus(int panel, const QString &text)
{
    // at() asserts on an index outside 0 to 5.
    m_panels.at(panel)->setText(text);
}

void TfrmMain::showNotice(const QString &title, const QString &content)
{
    TfrmHintNotice *toast = m_services.notices.ShowHintNotice(title, content);
    Q_UNUSED(toast)
}

void TfrmMain::DoLoginSuccess()
{
    // IsLogin is set before close so the dialog's done() does not emit abandoned, which would
    // terminate the program.
    if (m_login) {
        m_login->setIsLogin(true);
        m_login->close();
        m_login = nullptr;
    }
    // Clears any reconnection in progress, since a successful sign-in ends it.
    PlTryConnectWait->hide();
    FTryConnectTimes = 0;
    tmrTryConnect->stop();
    UpdateUserInfo();

    // The local history: the shipped empty database is the start of every account's own.
    TKorAppClient &client = m_services.client;
    const QString userId = client.MeInfo.UserId;
    const QString own = m_services.paths.GetUserDataFile(userId);
    // The shipped template is copied only when the account has no database yet. A failed copy is
    // logged and sign-in continues.
    if (!QFileInfo::exists(own) && !QFile::copy(m_services.paths.RecordDataFile(), own))
        qCWarning(lcMain) << "cannot create the history database" << own;
    m_history->setUserID(userId);

    showNotice(WelcomeTitle(client.MeInfo, client.SysTime), WelcomeHtml(client.MeInfo));
    ShowHtmlFile(ui->WebDeptNotice, NoticeKind::Department, m_cleaner->clean(client.deptnotice),
                 userId, m_services.paths);

    if (m_roomList) {
        client.Connect(); // the room service forgets users across reconnections
    }
    // The settings, room list tab, title, news page and maximised window are set up once;
    // reconnections skip them.
    if (!m_firstLoginDone) {
        m_firstLoginDone = true;
        LoadUserConfig();
        OpenRoomListTab();
        setWindowTitle(m_services.session.gTitlePrefix + QStringLiteral("明途星海 远航一号 V") +
                       m_services.session.gVersion);
        // The news list comes from the content host on port 81.
        ui->WebSysNotice->navigate(QUrl(QStringLiteral("http://") +
                                        m_services.installation.contentWebHost +
                                        QStringLiteral(":81/NewsList.aspx")));
        showMaximized();
    }
}

void TfrmMain::UpdateUserInfo()
{
    const TMeInfo &me = m_services.client.MeInfo;
    // The session values are updated first because StatusPanelTexts reads them. Each text goes to
    // the panel of the same index, so more than six texts would hit at()'s assertion.
    UpdateSessionValues(m_services.session, me);
    const QStringList texts = StatusPanelTexts(m_services.session, me);
    for (int i = 0; i < texts.size(); ++i)
        setStatus(i, texts.at(i));
}

void TfrmMain::LoadFriendList()
{
    m_contacts->LoadFriendList();
}

void TfrmMain::LoadUserConfig()
{
    ProfileFile userDb(m_services.paths.GetUserConfigFile(m_services.client.MeInfo.UserId));
    m_userSettings = readUserSettings(userDb);
    // The blockers keep the toggled handlers quiet while the loaded values are applied;
    // m_userSettings already holds them.
    const QSignalBlocker b1(mnOpenMessage), b2(mnOpenRoomSound), b3(mnOpenImSound);
    mnOpenMessage->setChecked(m_userSettings.isOpenMessage);
    mnOpenRoomSound->setChecked(m_userSettings.isOpenRoomSound);
    mnOpenImSound->setChecked(m_userSettings.isOpenImSound);
}

void TfrmMain::SaveUserConfig()
{
    // Before any sign-in there is no user id and no per-user file to write.
    if (m_services.client.MeInfo.UserId.isEmpty())
        return;
    ProfileFile userDb(m_services.paths.GetUserConfigFile(m_services.client.MeInfo.UserId));
    writeUserSettings(userDb, m_userSettings);
}

void TfrmMain::OnUserState(int UserType, int UserCountOnline, const QString &UserID,
                           const QString &NickName, bool IsOnline)
{
    // The online count updates on every state event, before the tree is consulted.
    setStatus(5, QStringLiteral("在线用户：") + QString::number(UserCountOnline));
    // When SetOnline reports false, neither the talk window nor a reminder is touched.
    if (!m_contacts->SetOnline(UserID, IsOnline))
        return;
    if (TalkForm *form = FindTalkForm(UserID))
        form->UpdateUserHead();
    const TKorAppClient &client = m_services.client;
    // No reminder for the user's own id, or when online reminders are switched off.
    if (sameUser(UserID, client.MeInfo.UserId) || !m_userSettings.isOpenMessage)
        return;
    if (RemindsPresence(client.MeInfo.UserType, UserType, IsOnline))
        showNotice(PresenceReminderTitle(IsOnline),
                   PresenceReminderHtml(UserType, UserID, NickName, IsOnline));
}

void TfrmMain::OnRecImSendMes(const TMessageItem &MessageItem)
{
    TKorAppClient &client = m_services.client;
    const ImagePlacement placement{m_services.paths.FacePath(), m_services.paths.WaitImgFile(),
                                   client.ImageWebRoot,
                                   ChatImageUrlPrefix(m_services.installation.contentWebHost)};
    // placed carries two forms of the content: display for the talk window and stored for the
    // history database.
    const PlacedContent placed =
        PrepareReceivedContent(*m_cleaner, MessageItem.Content, MessageItem.ImgData, placement);
    TMessageItem item = MessageItem;
    item.Content = placed.display;

    // Echoes of the user's own messages go to the window of the recipient, and only messages from
    // others play the sound.
    const bool fromMe = sameUser(item.FromUser, client.MeInfo.UserId);
    if (!fromMe && m_userSettings.isOpenImSound)
        PlaySoundFile(m_services.paths.IMMessageSoundFile());
    if (TalkForm *form = ShowTalkForm(fromMe ? item.ToUser : item.FromUser, false))
        form->AddMessage(item);

    // The history keeps the stored form, not the one shown.
    item.Content = placed.stored;
    m_history->SaveIMMessage(item);
}

void TfrmMain::OnRecNotice(int RoomID, int NoticeType, const QString &Content)
{
    const QString content = m_cleaner->clean(Content);
    const TKorAppClient &client = m_services.client;
    // Types 2 and 4 go to the room list only when it exists, 3 updates the department pane, 5 is a
    // box notice, 99 is a system toast, and any other type is dropped.
    switch (NoticeType) {
    case 2:
    case 4:
        if (m_roomList) {
            THintInfoItem item;
            item.RoomID = RoomID;
            item.Content = content;
            m_roomList->ChatRoomAddInfo(IT_Notice, item);
            showNotice(QStringLiteral("专家课堂【") + m_roomList->RoomIDToRoomName(RoomID) +
                           QStringLiteral("】公告"),
                       content);
        }
        break;
    case 3:
        ShowHtmlFile(ui->WebDeptNotice, NoticeKind::Department, content, client.MeInfo.UserId,
                     m_services.paths);
        showNotice(QStringLiteral("系统公告"), content);
        break;
    case 5: {
        if (!m_roomList)
            break;
        if (m_userSettings.isOpenRoomSound)
            PlaySoundFile(m_services.paths.CmdSoundFile());
        const int ownType = client.MeInfo.UserType;
        const bool staff = ownType == UT_CustomerService || ownType == UT_SuperAdmin;
        bool inBox = false;
        // Without the room's window there is no box subscription to go by: mask.
        const bool open = m_roomList->FindRoomForm(RoomID, &inBox);
        // Staff always see the full text. Others see it only with the room's window open and inBox
        // set. A non-staff user with the window open but not in the box gets the masked text.
        const QString shown = !staff && (!open || !inBox) ? MaskBoxNotice(content) : content;
        // Experts get the sound but no toast.
        if (ownType != UT_Expert)
            showNotice(QStringLiteral("明途星海专家百宝箱"), shown);
        break;
    }
    case 99:
        showNotice(QStringLiteral("系统通知"), content);
        break;
    default:
        break;
    }
}

void TfrmMain::OnRecPhoneMes(const TPhoneMesItem &PhoneMesItem)
{
    if (PhoneMesItem.IsSendOk) {
        UpdateUserInfo();
        showNotice(QStringLiteral("系统提示"), MakeHintHtml(QStringLiteral("短信发送成功！")));
    } else {
        showNotice(QStringLiteral("系统提示"),
                   MakeHintHtml(QStringLiteral("短信发送失败，请联系管理员！")));
    }
}

void TfrmMain::OnPhoneSendMes(const TPhoneMesItem &PhoneMesItem)
{
    if (m_userSettings.isOpenImSound)
        PlaySoundFile(m_services.paths.IMMessageSoundFile());
    // The factory may return null, in which case nothing is shown.
    if (QWidget *window = m_services.windows.createPhoneMessageForm(PhoneMesItem)) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TfrmMain::OnDisConnectUser(const QString &reason)
{
    m_services.client.DisConnect();
    hide();
    showNotice(QStringLiteral("您被强制下线了"),
               MakeHintHtml(QStringLiteral("原因是：") + reason.toHtmlEscaped()));
    // The program ends once no toast is current any more (the toast closes by itself).
    auto *wait = new QTimer(this);
    wait->setInterval(50);
    connect(wait, &QTimer::timeout, this, [this, wait] {
        if (m_services.notices.current())
            return;
        wait->stop();
        if (m_services.terminate)
            m_services.terminate(0);
    });
    wait->start();
}

void TfrmMain::OnCreateRoom(std::unique_ptr<TRoomItem> RoomItem, const QString &ErrorInfo)
{
    if (!RoomItem) {
        m_services.boxes.show(this, {QStringLiteral("错误"), ErrorInfo, MessageBoxes::Icon::Error,
                                     MessageBoxes::Ok, MessageBoxes::Ok});
        return;
    }
    // Creator and name are read before the item is moved into the room list.
    const bool mine = sameUser(RoomItem->WorkUser, m_services.client.MeInfo.UserId);
    const QString name = RoomItem->RoomName;
    if (m_roomList)
        m_roomList->DoAddRoomItem(std::move(RoomItem));
    // Every room is added, but only its creator gets the success message.
    if (mine)
        m_services.boxes.information(this, QStringLiteral("创建专家课堂[") + name +
                                               QStringLiteral("]成功！"));
}

void TfrmMain::connectionLost()
{
    setStatus(0, QStringLiteral("当前状态：断开"));
    if (m_roomList)
        m_roomList->DoEventOnDisConnect();
    // No automatic attempts while the login dialog is open, while attempts are already running, or
    // after three have failed and the button is showing. isVisibleTo checks the button's own state
    // even while the panel is hidden.
    if (m_login || tmrTryConnect->isActive() || BtnConnect->isVisibleTo(PlTryConnectWait))
        return;
    showTryConnectPanel();
    tmrTryConnect->start();
}

void TfrmMain::showTryConnectPanel()
{
    const QWidget *area = ui->centralWidget;
    // Centred in the central widget with integer division; it is re-centred on each attempt, in
    // case the window has been resized.
    PlTryConnectWait->move((area->width() - PlTryConnectWait->width()) / 2,
                           (area->height() - PlTryConnectWait->height()) / 2);
    PlTryConnectWait->show();
    PlTryConnectWait->raise();
}

void TfrmMain::tmrTryConnectTimer()
{
    // Each tick makes one attempt. With FTryConnectTimes at 3, the fourth tick gives up, resets
    // the count and offers the button. A success stops the timer through DoLoginSuccess.
    if (FTryConnectTimes >= 3) {
        lbTryConnectHint->setText(QStringLiteral("非常遗憾！尝试3次连接服务器失败！"));
        tmrTryConnect->stop();
        FTryConnectTimes = 0;
        BtnConnect->show();
        return;
    }
    ++FTryConnectTimes;
    showTryConnectPanel();
    lbTryConnectHint->setText(QStringLiteral("正常尝试第%1次连接,请稍后！").arg(FTryConnectTimes));
    m_services.client.Login();
    UpdateUserInfo();
}

void TfrmMain::BtnConnectClick()
{
    // A manual retry makes a single attempt, disconnecting first.
    m_services.client.DisConnect();
    m_services.client.Login();
    UpdateUserInfo();
}

TalkForm *TfrmMain::FindTalkForm(const QString &UserID) const
{
    // The newest window wins when two match the same id.
    for (auto it = FTalkFormList.crbegin(); it != FTalkFormList.crend(); ++it) {
        if (sameUser((*it)->ToUserID(), UserID))
            return *it;
    }
    return nullptr;
}

TalkForm *TfrmMain::ShowTalkForm(const QString &UserID, bool IsUserDo)
{
    TalkForm *form = FindTalkForm(UserID);
    const bool created = !form;
    // A new window is shown normally for a user action and minimised otherwise. The destroyed
    // connection keeps the list in step when the window is closed.
    if (created) {
        form = m_services.windows.createTalkForm(UserID);
        if (!form)
            return nullptr;
        FTalkFormList.append(form);
        connect(form->window(), &QObject::destroyed, this,
                [this, form] { FTalkFormList.removeAll(form); });
        if (IsUserDo) {
            form->window()->show();
        } else {
            form->window()->showMinimized();
        }
    }
    QWidget *window = form->window();
    // A user action restores, raises and activates the window; a message only makes it alert.
    if (IsUserDo) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return form;
    }
    QApplication::alert(window);
    return form;
}

// Removal only. Windows also drop out of the list by themselves when destroyed.
void TfrmMain::RemoveTalkForm(TalkForm *TalkForm)
{
    FTalkFormList.removeAll(TalkForm);
}

FileShareForm *TfrmMain::FindFileShareForm(const QString &UserID) const
{
    for (auto it = FFileShareFormList.crbegin(); it != FFileShareFormList.crend(); ++it) {
        if (sameUser((*it)->OwnerID(), UserID))
            return *it;
    }
    return nullptr;
}

FileShareForm *TfrmMain::ShowFileShareForm(const QString &UserID)
{
    FileShareForm *form = FindFileShareForm(UserID);
    if (!form) {
        form = m_services.windows.createFileShareForm(UserID);
        if (!form)
            return nullptr;
        FFileShareFormList.append(form);
        connect(form->window(), &QObject::destroyed, this,
                [this, form] { FFileShareFormList.removeAll(form); });
    }
    QWidget *window = form->window();
    // Unlike talk windows, a file-share window is always shown and brought forward.
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return form;
}

// Tabs are reused by exact caption text. On reuse the existing sheet is returned, and the factory
// is not called.
QWidget *TfrmMain::OpenChildForm(const std::function<QWidget *(QWidget *parent)> &create,
                                 const QString &TCaption)
{
    QTabWidget *tabs = ui->MainPageControl;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == TCaption) {
            tabs->setCurrentIndex(i);
            return tabs->widget(i);
        }
    }
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // A factory that returns null, or none at all, leaves no tab: the empty sheet is deleted.
    QWidget *child = create ? create(sheet) : nullptr;
    if (!child) {
        delete sheet;
        qCWarning(lcMain) << "no window for the tab" << TCaption;
        return nullptr;
    }
    // Reparented in case the factory built the child elsewhere. The sheet itself is owned by the
    // tab widget once added, and the sheet is returned rather than the child.
    child->setParent(sheet);
    layout->addWidget(child);
    const int index = tabs->addTab(sheet, TCaption);
    tabs->setCurrentIndex(index);
    child->show();
    return sheet;
}

void TfrmMain::OpenRoomListTab()
{
    QTabWidget *tabs = ui->MainPageControl;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == RoomListCaption) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
    OpenChildForm(
        [this](QWidget *parent) -> QWidget * {
            // The factory also records the room list, which the message and notice handlers test
            // before using it.
            m_roomList = m_services.windows.createRoomList(parent);
            if (m_roomList)
                return m_roomList->widget();
            // The room list is not part of this build yet: an empty classroom.
            auto *empty = new QLabel(QStringLiteral("专家课堂"), parent);
            empty->setAlignment(Qt::AlignCenter);
            return empty;
        },
        RoomListCaption);
    // The first tab has no close button.
    if (QWidget *button = tabs->tabBar()->tabButton(0, QTabBar::RightSide))
        button->hide();
}

void TfrmMain::closeTab(int index)
{
    // The first tab never closes, and an invalid index of -1 is ignored too.
    if (index <= 0)
        return;
    QTabWidget *tabs = ui->MainPageControl;
    QWidget *sheet = tabs->widget(index);
    // The sheet's direct children are closed newest first before the tab goes. The sheet is
    // deleted later, so it is not destroyed while its signals are still being delivered.
    const QList<QWidget *> forms = sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = forms.crbegin(); it != forms.crend(); ++it)
        (*it)->close();
    tabs->removeTab(index);
    sheet->deleteLater();
    tabs->setCurrentIndex(0);
}

void TfrmMain::SearchUser(const QString &text)
{
    ListBoxSearch->clear();
    for (const ContactTree::Match &match : m_contacts->SearchUser(text)) {
        auto *item = new QListWidgetItem(match.caption, ListBoxSearch);
        item->setData(Qt::UserRole, match.record->UserId);
    }
    // An empty result hides the list instead of showing an empty box.
    if (ListBoxSearch->count() == 0) {
        ListBoxSearch->hide();
        return;
    }
    const QPoint top = ui->GbUserList->mapTo(ui->centralWidget, QPoint(0, 0));
    // The list is placed 45 pixels below the top of the contact group box, at x 2, 181 by 200
    // pixels.
    ListBoxSearch->setGeometry(2, top.y() + 45, 181, 200);
    ListBoxSearch->show();
    ListBoxSearch->raise();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtSearch && event->type() == QEvent::FocusOut) {
        // The focus reaches the list after the edit has lost it: look once it has moved.
        QTimer::singleShot(0, this, [this] {
            if (!ListBoxSearch->hasFocus() && !ui->edtSearch->hasFocus())
                ListBoxSearch->hide();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::ShowCmdStr(const QString &ACmdStr, const QString &ACmdFrom)
{
    // The caption ends with the current date and time in the locale's short format.
    const QString caption = QStringLiteral("期货资金管理模型 ") + QStringLiteral("  来自【") +
                            ACmdFrom + QStringLiteral("】") + QStringLiteral("的交易指令") +
                            QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    m_services.windows.showTradeDesk(caption, ParseCmdStr(ACmdStr));
}

void TfrmMain::ImageUploadEnded(int RoomID, const QString &Md5FileName)
{
    // Room 0 is never reported.
    if (RoomID != 0)
        m_services.client.SendImageUploadEnd(RoomID, Md5FileName);
}

void TfrmMain::IMImageUploadEnded(const QString &UserID, const QString &Md5FileName)
{
    m_services.client.SendIMImageUploadEnd(UserID, Md5FileName);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Once finishClose has set the flag, later close events are accepted without asking.
    if (m_closing) {
        event->accept();
        return;
    }
    const MessageBoxes::Button answer =
        m_services.boxes.show(this, {QStringLiteral("询问"), QStringLiteral("您确定要退出系统吗？"),
                                     MessageBoxes::Icon::Question,
                                     MessageBoxes::Ok | MessageBoxes::Cancel, MessageBoxes::Ok});
    if (answer != MessageBoxes::Ok) {
        event->ignore();
        return;
    }
    if (m_roomList)
        m_roomList->DoEventOnFree();
    event->accept();
    hide();
    finishClose();
}

void TfrmMain::finishClose()
{
    // The flag is set first so any close arriving during shutdown is accepted at once. Then the
    // helper process is killed, the per-user settings saved, the room list notified and the
    // screenshot folder cleared, before terminate ends the program with 0.
    m_closing = true;
    KillProcessByName(QStringLiteral("SVClientPro.exe"));
    SaveUserConfig();
    if (m_roomList)
        m_roomList->DoEventOnFree();
    DeleteDirFiles(m_services.paths.CutScreenPath(), m_services.paths.BinPath());
    if (m_services.terminate)
        m_services.terminate(0);
}
