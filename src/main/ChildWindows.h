#pragma once

#include "DataUnit.h"

#include <QString>

#include <memory>

class QUrl;
class QWidget;
struct TradeDeskFill;

// The windows the main window opens but other parts of the program build: talk windows,
// file-share windows, the room list, content panes, the trading desk. The main window only
// knows these interfaces, so it can be tested with stand-ins.

class TalkForm
{
public:
    virtual ~TalkForm() = default;
    virtual QWidget *window() = 0; // deletes itself, and this, when closed
    virtual QString ToUserID() const = 0;
    virtual void AddMessage(const TMessageItem &MessageItem) = 0;
    virtual void LoadCustomImage(const QString &MD5FileName) = 0;
    virtual void UpdateUserHead() = 0;
};

class FileShareForm
{
public:
    virtual ~FileShareForm() = default;
    virtual QWidget *window() = 0; // deletes itself, and this, when closed
    virtual QString OwnerID() const = 0;
};

// The room list on the classroom tab.
class RoomListForm
{
public:
    virtual ~RoomListForm() = default;
    virtual QWidget *widget() = 0;
    virtual void DoEventOnDisConnect() = 0;
    virtual void DoEventOnFree() = 0;
    virtual void DoAddRoomItem(std::unique_ptr<TRoomItem> RoomItem) = 0;
    virtual void ChatRoomAddInfo(TInfoType AInfoType, const THintInfoItem &Item) = 0;
    virtual QString RoomIDToRoomName(int RoomID) const = 0;
    // Whether the room's window is open, and whether it is in box mode.
    virtual bool FindRoomForm(int RoomID, bool *InBox) const = 0;
};

class ChildWindowFactory
{
public:
    virtual ~ChildWindowFactory() = default;
    // Each may answer null where the window does not exist (yet).
    virtual TalkForm *createTalkForm(const QString &UserID) = 0;
    virtual FileShareForm *createFileShareForm(const QString &UserID) = 0;
    virtual RoomListForm *createRoomList(QWidget *parent) = 0;
    virtual QWidget *createPhoneMessageForm(const TPhoneMesItem &PhoneMesItem) = 0;
    virtual void showTradeDesk(const QString &caption, const TradeDeskFill &fill) = 0;
    virtual QWidget *createPointsPane(QWidget *parent) = 0; // "积分计划"
    // The news-detail window for a headline of the news strip.
    virtual void showNewsDetail(const QString &caption, const QUrl &address) = 0;
};
