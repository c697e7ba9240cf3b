/*
 * Shows a tree with columns over a ColumnTreeModel and keeps the model's check states, its view
 * and its header in step. ColumnTreeDelegate paints each cell: background, grid lines, the
 * check-box picture in the first column, and the elided text. CCustomTreeChildCtrl paints the
 * branch lines and expand boxes. It catches presses, double clicks and Space on a check box and
 * calls the model's ToggleCheck, so the view's own selection handling never sees them.
 * CColumnTreeCtrl builds both, passes their signals on as node signals, and keeps the first column
 * at least kMinFirstColumnWidth wide through the header's sectionResized, using m_restoring to
 * skip its own resizes.
 */
#include "ui/CColumnTreeCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/model/SkinLayout.h"

namespace {

constexpr int kRowHeight = 24;
constexpr int kCheckSize = 16;
const QColor kGrid = QColor(0xE3, 0xE8, 0xEE);

// The box sits 3 pixels in from the cell's left edge and is centred vertically. In a 24-pixel row
// whose top is 48, its top is 48 + (24 - 16) / 2 = 52, so it covers rows 52 to 67.
QRect CheckRectIn(const QRect& cell)
{
    return QRect(cell.left() + 3, cell.top() + (cell.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
}

// An invalid variant means the item has no check role, so no box is drawn. Any value other than
// Checked or PartiallyChecked counts as unchecked. The delegate multiplies the result by the
// picture's side to find the source cell.
int CheckCell(const QVariant& state)
{
    if (!state.isValid())
        return kNoCheckBox;
    switch (state.toInt()) {
    case Qt::Checked: return kChecked;
    case Qt::PartiallyChecked: return kPartlyChecked;
    default: return kUnchecked;
    }
}

// Draws every cell of a row: background, grid, the check box in the first column, and the
// column's field elided at its end and aligned as the column says.
class ColumnTreeDelegate : public QStyledItemDelegate {
public:
    // The control is not owned. CheckImages is read on each paint, so a later SetCheckImages shows
    // without a new delegate.
    ColumnTreeDelegate(const CColumnTreeCtrl* control, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control)
    {
    }

    // Every row is kRowHeight tall whatever the font, which matches the view's
    // setUniformRowHeights.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        painter->save();
        painter->fillRect(r, selected ? SkinColor(skin::color::kTreeSelection)
                                      : (enabled ? QColor(Qt::white) : SkinColor(skin::color::kPanelAlt)));
        // A one-pixel grid line runs down the cell's right edge and along its bottom. On a
        // selected row the right line is translucent white so it shows on the selection colour.
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), selected ? QColor(255, 255, 255, 60) : kGrid);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kGrid);

