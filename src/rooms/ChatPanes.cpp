/*
 * Puts chat output on screen and plays sounds. Fragments are appended to a BrowserPane and its
 * body restyled; notices are written to a per-user file that the pane then loads; sound files play
 * through an effect object that deletes itself.
 */
#include "ChatPanes.h"

#include "BrowserPane.h"
#include "uPathInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPanes, "bw.panes")

void WriteHtmlToWeb(BrowserPane *pane, const QString &fragment, bool scrollToEnd,
                    bool keepScrollBar)
{
    if (!pane || fragment.trimmed().isEmpty())
        return;
    pane->appendFragment(fragment);
    // Each call restyles the whole body. The instruction pane also gets a white background and a
    // bottom margin.
    const QString extra = pane->hint() == QLatin1String("webzhilin")
                              ? QStringLiteral("margin-bottom:8px;background-color:#FFFFFF")
                              : QString();
    pane->styleBody(keepScrollBar ? QString() : QStringLiteral("no"), extra);
    if (scrollToEnd)
        pane->scrollToEnd();
}

bool ShowHtmlFile(BrowserPane *pane, NoticeKind kind, const QString &fragment,
                  const QString &userId, const TPathInfo &paths)
{
    QString file;
    switch (kind) {
    case NoticeKind::System:
        file = paths.GetSysNoticeFile(userId);
        break;
    case NoticeKind::Department:
        file = paths.GetDeptNoticeFile(userId);
        break;
    case NoticeKind::Room:
        file = paths.GetRoomNoticeFile(userId);
        break;
    }
    QString text = fragment;
    // Line breaks end up as CRLF without doubling, because CRLF is folded to LF first: a\r\nb\nc
    // ends as a\r\nb\r\nc.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\n', QLatin1String("\r\n"));

    // QSaveFile replaces the file only on a successful commit, so after any failed write the
    // previous notice stays.
    QSaveFile out(file);
    // UTF-8 with its mark, so the browser reads Chinese right without a charset tag.
    if (!out.open(QIODevice::WriteOnly) || out.write("\xEF\xBB\xBF") < 0 ||
        out.write(text.toUtf8()) < 0 || !out.commit()) {
        qCWarning(lcPanes) << "cannot write notice file" << file << out.errorString();
        return false;
    }
    if (pane)
        pane->navigate(QUrl::fromLocalFile(file));
    return true;
}

bool PlaySoundFile(const QString &path)
{
    if (!QFileInfo(path).isFile() || !QCoreApplication::instance())
        return false;
    // Parented to the application, so it outlives this call. It deletes itself when playback
    // stops, on an error, or after two minutes.
    auto *effect = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    // Bounded even when the sound system never answers.
    QTimer::singleShot(std::chrono::minutes(2), effect, &QObject::deleteLater);
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
    return true;
}
