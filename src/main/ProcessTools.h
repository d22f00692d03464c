#pragma once

#include <QString>

// Ends every process (but this one) whose executable's file name or full path equals name,
// ignoring case, by walking /proc. Returns how many were signalled.
int KillProcessByName(const QString &name, const QString &procRoot = QStringLiteral("/proc"));