        // Columns other than the first inset their text by kTextMargin on both sides, the same
        // padding the header stylesheet gives its sections, so cell and header text line up.
        int textLeft = r.left() + CColumnTreeCtrl::kTextMargin;
        int textRight = r.right() - CColumnTreeCtrl::kTextMargin;
        if (index.column() == 0) {
            const int check = CheckCell(index.data(Qt::CheckStateRole));
            textLeft = r.left() + 4;
            // Only items whose model gives a check state get a box. Otherwise the text starts 4
            // pixels in.
            if (check != kNoCheckBox) {
                const QRect box = CheckRectIn(r);
                const SkinPicture& pictures = m_control->CheckImages();
                if (selected) {
                    // The box keeps its own face on the selection colour.
                    painter->setRenderHint(QPainter::Antialiasing);
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(Qt::white);
                    painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 3, 3);
                }
                // Picture cells are square, with a side equal to the picture's height. With a
                // 16-pixel-high picture and cell index 2, the source is x 32 to 47. Without a
                // loaded picture a plain outline stands in.
                if (!pictures.IsNull()) {
                    const int side = pictures.Height();
                    pictures.Draw(*painter, QRectF(box), QRect(check * side, 0, side, side));
                } else {
                    painter->setPen(selected ? Qt::white : SkinColor(skin::color::kInkSoft));
                    painter->drawRect(box.adjusted(1, 1, -2, -2));
                }
                // With the box at left + 3 and 16 wide, box.right() is left + 18, so the text
                // starts at left + 24.
                textLeft = box.right() + 6;
            }
            textRight = r.right() - 4;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            // The width is clamped at zero so a column narrower than its margins draws nothing
            // instead of a negative rectangle.
            const QRect textRect(textLeft, r.top() + 1, std::max(0, textRight - textLeft), r.height() - 2);
            QFont font = option.font;
            font.setBold(index.data(ColumnTreeModel::kEmphasisRole).toBool());
            painter->setFont(font);
            painter->setPen(selected ? QColor(Qt::white) : (enabled ? SkinColor(skin::color::kInk)
                                                                    : SkinColor(skin::color::kInkFaint)));
            // Alignment comes from the model's TextAlignmentRole. The text is cut with an ellipsis
            // to the room left.
            const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            painter->drawText(textRect, int(alignment) | Qt::TextSingleLine,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
        // The dotted focus frame is drawn only around the first column's cell.
        if ((option.state & QStyle::State_HasFocus) && index.column() == 0) {
            painter->setPen(QPen(selected ? QColor(255, 255, 255, 150) : SkinColor(skin::color::kAccent, 150), 1, Qt::DotLine));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    const CColumnTreeCtrl* m_control;
};

} // namespace

CCustomTreeChildCtrl::CCustomTreeChildCtrl(QWidget* parent) : QTreeView(parent) {}

ColumnTreeModel* CCustomTreeChildCtrl::TreeModel() const
{
    return qobject_cast<ColumnTreeModel*>(model());
}

// The box always lies in the first column, so a point in any column of the row is tested against
// column 0's cell. An item without a check state gets an empty rectangle, which contains no point,
// so the mouse handlers fall through to the view.
QRect CCustomTreeChildCtrl::CheckRect(const QModelIndex& index) const
{
    if (!index.isValid() || !index.data(Qt::CheckStateRole).isValid())
        return {};
    const QModelIndex first = index.sibling(index.row(), 0);
    return CheckRectIn(visualRect(first));
}

// Fills the indentation area like a cell, then draws solid connector lines. The upper half-line is
// drawn when the item has an earlier sibling or a parent, the lower half when it has a later
// sibling, and a horizontal stub always joins the item. A full-height line is drawn for each
// ancestor that still has later siblings. Items with children get a rounded box with a minus sign,
// which gains a vertical bar while collapsed.
void CCustomTreeChildCtrl::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    painter->fillRect(rect, selected ? SkinColor(skin::color::kTreeSelection) : QColor(Qt::white));
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kGrid);
    const QColor line = selected ? QColor(255, 255, 255, 140) : QColor(0xC3, 0xCC, 0xD6);
    const int indent = indentation();
    const int midY = rect.top() + rect.height() / 2;
    const QModelIndex parent = index.parent();
    // The item's own slot is the last indentation width before the cell. With indentation 16 and
    // rect.right() at 47, cellLeft is 32 and the line sits at x 40.
    int cellLeft = rect.right() + 1 - indent;
    const int cx = cellLeft + indent / 2;
    const bool hasNext = index.row() + 1 < model()->rowCount(parent);
    const bool hasPrevious = index.row() > 0 || parent.isValid();
    if (hasPrevious)
        painter->fillRect(QRect(cx, rect.top(), 1, midY - rect.top()), line);
    if (hasNext)
        painter->fillRect(QRect(cx, midY, 1, rect.bottom() + 1 - midY), line);
    painter->fillRect(QRect(cx, midY, cellLeft + indent - cx, 1), line);
    int ancestorLeft = cellLeft - indent;
    // Walks outwards one level per step. The parent's line falls in the slot 16 pixels further
    // left, and the walk stops at the rectangle's left edge.
    for (QModelIndex ancestor = parent; ancestor.isValid() && ancestorLeft >= rect.left();
         ancestor = ancestor.parent(), ancestorLeft -= indent) {
        if (ancestor.row() + 1 < model()->rowCount(ancestor.parent()))
            painter->fillRect(QRect(ancestorLeft + indent / 2, rect.top(), 1, rect.height()), line);
    }
    if (model()->hasChildren(index)) {
        painter->setRenderHint(QPainter::Antialiasing);
        // A 10 x 10 box centred on the connector line and the row's middle.
        const QRectF box(cx - 4.5, midY - 4.5, 10, 10);
        painter->setPen(QPen(selected ? QColor(Qt::white) : SkinColor(0x8C99A8), 1));
        painter->setBrush(selected ? SkinColor(skin::color::kTreeSelection) : QColor(Qt::white));
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->setPen(QPen(selected ? QColor(Qt::white) : SkinColor(skin::color::kInk), 1.2));
        painter->drawLine(QPointF(box.left() + 2.5, box.center().y()), QPointF(box.right() - 2.5, box.center().y()));
        if (!isExpanded(index))
            painter->drawLine(QPointF(box.center().x(), box.top() + 2.5), QPointF(box.center().x(), box.bottom() - 2.5));
    }
    painter->restore();
}

