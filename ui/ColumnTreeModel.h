// The item model of the column tree: a ColumnTree (items with tab-joined column texts and
// check states) offered to Qt's item views. Every change goes through here so that the views
// hear of it. The check box of an item is its Qt::CheckStateRole in column 0 (unchecked,
// partly checked, checked); setting it applies the tree's check rules to the subtree and the
// ancestors.
// Threads: user-interface thread only.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QVector>

#include "ui/model/ColumnTree.h"

// Column format bits (alignment of a column's texts).
inline constexpr int kColumnRight = 1;
inline constexpr int kColumnCentre = 2;

class ColumnTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // The pointer kept with an item (ColumnTreeNode::data), as the item's Qt::UserRole.
    static constexpr int kItemDataRole = Qt::UserRole;
    // Whether an item is drawn in bold (bool).
    static constexpr int kEmphasisRole = Qt::UserRole + 1;

    explicit ColumnTreeModel(QObject* parent = nullptr);

    // Columns.
    void InsertColumn(int index, const QString& title, int format);
    void DeleteColumn(int index);
    int ColumnFormat(int column) const;
    int ColumnCount() const { return static_cast<int>(m_titles.size()); }

    // Items. parent nullptr: top level; row -1: at the end.
    ColumnTreeNode* InsertItem(ColumnTreeNode* parent, const QString& text, int check = kNoCheckBox, int row = -1);
    void DeleteItem(ColumnTreeNode* node);
    void DeleteAllItems();
    void SetItemText(ColumnTreeNode* node, int column, const QString& text);
    QString ItemText(const ColumnTreeNode* node, int column) const;
    void SetItemData(ColumnTreeNode* node, void* data) { if (node) node->data = data; }
    // How an item is drawn: greyed out (and then not enabled), in bold, and its tooltip.
    void SetItemLook(ColumnTreeNode* node, bool greyed, bool emphasis, const QString& toolTip);
    void* ItemData(const ColumnTreeNode* node) const { return node ? node->data : nullptr; }

    // The state image alone (no propagation).
    void SetCheck(ColumnTreeNode* node, int check);
    // A click on the check box: toggled with the subtree and ancestor rules.
    void ToggleCheck(ColumnTreeNode* node);
    // Every descendant of node that has a check box gets the state.
    void SetSubtreeState(ColumnTreeNode* node, int check);

    ColumnTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const ColumnTreeNode* node, int column = 0) const;
    ColumnTree& Tree() { return m_tree; }
    const ColumnTree& Tree() const { return m_tree; }

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The user changed an item's check box (the item clicked; others may have changed with it).
    void CheckToggled(ColumnTreeNode* node);

private:
    void Changed(const std::vector<ColumnTreeNode*>& nodes);

    ColumnTree m_tree;
    QStringList m_titles;
    QVector<int> m_formats;
};
