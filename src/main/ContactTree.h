#pragma once

#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TKorAppClient;
class TMeInfo;

// The contact tree of the main window: one group per contact role (which groups depends on
// the user's own role), contacts online first, counts "[online/total]" in the group captions.
// A contact node points at its record in the client's contact registry, and back.
class ContactTree
{
public:
    // Head pictures: online (0 man, 1 woman), offline (2, 3), group (4).
    enum Image { OnlineMale = 0, OnlineFemale, OfflineMale, OfflineFemale, GroupImage };
    static constexpr int RecordRole = 0x0100; // Qt::UserRole: TMeInfo* or the group id
    static constexpr int ImageRole = 0x0101;  // the picture index

    ContactTree(QTreeWidget *tree, TKorAppClient &client);

    // Builds the tree from the signed-in user's contact list (MeInfo.UserList) and fills the
    // client's registry with it.
    void LoadFriendList();
    void AddUserNode(int type, TMeInfo &info);
    void UpdateGroupCount();
    // A contact came or went: picture and place in its group change, counts follow.
    // False when the contact is not in the registry.
    bool SetOnline(const QString &userId, bool online);

    QTreeWidgetItem *groupNode(int groupId) const { return FGroupNodeList.value(groupId); }
    static TMeInfo *recordOf(const QTreeWidgetItem *node);

    struct Match
    {
        QString caption;
        TMeInfo *record;
    };
    // Contacts whose nickname or ID contains text, ignoring case; none for an empty text.
    QList<Match> SearchUser(const QString &text) const;

    static int imageFor(const TMeInfo &info, bool online);

private:
    QTreeWidgetItem *AddGroupNode(int id, const QString &name);
    void setImage(QTreeWidgetItem *node, int image);

    QTreeWidget *m_tree;
    TKorAppClient &m_client;
    QMap<int, QTreeWidgetItem *> FGroupNodeList;
    QIcon m_icons[GroupImage + 1];
};
