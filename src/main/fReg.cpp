/*
 * A dialog built around a browser pane with scripts on. The first show navigates to the given
 * page. When that exact page finishes loading, its body is styled and a script writes the
 * department id into the "deptid" field, and pageReady follows the script's answer. The page's own
 * close request accepts the dialog.
 */
#include "fReg.h"

#include "BrowserPane.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>

TfrmReg::TfrmReg(QUrl page, QString deptId, QWidget *parent)
    : QDialog(parent)
    , m_page(std::move(page))
    , m_deptId(std::move(deptId))
    , m_web(new BrowserPane(BrowserPane::PageScripts::On, this))
{
    setObjectName(QStringLiteral("frmReg"));
    setWindowTitle(QStringLiteral("BrightwayTrade 注册新用户"));
    resize(494, 580);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_web->setObjectName(QStringLiteral("WebReg"));
    layout->addWidget(m_web);

    connect(m_web, &BrowserPane::closeRequested, this, &QDialog::accept);
    connect(m_web, &BrowserPane::documentComplete, this, [this](bool ok) {
        // Failed loads, and loads of any other address such as pages reached after submitting, are
        // left alone.
        if (!ok || m_web->url() != m_page)
            return;
        m_web->styleBody(QStringLiteral("no"));
        // The id is encoded as a one-element JSON array and the brackets cut off, giving a quoted,
        // escaped script string; `a"b` becomes `"a\"b"`.
        const QByteArray value = QJsonDocument(QJsonArray{m_deptId}).toJson(QJsonDocument::Compact);
        m_web->runScript(QStringLiteral("var e=document.getElementById('deptid');"
                                        "if(e)e.value=") +
                             QString::fromUtf8(value.mid(1, value.size() - 2)) +
                             QStringLiteral(";return true;"),
                         [this](const QVariant &) { Q_EMIT pageReady(); });
    });
}

QUrl TfrmReg::registrationPage(const QString &serverHost)
{
    return QUrl(QStringLiteral("http://") + serverHost + QStringLiteral(":81/Reg.aspx"));
}

void TfrmReg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show navigates, so hiding and showing again keeps the page as it is.
    if (!m_navigated) {
        m_navigated = true;
        m_web->navigate(m_page);
    }
}
