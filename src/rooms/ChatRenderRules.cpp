/*
 * Turns received room, talk, history and hint data into PaneWrite entries: each Render function
 * picks the pane and builds the fragment with the ChatRender templates. Received content passes
 * HtmlCleaner first in PrepareReceivedContent, and then PlaceMessageImages replaces face tokens
 * and makes two copies. One copy points pictures at the waiting picture for display, and the other
 * points them at the image web root for history. The viewer's ID, type and room staff lists decide
 * the names of private messages and whether a box instruction becomes the gift teaser. Nothing is
 * kept between calls.
 */
#include "ChatRenderRules.h"

#include "ChatRender.h"
#include "HtmlCleaner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Accepts a file name whose part before the first dot is exactly 32 hexadecimal digits and whose
// whole name holds only ASCII letters, digits and dots. For example, 32 hex digits plus ".jpg"
// sets md5 to those digits, while "abc.jpg" or a name with "/" is refused. md5 is written only on
// success.
bool isDigestFileName(const QString &name, QString *md5)
{
    const qsizetype dot = name.indexOf(u'.');
    const QString digest = dot < 0 ? name : name.left(dot);
    if (digest.size() != 32)
        return false;
    // The whole name, extension included, is checked because it is later appended to the image web
    // root, so no slash or other character can come along.
    for (const QChar c : name) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                        (c >= u'A' && c <= u'Z') || c == u'.';
        if (!ok)
            return false;
    }
    for (const QChar c : digest) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    *md5 = digest;
    return true;
}

// Types 3 and 99 are treated as staff here: they see both parties of private messages and never
// get the box teaser.
bool isStaff(int userType)
{
    return userType == 3 || userType == 99;
}

} // namespace

PlacedContent PlaceMessageImages(const QString &content, const QString &imgData,
                                 const ImagePlacement &placement)
{
    PlacedContent placed;
    // Faces are replaced before pictures, and stored starts as a copy of display, so both versions
    // share the face pictures.
    placed.display = ReplaceFaceTokens(content, placement.facePath);
    placed.stored = placed.display;
    if (imgData.trimmed().isEmpty())
        return placed;

    // Invalid JSON, a missing "imagelist" or a non-array value all give an empty list, so the
    // content keeps only its faces.
    const QJsonArray list = QJsonDocument::fromJson(imgData.toUtf8())
                                .object()
                                .value(QLatin1String("imagelist"))
                                .toArray();
    // Every picture in the display copy points at the same local waiting file, given as a file:
    // URL.
    const QString waiting = QUrl::fromLocalFile(placement.waitImgFile).toString();
    for (const QJsonValue &entry : list) {
        const QString fileName = entry.toObject().value(QLatin1String("filename")).toString();
        QString md5;
        // An entry without a valid digest name is skipped, and its token stays as text.
        if (!isDigestFileName(fileName, &md5))
            continue;
        const QString token = MakeImgToken(md5);
        // Every occurrence of the token is replaced, ignoring case; if a digest is listed twice,
        // the second entry finds no token left.
        placed.display.replace(token, MakeImageHtml(md5, waiting, placement.chatImagePrefix),
                               Qt::CaseInsensitive);
        // The history copy uses the image web root plus the listed file name, so the extension
        // from the list is kept.
        placed.stored.replace(
            token, MakeImageHtml(md5, placement.imageWebRoot + fileName, placement.chatImagePrefix),
            Qt::CaseInsensitive);
    }
    return placed;
}

PlacedContent PrepareReceivedContent(const HtmlCleaner &cleaner, const QString &content,
                                     const QString &imgData, const ImagePlacement &placement)
{
    // Cleaning happens before placement, so the face and picture markup inserted afterwards is
    // never passed through the cleaner.
    return PlaceMessageImages(cleaner.clean(content), imgData, placement);
}

QString AloneMessageDisplayName(const TMessageItem &message, const QString &toNickName,
                                const RoomViewer &viewer)
{
    // Staff see both sides, e.g. "A对B说".
    if (isStaff(viewer.userType))
        return message.FromNickName + QStringLiteral("对") + toNickName + QStringLiteral("说");
    QString name = message.FromNickName;
    // Other viewers see a staff sender under a role name instead of the nick name.
    if (message.FromUserType == 3)
        name = QStringLiteral("管理员");
    else if (message.FromUserType == 99)
        name = QStringLiteral("系统");
    // The viewer's own message overrides any earlier name with "我对" + addressee + "说"; the IDs are
    // compared without case.
    if (message.FromUser.compare(viewer.userId, Qt::CaseInsensitive) == 0)
        name = QStringLiteral("我对") + toNickName + QStringLiteral("说");
    return name;
}

