// The registration window: the page's body styled, the department filled in, and the window
// closed when the page closes itself.
#include "BrowserPane.h"
#include "PaneScript.h"
#include "fReg.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// Each private slot is one Qt Test case; QTEST_MAIN below runs them in declaration order inside a
// full application, which the web pane needs.
class TestReg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillsDepartmentAndClosesWithThePage();
};

void TestReg::fillsDepartmentAndClosesWithThePage()
{
    // registrationPage builds the page address from the host alone, so this check pins the port
    // and page path that are added around it.
    QCOMPARE(TfrmReg::registrationPage(QStringLiteral("10.0.0.5")),
             QUrl(QStringLiteral("http://10.0.0.5:81/Reg.aspx")));

    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("Reg.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // The page holds a department input and a button whose click calls window.close(), so closing
    // can be driven from the page's side.
    page.write("<html><body><input id=\"deptid\"><button id=\"done\" "
               "onclick=\"window.close()\">ok</button></body></html>");
    page.close();

    // The department id ends in a double and a single quote, so the later check shows the value
    // lands in the input exactly as given, quotes included.
    TfrmReg reg(QUrl::fromLocalFile(page.fileName()), QStringLiteral("0001\"'"));
    QCOMPARE(reg.windowTitle(), QStringLiteral("BrightwayTrade 注册新用户"));
    // Both spies exist before open() so no signal sent while the page loads is missed.
    QSignalSpy ready(&reg, &TfrmReg::pageReady);
    QSignalSpy finished(&reg, &QDialog::finished);
    reg.open();
    QVERIFY(ready.wait(10000));

    const QString state =
        evaluateInPane(
            *reg.webReg(),
            QStringLiteral("var b=document.body;return document.getElementById('deptid').value+'|'+"
                           "b.getAttribute('scroll')+'|'+b.style.border+'|'+b.style.margin;"))
            .toString();
    // The bar-joined result reads: the department value, the body's scroll attribute "no", no
    // border and a zero margin.
    QCOMPARE(state, QStringLiteral("0001\"'|no|none|0px"));

    reg.webReg()->runScript(QStringLiteral("document.getElementById('done').click();"));
    // Clicking the page's button must end the dialog, seen as QDialog::finished and the window
    // hidden.
    QVERIFY(finished.wait(10000));
    QVERIFY(!reg.isVisible());
}

QTEST_MAIN(TestReg)
#include "tst_Reg.moc"
