/*
 * Adapts a ColumnTree to Qt's item-model interface. Each QModelIndex carries the ColumnTreeNode
 * pointer as its internal pointer, and the tree's root is the invalid index, so top-level items
 * have no parent index. Column titles and format bits sit in two parallel lists that InsertColumn
 * and DeleteColumn keep the same length. Every structural change is bracketed by the matching
 * begin/end calls, and every content change is followed by dataChanged, so attached views stay
 * consistent. Check changes come from the tree as lists of changed nodes, and Changed turns them
 * into one CheckStateRole notification per node.
 */
#include "ui/ColumnTreeModel.h"

#include <algorithm>

ColumnTreeModel::ColumnTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void ColumnTreeModel::InsertColumn(int index, const QString& title, int format)
{
    // An out-of-range index is clamped, not rejected: with 3 columns, index 7 becomes 3 (appended)
    // and -2 becomes 0.
    index = std::clamp(index, 0, ColumnCount());
    beginInsertColumns({}, index, index);
    m_titles.insert(index, title);
    m_formats.insert(index, format);
    endInsertColumns();
}

void ColumnTreeModel::DeleteColumn(int index)
{
    if (index < 0 || index >= ColumnCount())
        return;
    beginRemoveColumns({}, index, index);
    m_titles.removeAt(index);
    m_formats.removeAt(index);
    endRemoveColumns();
}

int ColumnTreeModel::ColumnFormat(int column) const
{
    // Out-of-range columns read as format 0, which data and headerData treat as left-aligned.
    return column >= 0 && column < m_formats.size() ? m_formats[column] : 0;
}

ColumnTreeNode* ColumnTreeModel::InsertItem(ColumnTreeNode* parent, const QString& text, int check, int row)
{
    ColumnTreeNode* owner = parent ? parent : m_tree.Root();
    const int count = static_cast<int>(owner->children.size());
    // A negative or too-large row appends: with 4 children, row 9 or -1 both give at = 4.
    const int at = row < 0 || row > count ? count : row;
    // The parent index is taken before the insert; for top-level items it is the invalid index,
    // matching how IndexOf treats the root.
    beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), at, at);
    ColumnTreeNode* node = m_tree.Insert(owner, text.toStdString(), check, at);
    endInsertRows();
    return node;
}

void ColumnTreeModel::DeleteItem(ColumnTreeNode* node)
{
    if (!node || !node->parent)
        return;
    // The row is read before Remove, while the node is still attached and beginRemoveRows can see
    // the tree intact.
    const int row = node->Row();
    // Top-level items have the invalid index as parent.
    beginRemoveRows(node->parent == m_tree.Root() ? QModelIndex() : IndexOf(node->parent), row, row);
    m_tree.Remove(node);
    endRemoveRows();
}

void ColumnTreeModel::DeleteAllItems()
{
    beginResetModel();
    m_tree.Clear();
    endResetModel();
}

void ColumnTreeModel::SetItemText(ColumnTreeNode* node, int column, const QString& text)
{
    if (!node || column < 0)
        return;
    // Only the field at column is replaced within the node's joined text, and the whole row is
    // then reported as changed. That runs from column 0 to the last column, or column 0 alone when
    // there are no columns.
    node->text = ColumnTree::WithField(node->text, static_cast<size_t>(column), text.toStdString(),
                                       static_cast<size_t>(ColumnCount()));
    emit dataChanged(IndexOf(node, 0), IndexOf(node, std::max(0, ColumnCount() - 1)));
}

QString ColumnTreeModel::ItemText(const ColumnTreeNode* node, int column) const
{
    if (!node || column < 0)
        return {};
    // The field is read from the stored text without a check against ColumnCount.
    return QString::fromStdString(ColumnTree::Field(node->text, static_cast<size_t>(column)));
}

