#pragma once

#include "MessageBoxes.h"

#include <QList>

// The test double of the message-box seam: records every box and answers from a script,
// falling back to each box's default button, so no test ever waits for a person.
class ScriptedMessageBoxes final : public MessageBoxes
{
public:
    Button show(QWidget *, const Box &box) override
    {
        shown.append(box);
        return answers.isEmpty() ? box.defaultButton : answers.takeFirst();
    }

    QList<Box> shown;
    QList<Button> answers;
};
