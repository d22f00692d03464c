/*
 * Callers set the user id and display name before showing the dialog; OK sends a forced disconnect
 * with the reason through the client.
 */
#pragma once

#include <QDialog>

#include <memory>

class MessageBoxes;
class TKorAppClient;

namespace Ui {
class TfrmDisConnectUser;
}

// Staff force a user offline, giving a reason (at most 100 characters).
class TfrmDisConnectUser : public QDialog
{
    Q_OBJECT

public:
    TfrmDisConnectUser(TKorAppClient &client, MessageBoxes &boxes, QWidget *parent = nullptr);
    ~TfrmDisConnectUser() override;

    QString UserID() const { return m_userId; }
    void setUserID(const QString &userId) { m_userId = userId; }
    QString ShowName() const { return m_showName; }
    void setShowName(const QString &showName);

private:
    void BtnOkClick();

    std::unique_ptr<Ui::TfrmDisConnectUser> ui;
    // Both references must outlive the dialog, which holds them without owning either.
    TKorAppClient &m_client;
    MessageBoxes &m_boxes;
    QString m_userId;
    QString m_showName;
};