void ColumnTreeModel::Changed(const std::vector<ColumnTreeNode*>& nodes)
{
    for (ColumnTreeNode* node : nodes) {
        const QModelIndex index = IndexOf(node);
        // Only the check-state role is named, so views need not refetch the texts.
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
}

void ColumnTreeModel::SetCheck(ColumnTreeNode* node, int check)
{
    // The root is never shown, so it is left alone, and an unchanged state emits nothing.
    if (!node || node == m_tree.Root() || node->check == check)
        return;
    node->check = check;
    Changed({node});
}

void ColumnTreeModel::ToggleCheck(ColumnTreeNode* node)
{
    // CheckToggled is emitted only when the tree reports at least one changed node.
    const auto changed = m_tree.ToggleCheck(node);
    Changed(changed);
    if (!changed.empty())
        emit CheckToggled(node);
}

void ColumnTreeModel::SetSubtreeState(ColumnTreeNode* node, int check)
{
    Changed(m_tree.SetSubtreeState(node, check));
}

ColumnTreeNode* ColumnTreeModel::NodeOf(const QModelIndex& index) const
{
    // The internal pointer is the node itself, as placed by createIndex in index and IndexOf.
    return index.isValid() ? static_cast<ColumnTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ColumnTreeModel::IndexOf(const ColumnTreeNode* node, int column) const
{
    // The root and nodes without a parent map to the invalid index.
    if (!node || node == m_tree.Root() || !node->parent)
        return {};
    return createIndex(node->Row(), column, const_cast<ColumnTreeNode*>(node));
}

QModelIndex ColumnTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount())
        return {};
    const ColumnTreeNode* owner = parent.isValid() ? NodeOf(parent) : m_tree.Root();
    // Only column-0 indexes have children, and rowCount follows the same rule.
    if (parent.isValid() && parent.column() != 0)
        return {};
    if (!owner || row >= static_cast<int>(owner->children.size()))
        return {};
    return createIndex(row, column, owner->children[static_cast<size_t>(row)].get());
}

QModelIndex ColumnTreeModel::parent(const QModelIndex& child) const
{
    const ColumnTreeNode* node = NodeOf(child);
    if (!node || !node->parent || node->parent == m_tree.Root())
        return {};
    return IndexOf(node->parent, 0);
}

int ColumnTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_tree.Root()->children.size());
    if (parent.column() != 0)
        return 0;
    const ColumnTreeNode* node = NodeOf(parent);
    return node ? static_cast<int>(node->children.size()) : 0;
}

int ColumnTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount();
}

QVariant ColumnTreeModel::data(const QModelIndex& index, int role) const
{
    const ColumnTreeNode* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ItemText(node, index.column());
    case Qt::CheckStateRole:
        if (index.column() != 0 || node->check == kNoCheckBox)
            return {};
        // Any value other than kChecked or kPartlyChecked reads as Unchecked.
        return node->check == kChecked ? Qt::Checked
                                       : (node->check == kPartlyChecked ? Qt::PartiallyChecked : Qt::Unchecked);
    case Qt::TextAlignmentRole: {
        const int format = ColumnFormat(index.column());
        // Right alignment wins when both bits are set: format 3 gives AlignRight.
        const Qt::Alignment horizontal = (format & kColumnRight) ? Qt::AlignRight
                                         : (format & kColumnCentre) ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case kItemDataRole:
        // The pointer travels as a quintptr integer, which callers cast back.
        return QVariant::fromValue(reinterpret_cast<quintptr>(node->data));
    case kEmphasisRole:
        return node->emphasis;
    case Qt::ToolTipRole:
        return node->toolTip.empty() ? QVariant() : QVariant(QString::fromStdString(node->toolTip));
    default:
        return {};
    }
}

bool ColumnTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ColumnTreeNode* node = NodeOf(index);
    if (!node || role != Qt::CheckStateRole || index.column() != 0 || node->check == kNoCheckBox)
        return false;
    // Any state other than Unchecked, PartiallyChecked included, is applied as checked, so a view
    // never sets the partial state directly; ApplyCheck then spreads it through the subtree and
    // ancestors. The call returns true even when nothing changed.
    const int check = value.toInt() == Qt::Unchecked ? kUnchecked : kChecked;
    const auto changed = m_tree.ApplyCheck(node, check);
    Changed(changed);
    if (!changed.empty())
        emit CheckToggled(node);
    return true;
}

void ColumnTreeModel::SetItemLook(ColumnTreeNode* node, bool greyed, bool emphasis, const QString& toolTip)
{
    if (!node)
        return;
    node->greyed = greyed;
    node->emphasis = emphasis;
    node->toolTip = toolTip.toStdString();
    emit dataChanged(IndexOf(node, 0), IndexOf(node, std::max(ColumnCount() - 1, 0)));
}

Qt::ItemFlags ColumnTreeModel::flags(const QModelIndex& index) const
{
    const ColumnTreeNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // Greyed items are neither enabled, selectable nor checkable.
    if (node->greyed)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && node->check != kNoCheckBox)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ColumnTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return {};
    // m_titles and m_formats are indexed with the same section, relying on their equal length.
    if (role == Qt::DisplayRole)
        return m_titles[section];
    if (role == Qt::TextAlignmentRole) {
        const int format = m_formats[section];
        const Qt::Alignment horizontal = (format & kColumnRight) ? Qt::AlignRight
                                         : (format & kColumnCentre) ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}
