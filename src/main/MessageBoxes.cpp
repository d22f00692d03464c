/*
 * Offers fixed error, information and question dialogs built on one show call. WidgetMessageBoxes
 * implements show with a modal QMessageBox and maps its own icon and button values to Qt's in both
 * directions.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

void MessageBoxes::error(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, {title, text, Icon::Error, Ok, Ok});
}

void MessageBoxes::information(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, {title, text, Icon::Information, Ok, Ok});
}

bool MessageBoxes::question(QWidget *parent, const QString &text, const QString &title)
{
    // True only when Yes is chosen; No, or any other way of closing, counts as false.
    return show(parent, {title, text, Icon::Question, Buttons(Yes) | No, Yes}) == Yes;
}

MessageBoxes::Button WidgetMessageBoxes::show(QWidget *parent, const Box &box)
{
    // One table serves both directions: the requested buttons and the default become Qt buttons,
    // and the answer from exec maps back.
    static const struct
    {
        Button ours;
        QMessageBox::StandardButton theirs;
    } buttons[] = {{Ok, QMessageBox::Ok},
                   {Cancel, QMessageBox::Cancel},
                   {Yes, QMessageBox::Yes},
                   {No, QMessageBox::No}};
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.icon) {
    case Icon::None:
        break;
    case Icon::Information:
        icon = QMessageBox::Information;
        break;
    case Icon::Warning:
        icon = QMessageBox::Warning;
        break;
    case Icon::Error:
        icon = QMessageBox::Critical;
        break;
    case Icon::Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons standard;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    for (const auto &b : buttons) {
        if (box.buttons.testFlag(b.ours))
            standard |= b.theirs;
        // The default is applied only when it is one of the four mapped buttons.
        if (box.defaultButton == b.ours)
            defaultButton = b.theirs;
    }
    QMessageBox dialog(icon, box.title, box.text, standard, parent);
    if (defaultButton != QMessageBox::NoButton)
        dialog.setDefaultButton(defaultButton);
    const int answer = dialog.exec();
    for (const auto &b : buttons) {
        if (answer == b.theirs)
            return b.ours;
    }
    // Any answer outside the table returns NoButton.
    return NoButton;
}
