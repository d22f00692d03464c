#pragma once

#include <QFlags>
#include <QList>
#include <QString>

class QWidget;

// The one way the program shows a message box or asks a question, so that windows get it
// passed in and tests answer it without a person.
class MessageBoxes
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum Button { NoButton = 0x0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    struct Box
    {
        QString title;
        QString text;
        Icon icon = Icon::Information;
        Buttons buttons = Ok;
        Button defaultButton = Ok;
    };

    virtual ~MessageBoxes() = default;

    // Shows the box modally and returns the button chosen (the escape button when closed).
    virtual Button show(QWidget *parent, const Box &box) = 0;

    // The program's usual boxes: "提示" with the error or information icon and an OK button,
    // and "询问" questions answered yes or no.
    void error(QWidget *parent, const QString &text, const QString &title = QStringLiteral("提示"));
    void information(QWidget *parent, const QString &text,
                     const QString &title = QStringLiteral("提示"));
    bool question(QWidget *parent, const QString &text,
                  const QString &title = QStringLiteral("询问"));
};
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageBoxes::Buttons)

// The real thing, on QMessageBox.
class WidgetMessageBoxes final : public MessageBoxes
{
public:
    Button show(QWidget *parent, const Box &box) override;
};