// A left press on a check box toggles it through the model and makes the row current. It returns
// before QTreeView so no selection drag starts. m_pressOnCheck tells the matching release to skip
// the view as well.
void CCustomTreeChildCtrl::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && CheckRect(index).contains(event->position().toPoint())) {
        m_pressOnCheck = true;
        setFocus(Qt::MouseFocusReason);
        TreeModel()->ToggleCheck(TreeModel()->NodeOf(index));
        setCurrentIndex(index.sibling(index.row(), 0));
        return;
    }
    m_pressOnCheck = false;
    QTreeView::mousePressEvent(event);
}

// The view sees the release only if it saw the press. ItemClicked is still sent for any left
// release over an item, check-box clicks included.
void CCustomTreeChildCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!m_pressOnCheck)
        QTreeView::mouseReleaseEvent(event);
    m_pressOnCheck = false;
    if (event->button() == Qt::LeftButton && index.isValid())
        emit ItemClicked(TreeModel()->NodeOf(index));
}

// Because the base handler is skipped here, a double click on a box sends no doubleClicked and
// hence no ItemDoubleClicked. Setting the flag keeps the following release away from the view.
void CCustomTreeChildCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && CheckRect(index).contains(event->position().toPoint())) {
        // The second press of a double click on a check box is another click on it.
        m_pressOnCheck = true;
        TreeModel()->ToggleCheck(TreeModel()->NodeOf(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

// Space toggles only when the current row's node has a box. For other rows the key goes to the
// view as usual.
void CCustomTreeChildCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        ColumnTreeNode* node = TreeModel()->NodeOf(currentIndex());
        if (node && node->check != kNoCheckBox) {
            TreeModel()->ToggleCheck(node);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

CColumnTreeCtrl::CColumnTreeCtrl(QWidget* parent)
    : QWidget(parent), m_model(new ColumnTreeModel(this)), m_tree(new CCustomTreeChildCtrl(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    // The selection model exists only once a model is set, so this call must come before the
    // currentRowChanged connection below.
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new ColumnTreeDelegate(this, m_tree));
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setIndentation(16);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setFont(SkinFont(skin::kFontPixelSize));
    m_tree->setAccessibleName(QStringLiteral("Titles"));

    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, SkinColor(skin::color::kTreeSelection));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Text, SkinColor(skin::color::kInk));
    m_tree->setPalette(palette);

    QHeaderView* header = m_tree->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(24);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    header->setFont(SkinFont(12, QFont::DemiBold));
    // Horizontal padding uses kTextMargin so section titles start where the delegate starts cell
    // text.
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none;"
                                         " border-right: 1px solid %3; border-bottom: 1px solid %4; padding: 4px %5px; }")
                              .arg(SkinColor(skin::color::kPanelAlt).name(), SkinColor(skin::color::kInkSoft).name(),
                                   kGrid.name(), SkinColor(skin::color::kLine).name())
                              .arg(kTextMargin));

    connect(header, &QHeaderView::sectionResized, this, &CColumnTreeCtrl::OnSectionResized);
    connect(m_model, &ColumnTreeModel::CheckToggled, this, &CColumnTreeCtrl::CheckToggled);
    connect(m_tree, &CCustomTreeChildCtrl::ItemClicked, this, &CColumnTreeCtrl::ItemClicked);
    connect(m_tree, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit ItemDoubleClicked(m_model->NodeOf(index)); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit SelectionChanged(m_model->NodeOf(current)); });
}