bool IsBoxGiftFor(const TOrderItem &order, const RoomViewer &viewer)
{
    // In box mode, for staff viewers and for orders with Flag 0, the real content is always shown.
    if (viewer.inBox || isStaff(viewer.userType) || order.Flag == 0)
        return false;
    // The creator is checked on its own too: an assistant list without its leading "|"
    // would otherwise be glued to the creator's ID.
    const bool roomStaff =
        viewer.userId == viewer.creatorId ||
        IsInIdList(viewer.userId, QStringLiteral("|") + viewer.creatorId + viewer.assistantList);
    // Only a viewer who is neither the creator nor listed as an assistant gets the teaser.
    return !roomStaff;
}

QString BoxGiftContent(int roomId)
{
    return QStringLiteral("来自百宝箱的一份礼物，欢迎订阅！ <br/><a style=color:red;font-size:12px "
                          "href=roomid=") +
           QString::number(roomId) + QStringLiteral(" target=_blank>订阅专家百宝箱</a>");
}

PaneWrite RenderRoomMessage(TInfoType kind, const TMessageItem &message, const QString &toNickName,
                            const RoomViewer &viewer, const QString &chatImagePrefix)
{
    PaneWrite w;
    // Only IT_AloneMes goes to the private pane, using the name from AloneMessageDisplayName;
    // every other kind goes to the public pane under the sender's nick name.
    const bool alone = kind == IT_AloneMes;
    w.pane = alone ? ChatPane::RoomPrivate : ChatPane::RoomPublic;
    const QString name =
        alone ? AloneMessageDisplayName(message, toNickName, viewer) : message.FromNickName;
    w.html =
        MakeMessageHtml(message.FromUserType, message.FromUserIBTeach, name, message.CreateDate,
                        message.Content, message.FontString, chatImagePrefix);
    return w;
}

PaneWrite RenderInstruction(const TOrderItem &order, const RoomViewer &viewer,
                            const QString &chatImagePrefix)
{
    PaneWrite w;
    w.pane = ChatPane::RoomInstruction;
    const QString content =
        IsBoxGiftFor(order, viewer) ? BoxGiftContent(order.RoomID) : order.Content;
    // Instructions are rendered with an empty name in the header.
    w.html = MakeMessageHtml(order.FromUserType, order.FromUserIBTeach, QString(), order.CreateDate,
                             content, order.FontString, chatImagePrefix);
    return w;
}

PaneWrite RenderUserEntered(const THintInfoItem &hint)
{
    PaneWrite w;
    w.pane = ChatPane::RoomPublic;
    // The nick name is escaped because it is placed into the fragment as HTML.
    w.html = MakeSystemHtml(QStringLiteral("【系统消息】"),
                            hint.FromNickName.toHtmlEscaped() +
                                QStringLiteral("进来了！大家热烈欢迎他的到来吧！"));
    return w;
}

PaneWrite RenderRoomNotice(const THintInfoItem &hint)
{
    PaneWrite w;
    w.pane = ChatPane::RoomNotice;
    // The content is passed on unchanged, with no template around it.
    w.html = hint.Content;
    return w;
}

PaneWrite RenderTalkMessage(const TMessageItem &message, const QString &chatImagePrefix)
{
    PaneWrite w;
    w.pane = ChatPane::Talk;
    // Talk messages always use the plain header: user type 0 and not a teacher.
    w.html = MakeMessageHtml(0, false, message.FromNickName, message.CreateDate, message.Content,
                             message.FontString, chatImagePrefix);
    return w;
}

PaneWrite RenderHistoryLine(const QString &name, const QString &content, const QString &font,
                            const QString &createTime)
{
    PaneWrite w;
    w.pane = ChatPane::History;
    w.html = MakeHistoryHtml(name, content, font, createTime);
    return w;
}

PaneWrite RenderHint(const QString &text)
{
    PaneWrite w;
    w.pane = ChatPane::Hint;
    w.html = MakeHintHtml(text);
    // Hints are the only kind written without scrolling to the end or keeping the scroll bar.
    w.scrollToEnd = false;
    w.keepScrollBar = false;
    return w;
}
