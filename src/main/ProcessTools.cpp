/*
 * Walks the numeric directories of the proc root and gathers each process's executable path and
 * first argument. It sends SIGTERM to those whose full path or last path component equals the
 * trimmed name, ignoring case.
 */
#include "ProcessTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

int KillProcessByName(const QString &name, const QString &procRoot)
{
    const QString wanted = name.trimmed();
    // A blank or all-whitespace name signals no process and returns 0.
    if (wanted.isEmpty())
        return 0;
    int killed = 0;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Skips entries that are not process ids, pid 1 and this process itself.
        if (!numeric || pid <= 1 || pid == qint64(::getpid()))
            continue;
        const QString base = procRoot + u'/' + entry;
        // The executable's path; for programs started through an interpreter or wine, the
        // first argument names what runs.
        QStringList candidates;
        const QString exe = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty())
            candidates << exe;
        QFile cmdline(base + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray args = cmdline.readAll();
            // The arguments are NUL-separated; without a NUL, left(-1) takes the whole text.
            const QString argv0 = QString::fromLocal8Bit(args.left(args.indexOf('\0')));
            if (!argv0.isEmpty())
                candidates << argv0;
        }
        bool match = false;
        for (const QString &path : std::as_const(candidates)) {
            // Splits on both separators so that a Windows-style argument such as
            // "C:\Apps\Tool.exe" still yields "Tool.exe".
            QString fileName = path.section(u'/', -1).section(u'\\', -1);
            if (path.compare(wanted, Qt::CaseInsensitive) == 0 ||
                fileName.compare(wanted, Qt::CaseInsensitive) == 0)
                match = true;
        }
        // Counts only signals the kernel accepted; a matching process that refuses the signal,
        // such as one owned by another user, is not counted.
        if (match && ::kill(pid_t(pid), SIGTERM) == 0)
            ++killed;
    }
    return killed;
}
