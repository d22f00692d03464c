// The message-box seam: the real boxes show what they are asked to and report the button
// pressed; the program's usual boxes have their titles, icons and buttons.
#include "MessageBoxes.h"
#include "ScriptedMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Lets MessageBoxes::Button be used as a QTest data column.
Q_DECLARE_METATYPE(MessageBoxes::Button)

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realBoxAnswers_data();
    void realBoxAnswers();
    void usualBoxes();
};

void TestMessageBoxes::realBoxAnswers_data()
{
    QTest::addColumn<MessageBoxes::Button>("press");
    QTest::newRow("yes") << MessageBoxes::Yes;
    QTest::newRow("no") << MessageBoxes::No;
}

void TestMessageBoxes::realBoxAnswers()
{
    QFETCH(MessageBoxes::Button, press);
    WidgetMessageBoxes boxes;
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    // Press a button once the modal box is up.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        box->button(press == MessageBoxes::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // show() blocks until a button is clicked. The box offers Yes and No, with No as the default.
    const MessageBoxes::Button answer = boxes.show(
        nullptr, {QStringLiteral("询问"), QStringLiteral("您确定要退出系统吗？"),
                  MessageBoxes::Icon::Question,
                  MessageBoxes::Buttons(MessageBoxes::Yes) | MessageBoxes::No, MessageBoxes::No});
    QCOMPARE(answer, press);
    QCOMPARE(seenTitle, QStringLiteral("询问"));
    QCOMPARE(seenText, QStringLiteral("您确定要退出系统吗？"));
    QCOMPARE(seenIcon, QMessageBox::Question);
}

void TestMessageBoxes::usualBoxes()
{
    ScriptedMessageBoxes boxes;
    // Each box takes the next answer in order. The fourth question finds none left and gets the
    // default, yes.
    boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok, MessageBoxes::No}; // one a box, in order
    boxes.error(nullptr, QStringLiteral("登录超时，请重试！"));
    boxes.information(nullptr, QStringLiteral("删除房间成功！"));
    QVERIFY(!boxes.question(nullptr, QStringLiteral("确定？")));
    QVERIFY(boxes.question(nullptr, QStringLiteral("确定？"))); // default: yes
    QCOMPARE(boxes.shown.size(), 4);
    // Error boxes get the prompt title and question boxes get the asking title, with Yes and No
    // buttons.
    QCOMPARE(boxes.shown.at(0).title, QStringLiteral("提示"));
    QCOMPARE(boxes.shown.at(0).icon, MessageBoxes::Icon::Error);
    QCOMPARE(boxes.shown.at(1).icon, MessageBoxes::Icon::Information);
    QCOMPARE(boxes.shown.at(2).title, QStringLiteral("询问"));
    QCOMPARE(boxes.shown.at(2).buttons,
             MessageBoxes::Buttons(MessageBoxes::Yes) | MessageBoxes::No);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_MessageBoxes.moc"
