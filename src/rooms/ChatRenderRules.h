#pragma once

#include "DataUnit.h"

#include <QString>

class HtmlCleaner;

// Where an entry is written and how: which pane, the fragment, and the two flags of
// WriteHtmlToWeb (room, talk and history panes scroll to the end; hints do not).
enum class ChatPane { RoomPublic, RoomPrivate, RoomInstruction, RoomNotice, Talk, History, Hint };
struct PaneWrite
{
    ChatPane pane = ChatPane::RoomPublic;
    QString html;
    bool scrollToEnd = true;
    bool keepScrollBar = true;
};

// What a receiver needs to place the pictures of a message.
struct ImagePlacement
{
    QString facePath;        // local face folder
    QString waitImgFile;     // local picture shown until the upload has ended
    QString imageWebRoot;    // announced by the server at login
    QString chatImagePrefix; // ChatImageUrlPrefix() of the content web server
};

// The two versions of received content: the one shown now (pictures still waiting) and the
// one the history keeps (pictures from the image web root).
struct PlacedContent
{
    QString display;
    QString stored;
};
// Faces replaced, then each picture of the ImgData list placed. Only digests named in the
// list and made of 32 hexadecimal digits are placed; anything else stays text.
PlacedContent PlaceMessageImages(const QString &content, const QString &imgData,
                                 const ImagePlacement &placement);
// Received content is cleaned before anything else touches it.
PlacedContent PrepareReceivedContent(const HtmlCleaner &cleaner, const QString &content,
                                     const QString &imgData, const ImagePlacement &placement);

// The viewer of a room window.
struct RoomViewer
{
    QString userId;
    int userType = 0;
    bool inBox = false; // the room window is opened in box mode
    QString creatorId;
    QString assistantList;
};

// Name above a private room message; toNickName is the addressee as the room knows it.
QString AloneMessageDisplayName(const TMessageItem &message, const QString &toNickName,
                                const RoomViewer &viewer);
// Instructions of the box are a gift teaser for viewers without a subscription.
bool IsBoxGiftFor(const TOrderItem &order, const RoomViewer &viewer);
QString BoxGiftContent(int roomId);

PaneWrite RenderRoomMessage(TInfoType kind, const TMessageItem &message, const QString &toNickName,
                            const RoomViewer &viewer, const QString &chatImagePrefix);
PaneWrite RenderInstruction(const TOrderItem &order, const RoomViewer &viewer,
                            const QString &chatImagePrefix);
PaneWrite RenderUserEntered(const THintInfoItem &hint);
// The notice is shown from the room notice file (ShowHtmlFile kind 2).
PaneWrite RenderRoomNotice(const THintInfoItem &hint);
PaneWrite RenderTalkMessage(const TMessageItem &message, const QString &chatImagePrefix);
PaneWrite RenderHistoryLine(const QString &name, const QString &content, const QString &font,
                            const QString &createTime);
PaneWrite RenderHint(const QString &text);
