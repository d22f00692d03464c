#pragma once

#include <QDialog>
#include <QUrl>

class BrowserPane;

// The web registration page in a window of its own. Once the page has loaded, the department
// the new account belongs to goes into its "deptid" field; the page closes the window itself.
class TfrmReg : public QDialog
{
    Q_OBJECT

public:
    TfrmReg(QUrl page, QString deptId, QWidget *parent = nullptr);

    // "http://" + host + ":81/Reg.aspx"
    static QUrl registrationPage(const QString &serverHost);

    BrowserPane *webReg() const { return m_web; }

Q_SIGNALS:
    // The page has loaded and its fields are filled in.
    void pageReady();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QUrl m_page;
    QString m_deptId;
    BrowserPane *m_web;
    bool m_navigated = false;
};
