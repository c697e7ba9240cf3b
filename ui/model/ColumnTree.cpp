/*
 * Keeps a tree of owned nodes under an invisible root and keeps their check states consistent.
 * Each node owns its children through unique_ptr and holds a raw parent pointer, so Remove and
 * Clear destroy whole subtrees and leave pointers to them dangling. ApplyCheck sets a node and its
 * checkable descendants, then walks upwards. Each parent takes its children's shared state, or, at
 * the first disagreement, every checkable ancestor becomes partly checked. Every change goes into
 * the returned list. Field and WithField read and rebuild a node's tab-joined text.
 */
#include "ui/model/ColumnTree.h"

#include <algorithm>

int ColumnTreeNode::Row() const
{
    // The root and parentless nodes count as row 0; the linear scan makes Row cost one pass over
    // the siblings.
    if (!parent)
        return 0;
    const auto& siblings = parent->children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return 0;
}

ColumnTree::ColumnTree() : m_root(std::make_unique<ColumnTreeNode>()) {}

ColumnTreeNode* ColumnTree::Insert(ColumnTreeNode* parent, const std::string& text, int check, int row)
{
    if (!parent)
        parent = m_root.get();
    auto node = std::make_unique<ColumnTreeNode>();
    node->text = text;
    node->check = check;
    node->parent = parent;
    ColumnTreeNode* raw = node.get();
    auto& children = parent->children;
    // A negative or too-large row appends: row 5 among 3 children lands at row 3.
    if (row < 0 || static_cast<size_t>(row) >= children.size())
        children.push_back(std::move(node));
    else
        children.insert(children.begin() + row, std::move(node));
    return raw;
}

void ColumnTree::Remove(ColumnTreeNode* node)
{
    // The root and parentless nodes are never removed; erasing the owning unique_ptr destroys the
    // node and its whole subtree.
    if (!node || node == m_root.get() || !node->parent)
        return;
    auto& siblings = node->parent->children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [node](const auto& child) { return child.get() == node; }),
                   siblings.end());
}

void ColumnTree::Clear()
{
    // The root itself stays, so pointers from Root() remain valid.
    m_root->children.clear();
}

std::string ColumnTree::Field(const std::string& text, size_t column)
{
    size_t start = 0;
    for (size_t i = 0; i < column; ++i) {
        const size_t tab = text.find('\t', start);
        // Too few tabs means the field does not exist: column 2 of "a\tb" returns empty.
        if (tab == std::string::npos)
            return {};
        start = tab + 1;
    }
    const size_t end = text.find('\t', start);
    // The last field runs to the end of the text.
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ColumnTree::WithField(const std::string& text, size_t column, const std::string& value,
                                  size_t columnCount)
{
    // At least column+1 fields, padded with empty ones: column 3 of "a\tb" with columnCount 2
    // gives "a\tb\t\tx". Fields beyond that count are dropped.
    const size_t fields = std::max(columnCount, column + 1);
    std::string out;
    for (size_t i = 0; i < fields; ++i) {
        if (i > 0)
            out += '\t';
        out += i == column ? value : Field(text, i);
    }
    return out;
}

namespace {

void SetTree(ColumnTreeNode* node, int check, std::vector<ColumnTreeNode*>& changed)
{
    for (auto& child : node->children) {
        // Nodes without a check box keep their state, but their subtrees are still descended into.
        if (child->check != kNoCheckBox && child->check != check) {
            child->check = check;
            changed.push_back(child.get());
        }
        SetTree(child.get(), check, changed);
    }
}

void SetState(ColumnTreeNode* node, int check, std::vector<ColumnTreeNode*>& changed)
{
    if (node->check != check) {
        node->check = check;
        changed.push_back(node);
    }
}

} // namespace

std::vector<ColumnTreeNode*> ColumnTree::ToggleCheck(ColumnTreeNode* node)
{
    if (!node || node->check == kNoCheckBox)
        return {};
    // Unchecked becomes checked; checked and partly checked both become unchecked.
    return ApplyCheck(node, node->check == kUnchecked ? kChecked : kUnchecked);
}

std::vector<ColumnTreeNode*> ColumnTree::ApplyCheck(ColumnTreeNode* node, int check)
{
    std::vector<ColumnTreeNode*> changed;
    if (!node || node == m_root.get() || node->check == kNoCheckBox)
        return changed;
    SetState(node, check, changed);
    SetTree(node, check, changed);

    for (ColumnTreeNode* item = node; item->parent && item->parent != m_root.get(); item = item->parent) {
        ColumnTreeNode* parent = item->parent;
        bool agree = true;
        for (const auto& sibling : parent->children) {
            // After the first step, item is the parent just set, so its state carries the rule on
            // upward.
            if (sibling->check != kNoCheckBox && sibling->check != item->check) {
                agree = false;
                break;
            }
        }
        if (!agree) {
            // Once children disagree, every checkable ancestor below the root becomes partly
            // checked and the walk ends.
            for (ColumnTreeNode* up = parent; up && up != m_root.get(); up = up->parent) {
                if (up->check != kNoCheckBox)
                    SetState(up, kPartlyChecked, changed);
            }
            break;
        }
        // A parent without a check box stops the upward walk.
        if (parent->check == kNoCheckBox)
            break;
        SetState(parent, item->check, changed);
    }
    return changed;
}

std::vector<ColumnTreeNode*> ColumnTree::SetSubtreeState(ColumnTreeNode* node, int check)
{
    std::vector<ColumnTreeNode*> changed;
    // Only descendants change; node's own state is left as it is.
    if (node)
        SetTree(node, check, changed);
    return changed;
}
