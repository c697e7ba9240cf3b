// The items of the column tree without a window: one text per item holding every column's
// field joined by tab characters, a check state shown as its state image, and a pointer of
// the caller's (the title list keeps its ClipItem there). The check rules live here:
// checking an item checks its subtree, and a parent shows whether its children agree.
//
// Threads: belongs to the user-interface thread, like the widget that draws it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The state image of an item.
enum ColumnTreeCheck : int {
    kNoCheckBox = 0,
    kUnchecked = 1,
    kPartlyChecked = 2,
    kChecked = 3,
};

struct ColumnTreeNode {
    std::string text;              // the columns' fields joined by '\t'
    int check = kNoCheckBox;
    void* data = nullptr;          // the caller's; never owned
    bool greyed = false;           // drawn greyed out; cannot be selected or checked by a click
    bool emphasis = false;         // drawn in bold
    std::string toolTip;           // shown when the pointer rests on the item ("" none)
    ColumnTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<ColumnTreeNode>> children;

    // Position among the parent's children.
    int Row() const;
};

class ColumnTree {
public:
    ColumnTree();

    // The invisible root: its children are the top-level items.
    ColumnTreeNode* Root() { return m_root.get(); }
    const ColumnTreeNode* Root() const { return m_root.get(); }

    // Inserts a child of parent (nullptr: top level) at row (-1: at the end).
    ColumnTreeNode* Insert(ColumnTreeNode* parent, const std::string& text, int check, int row = -1);
    // Removes the item and its subtree.
    void Remove(ColumnTreeNode* node);
    void Clear();

    // Field `column` of a tab-joined text; empty when it has fewer fields.
    static std::string Field(const std::string& text, size_t column);
    // The text rebuilt with `value` in field `column` and every other field copied, one field per
    // column (columnCount fields, or more when `column` lies beyond them).
    static std::string WithField(const std::string& text, size_t column, const std::string& value,
                                 size_t columnCount);

    // A click on an item's check box: the new state is checked when the item was unchecked and
    // unchecked otherwise, set on the item and every descendant with a check box; then upwards,
    // a parent whose children with check boxes all agree takes their state (and the rule goes on
    // from it), and when they differ the parent and every ancestor above it become partly
    // checked. Items without a check box are left alone. Returns every item whose state changed.
    std::vector<ColumnTreeNode*> ToggleCheck(ColumnTreeNode* node);
    // The same rules with a chosen state (kChecked or kUnchecked) instead of the toggle.
    std::vector<ColumnTreeNode*> ApplyCheck(ColumnTreeNode* node, int check);
    // Gives every descendant of node that has a check box the state (not node itself). Returns
    // the items whose state changed.
    std::vector<ColumnTreeNode*> SetSubtreeState(ColumnTreeNode* node, int check);

private:
    std::unique_ptr<ColumnTreeNode> m_root;
};
