// CColumnTreeCtrl: a tree with columns: a header on top, items with one text per column (tab-
// joined in the item), three-state check boxes drawn from the check-state picture, a grid, and
// header and tree scrolling sideways together. The first column cannot be made narrower than
// 100 pixels. A click on an item's check box toggles it with the subtree and ancestor rules
// and selects the item; Space does the same for the current item.
// Threads: user-interface thread only.
#pragma once

#include <QTreeView>
#include <QWidget>

#include "ui/ColumnTreeModel.h"
#include "ui/SkinPicture.h"

class QHeaderView;

// The tree view inside the control: draws the branch lines and hands check-box clicks to the
// model.
class CCustomTreeChildCtrl : public QTreeView {
    Q_OBJECT

public:
    explicit CCustomTreeChildCtrl(QWidget* parent = nullptr);
    ColumnTreeModel* TreeModel() const;
    // The check box of an item, in viewport pixels (empty without one).
    QRect CheckRect(const QModelIndex& index) const;

signals:
    void ItemClicked(ColumnTreeNode* node);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_pressOnCheck = false;
};

class CColumnTreeCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinFirstColumnWidth = 100;
    static constexpr int kTextMargin = 9;

    explicit CColumnTreeCtrl(QWidget* parent = nullptr);

    // The check-state picture: four 16 x 16 cells (none, unchecked, partly, checked).
    bool SetCheckImages(const QString& path);
    void Initialize();

    void InsertColumn(int index, const QString& title, int format, int width);
    void DeleteColumn(int index);
    int ColumnWidth(int column) const;
    // A width change as a user's drag would ask for it: refused (false) when it would make the
    // first column narrower than kMinFirstColumnWidth.
    bool SetColumnWidth(int column, int width);

    ColumnTreeNode* InsertItem(ColumnTreeNode* parent, const QString& text, int check = kNoCheckBox, int row = -1);
    void DeleteItem(ColumnTreeNode* node) { m_model->DeleteItem(node); }
    void DeleteAllItems() { m_model->DeleteAllItems(); }
    void SetItemText(ColumnTreeNode* node, int column, const QString& text) { m_model->SetItemText(node, column, text); }
    QString GetItemText(const ColumnTreeNode* node, int column) const { return m_model->ItemText(node, column); }
    void SetItemData(ColumnTreeNode* node, void* data) { m_model->SetItemData(node, data); }
    void* GetItemData(const ColumnTreeNode* node) const { return m_model->ItemData(node); }
    void SetItemLook(ColumnTreeNode* node, bool greyed, bool emphasis, const QString& toolTip)
    {
        m_model->SetItemLook(node, greyed, emphasis, toolTip);
    }
    void SetCheck(ColumnTreeNode* node, int check) { m_model->SetCheck(node, check); }
    int GetCheck(const ColumnTreeNode* node) const { return node ? node->check : kNoCheckBox; }
    void SetSubtreeState(ColumnTreeNode* node, int check) { m_model->SetSubtreeState(node, check); }
    void Expand(ColumnTreeNode* node);
    void Select(ColumnTreeNode* node);
    ColumnTreeNode* SelectedItem() const;
    // Top-level items, in display order.
    std::vector<ColumnTreeNode*> RootItems() const;

    CCustomTreeChildCtrl* Tree() const { return m_tree; }
    QHeaderView* Header() const;
    ColumnTreeModel* Model() const { return m_model; }
    const SkinPicture& CheckImages() const { return m_checks; }

signals:
    // Passed on from the tree: a click on an item (also on its check box), the selection, a
    // check box toggled by the user, a double click.
    void ItemClicked(ColumnTreeNode* node);
    void SelectionChanged(ColumnTreeNode* node);
    void CheckToggled(ColumnTreeNode* node);
    void ItemDoubleClicked(ColumnTreeNode* node);

private:
    void OnSectionResized(int logicalIndex, int oldSize, int newSize);

    ColumnTreeModel* m_model;
    CCustomTreeChildCtrl* m_tree;
    SkinPicture m_checks;
    bool m_initialized = false;
    bool m_restoring = false;
};
