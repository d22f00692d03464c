#pragma once

#include "BrowserPane.h"

#include <QTest>
#include <QVariant>

#include <memory>
#include <optional>

// Runs a script in a pane's own world and waits for its result; "<no answer>" on time-out.
inline QVariant evaluateInPane(BrowserPane &pane, const QString &script, int timeoutMs = 10000)
{
    // Shared: the answer may come after a time-out.
    auto result = std::make_shared<std::optional<QVariant>>();
    pane.runScript(script, [result](const QVariant &v) { *result = v; });
    if (!QTest::qWaitFor([result] { return result->has_value(); }, timeoutMs))
        return QStringLiteral("<no answer>");
    return **result;
}