// Repaints at once so the new cells appear. If loading fails and the picture is null, the delegate
// draws outlines instead.
bool CColumnTreeCtrl::SetCheckImages(const QString& path)
{
    const bool ok = m_checks.Load(path);
    m_tree->viewport()->update();
    return ok;
}

// Runs only once. It sets the header font again and forces a layout.
void CColumnTreeCtrl::Initialize()
{
    if (m_initialized)
        return;
    m_initialized = true;
    m_tree->header()->setFont(SkinFont(12, QFont::DemiBold));
    m_tree->doItemsLayout();
}

QHeaderView* CColumnTreeCtrl::Header() const
{
    return m_tree->header();
}

// The section resized is the index clamped into range: index 10 with 3 columns resizes section 2.
// m_restoring lets a first column start narrower than kMinFirstColumnWidth here, because
// OnSectionResized ignores resizes made while it is set.
void CColumnTreeCtrl::InsertColumn(int index, const QString& title, int format, int width)
{
    m_model->InsertColumn(index, title, format);
    const int at = std::clamp(index, 0, m_model->ColumnCount() - 1);
    m_restoring = true;
    m_tree->header()->resizeSection(at, width);
    m_restoring = false;
}

void CColumnTreeCtrl::DeleteColumn(int index)
{
    m_model->DeleteColumn(index);
}

int CColumnTreeCtrl::ColumnWidth(int column) const
{
    return m_tree->header()->sectionSize(column);
}

bool CColumnTreeCtrl::SetColumnWidth(int column, int width)
{
    // Other columns accept any width. A first-column width of 100 or more passes OnSectionResized
    // untouched.
    if (column == 0 && width < kMinFirstColumnWidth)
        return false;
    m_tree->header()->resizeSection(column, width);
    return true;
}

// A drag that takes the first column below 100 pixels is undone to max(oldSize, 100). From 150 to
// 80 it goes back to 150; from a start of 60 it becomes 100. m_restoring stops the resize below
// from being handled again.
void CColumnTreeCtrl::OnSectionResized(int logicalIndex, int oldSize, int newSize)
{
    if (m_restoring || logicalIndex != 0 || newSize >= kMinFirstColumnWidth)
        return;
    // Refused: the column keeps its last accepted width.
    m_restoring = true;
    m_tree->header()->resizeSection(0, std::max(oldSize, kMinFirstColumnWidth));
    m_restoring = false;
}

ColumnTreeNode* CColumnTreeCtrl::InsertItem(ColumnTreeNode* parent, const QString& text, int check, int row)
{
    return m_model->InsertItem(parent, text, check, row);
}

void CColumnTreeCtrl::Expand(ColumnTreeNode* node)
{
    m_tree->expand(m_model->IndexOf(node));
}

void CColumnTreeCtrl::Select(ColumnTreeNode* node)
{
    const QModelIndex index = m_model->IndexOf(node);
    // A node not in the model yields an invalid index, and the selection is cleared.
    if (index.isValid())
        m_tree->setCurrentIndex(index);
    else
        m_tree->selectionModel()->clearSelection();
}

ColumnTreeNode* CColumnTreeCtrl::SelectedItem() const
{
    // With single selection and whole-row behaviour there is at most one row, given as its
    // column-0 index.
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->NodeOf(rows.front());
}

// The pointers stay owned by the model's tree and last only until their items are deleted.
std::vector<ColumnTreeNode*> CColumnTreeCtrl::RootItems() const
{
    std::vector<ColumnTreeNode*> items;
    for (const auto& child : m_model->Tree().Root()->children)
        items.push_back(child.get());
    return items;
}
