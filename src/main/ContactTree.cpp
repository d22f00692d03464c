/*
 * Builds and maintains the main window's contact tree from the signed-in user's contact list held
 * by TKorAppClient. LoadFriendList creates the role groups, parses the JSON list into records that
 * the client takes over, and adds one node per contact. SetOnline later changes a contact's
 * picture and moves its node. Group nodes hold their id, while contact nodes hold a pointer to the
 * client's record, which points back at its node, so records must outlive their nodes' use.
 */
#include "ContactTree.h"

#include "JsonReader.h"
#include "SessionRules.h"
#include "uKorAppClient.h"
#include "uProtocolConstant.h"

#include <QIcon>
#include <QPainter>
#include <QTreeWidget>

namespace {

// Drawn rather than shipped: a head in colour when online, grey when not.
QIcon drawHead(int image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (image == ContactTree::GroupImage) {
        p.setBrush(QColor(0xE8, 0xB8, 0x4A));
        p.setPen(QColor(0x9A, 0x70, 0x1C));
        p.drawRoundedRect(1, 4, 14, 10, 2, 2);
    } else {
        // Images 0 and 1 are online and odd indexes are female, matching the order of the Image
        // enum.
        const bool online = image <= ContactTree::OnlineFemale;
        const bool female = image % 2 == 1;
        const QColor colour = !online  ? QColor(0xA0, 0xA0, 0xA0)
                              : female ? QColor(0xD8, 0x5A, 0x8C)
                                       : QColor(0x3C, 0x74, 0xC0);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(4, 1, 8, 8);
        p.drawRoundedRect(2, 9, 12, 7, 3, 3);
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace

void ContactTree::setImage(QTreeWidgetItem *node, int image)
{
    // Pictures live with the tree, never past the application.
    if (m_icons[image].isNull())
        m_icons[image] = drawHead(image);
    node->setData(0, ImageRole, image);
    node->setIcon(0, m_icons[image]);
}

ContactTree::ContactTree(QTreeWidget *tree, TKorAppClient &client)
    : m_tree(tree)
    , m_client(client)
{}

TMeInfo *ContactTree::recordOf(const QTreeWidgetItem *node)
{
    // Group nodes are top level and store an int id under RecordRole, so only child nodes are read
    // as a record pointer. Top-level or null nodes give null.
    if (!node || !node->parent())
        return nullptr;
    return static_cast<TMeInfo *>(node->data(0, RecordRole).value<void *>());
}

int ContactTree::imageFor(const TMeInfo &info, bool online)
{
    // Sex 0 is male and any other value female: Sex 1 while offline gives OfflineMale + 1, which
    // is 3.
    const int female = info.Sex == 0 ? 0 : 1;
    return online ? OnlineMale + female : OfflineMale + female;
}

QTreeWidgetItem *ContactTree::AddGroupNode(int id, const QString &name)
{
    // The empty brackets give UpdateGroupCount a '[' to cut at before it writes the counts.
    auto *node = new QTreeWidgetItem(m_tree, {name + QStringLiteral("[]")});
    node->setData(0, RecordRole, id);
    setImage(node, GroupImage);
    FGroupNodeList.insert(id, node);
    return node;
}

void ContactTree::LoadFriendList()
{
    // The registry, the tree and the group map are all cleared first, so a second call rebuilds
    // everything from scratch.
    m_client.ClearFriendList();
    m_tree->clear();
    FGroupNodeList.clear();
    const TMeInfo &me = m_client.MeInfo;
    // With an empty contact list, no groups are created at all.
    if (me.UserList.trimmed().isEmpty())
        return;

    // Repaints are held off while nodes are added. The early return above comes before this line,
    // so it never leaves updates disabled.
    m_tree->setUpdatesEnabled(false);
    for (const ContactGroup &group : ContactGroupsFor(me.UserType))
        AddGroupNode(group.id, group.name);
    JsonDocument doc;
    // If the JSON fails to parse, the groups still appear, with zero counts.
    if (doc.parse(me.UserList)) {
        for (const JsonValue &entry : doc.root().arrayOf("userlist")) {
            const QString userId = entry.stringOf("userid");
            // The user's own entry is skipped, compared ignoring case.
            if (userId.compare(me.UserId, Qt::CaseInsensitive) == 0)
                continue;
            auto info = std::make_unique<TMeInfo>();
            info->Deptid = entry.stringOf("deptid");
            info->UserId = userId;
            info->UserType = entry.intOf("usertype");
            info->Sex = entry.intOf("sex");
            info->NickName = entry.stringOf("nickname");
            info->PhoneNum = entry.stringOf("phonenum");
            info->IsOnline = entry.boolOf("isonline");
            info->IsGetCms = entry.boolOf("getcms");
            // The node stores the record's address before ownership moves to the client. The
            // record stays on the heap, so that address remains valid while the client keeps it.
            AddUserNode(info->UserType, *info);
            m_client.AddFriendInfo(std::move(info));
        }
    }
    UpdateGroupCount();
    // The customer-service group, when this role has one, is expanded by default.
    if (QTreeWidgetItem *service = groupNode(UT_CustomerService))
        service->setExpanded(true);
    m_tree->setUpdatesEnabled(true);
}

void ContactTree::AddUserNode(int type, TMeInfo &info)
{
    QTreeWidgetItem *group = groupNode(type);
    // Super-admin contacts, and roles without a group, get no node, and their UserNode is left as
    // it was.
    if (type == UT_SuperAdmin || !group)
        return;
    const int ownType = m_client.MeInfo.UserType;
    QString caption = info.NickName + u'[' + info.UserId + u']';
    // A super admin sees each contact's department in front of the caption. A customer sees an
    // adviser's phone number after it when one is set.
    if (ownType == UT_SuperAdmin) {
        caption = u'(' + info.Deptid + u')' + caption;
    } else if (type == UT_WealthAdviser && ownType == UT_Customer &&
               !info.PhoneNum.trimmed().isEmpty()) {
        caption += QStringLiteral("电话:") + info.PhoneNum;
    }
    auto *node = new QTreeWidgetItem({caption});
    // Online contacts go to the top of the group and offline ones to the bottom.
    if (info.IsOnline)
        group->insertChild(0, node);
    else
        group->addChild(node);
    setImage(node, imageFor(info, info.IsOnline));
    node->setData(0, RecordRole, QVariant::fromValue(static_cast<void *>(&info)));
    info.UserNode = node;
}

void ContactTree::UpdateGroupCount()
{
    for (auto it = FGroupNodeList.cbegin(); it != FGroupNodeList.cend(); ++it) {
        QTreeWidgetItem *node = it.value();
        const QString caption = node->text(0);
        const qsizetype bracket = caption.indexOf(u'[');
        // Keeps the text before the first '[' and appends [online/total]: "Sales[]" with 2 of 5
        // contacts online becomes "Sales[2/5]". The online figure comes from the client, the total
        // from the node's children.
        node->setText(0, (bracket < 0 ? caption : caption.left(bracket)) + u'[' +
                             QString::number(m_client.GetOnlieUserCountByType(it.key())) + u'/' +
                             QString::number(node->childCount()) + u']');
    }
}

bool ContactTree::SetOnline(const QString &userId, bool online)
{
    TMeInfo *info = m_client.FindFriendInfoByID(userId);
    if (!info)
        return false;
    info->IsOnline = online;
    // A contact without a node still gets its flag updated, and the call returns true.
    if (QTreeWidgetItem *node = info->UserNode) {
        setImage(node, imageFor(*info, online));
        if (QTreeWidgetItem *group = node->parent()) {
            // The group's expansion and the node's selection are saved before the move and
            // restored after it.
            const bool expanded = group->isExpanded();
            const bool selected = node->isSelected();
            group->removeChild(node);
            if (online)
                group->insertChild(0, node);
            else
                group->addChild(node);
            group->setExpanded(expanded);
            node->setSelected(selected);
        }
    }
    UpdateGroupCount();
    return true;
}

QList<ContactTree::Match> ContactTree::SearchUser(const QString &text) const
{
    QList<Match> matches;
    if (text.isEmpty())
        return matches;
    // Walks only the group nodes and their direct children, returning each match's shown caption
    // together with its record.
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = m_tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            TMeInfo *info = recordOf(group->child(c));
            if (info && (info->NickName.contains(text, Qt::CaseInsensitive) ||
                         info->UserId.contains(text, Qt::CaseInsensitive)))
                matches.append({group->child(c)->text(0), info});
        }
    }
    return matches;
}
