/*
 * The dialog caps the reason at MaxReason characters while it is typed. On OK it sends the stored
 * user id and the trimmed reason through the client, then closes. A blank reason only brings up a
 * notice and leaves the dialog open.
 */
#include "ufrmDisConnectUser.h"

#include "MessageBoxes.h"
#include "uKorAppClient.h"
#include "ui_ufrmDisConnectUser.h"

namespace {
constexpr int MaxReason = 100;
}

TfrmDisConnectUser::TfrmDisConnectUser(TKorAppClient &client, MessageBoxes &boxes, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmDisConnectUser>())
    , m_client(client)
    , m_boxes(boxes)
{
    ui->setupUi(this);
    // Fills the hint line before any caller has set a name.
    setShowName({});
    connect(ui->BtnOk, &QPushButton::clicked, this, &TfrmDisConnectUser::BtnOkClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->MmoReason, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = ui->MmoReason->toPlainText();
        if (text.size() > MaxReason) {
            // Blocking the signal keeps setPlainText from re-entering this handler, and the cursor
            // is then put at the end of the cut text.
            const QSignalBlocker blocker(ui->MmoReason);
            ui->MmoReason->setPlainText(text.left(MaxReason));
            ui->MmoReason->moveCursor(QTextCursor::End);
        }
    });
}

TfrmDisConnectUser::~TfrmDisConnectUser() = default;

void TfrmDisConnectUser::setShowName(const QString &showName)
{
    m_showName = showName;
    ui->LbHint->setText(QStringLiteral("您将强制用户%1退出系统！请输入理由！").arg(showName));
}

void TfrmDisConnectUser::BtnOkClick()
{
    const QString reason = ui->MmoReason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        m_boxes.information(this, QStringLiteral("请输入您强制对方下线的理由！"));
        return;
    }
    // Accepts right after sending, without waiting for a reply. setUserID must have been called
    // first, or an empty id is sent.
    m_client.DisConnectUser(m_userId, reason);
    accept();
}
