/*
 * Runs a popup that lists profile categories in a left column and the current page of the shown
 * category's entries on the right, above a footer with a web link, a page counter and Prev/Next
 * buttons. The categories, pages, shown entries and chosen entry live in m_model (a PaneModel);
 * this widget turns points into rows through its rectangle helpers, paints the model, and turns
 * mouse and key input into model calls and the EntryChosen, RenameAsked, DeleteAsked and Closed
 * signals. m_hoverCategory, m_hoverEntry and m_keyColumn are shared by mouse and keyboard
 * handling, and are reset wherever the model's rows may have changed, so a stale row index is
 * never highlighted. Pictures are loaded into m_pictures when categories and items are added, so
 * painting only looks them up. Show places and opens the pane; every hide, from a choice, Escape,
 * a click outside or the application losing activation, emits Closed.
 */
#include "ui/CStartPane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

#include "ui/WebAddress.h"
#include "ui/model/SkinLayout.h"

namespace {

using skin::color::kAccent;
using skin::color::kAccentSoft;
using skin::color::kInk;
using skin::color::kInkFaint;
using skin::color::kInkSoft;
using skin::color::kLine;
using skin::color::kPanel;

// The entry column starts after the category column plus the column gap; entry rows, the "Empty"
// text and the painting all use this left edge.
constexpr int kEntryLeft = PaneModel::kCategoryColumnWidth + PaneModel::kColumnGap;
constexpr int kPictureGap = 5;   // between a row's picture and its text
constexpr int kLinkWidth = 52;   // "Rename" and "Delete" on a row of an editable category

QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The two lines of "Title/nDescription".
std::pair<QString, QString> Lines(const std::string& text)
{
    const QString all = FromUtf8(text);
    // The marker is the two characters "/n", not a line break: "Title/nDescription" splits at 5
    // into left(5) "Title" and mid(7) "Description"; a text without the marker is all title and
    // has an empty description.
    const int split = all.indexOf(QStringLiteral("/n"));
    if (split < 0)
        return {all, {}};
    return {all.left(split), all.mid(split + 2)};
}

void Chevron(QPainter& painter, const QPointF& centre, bool right, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // d mirrors the three points, so one polyline draws a chevron pointing right (Next, category
    // rows) or left (Prev).
    const qreal d = right ? 1 : -1;
    painter.drawPolyline(QPolygonF({centre + QPointF(-2.5 * d, -4.5), centre + QPointF(2.5 * d, 0),
                                    centre + QPointF(-2.5 * d, 4.5)}));
    painter.restore();
}

} // namespace

CStartPane::CStartPane(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMouseReplay);   // the click that closes the pane does not reopen it
    setFont(SkinFont(skin::kFontPixelSize));
    setAccessibleName(QStringLiteral("Profiles"));
    // A popup does not see clicks in other applications, so the pane closes itself when the
    // application stops being active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            close();
    });
}

void CStartPane::SetBitmaps(const QString& bottom, const QString& bottomLeft, const QString& bottomRight,
                            const QString& bottomButton)
{
    m_bottom.Load(bottom);
    m_bottomLeft.Load(bottomLeft);
    m_bottomRight.Load(bottomRight);
    m_bottomButton.Load(bottomButton);
}

const SkinPicture& CStartPane::Picture(const QString& path)
{
    // A picture that failed to load is cached as well, so it is not loaded again on every call;
    // painting skips it through IsNull.
    auto it = m_pictures.find(path);
    if (it == m_pictures.end()) {
        SkinPicture picture;
        picture.Load(path);
        it = m_pictures.insert(path, picture);
    }
    return it.value();
}

void CStartPane::AddCategory(int number, const QString& name, const QString& titlePicture, bool editable)
{
    m_model.AddCategory(number, name.toStdString(), titlePicture.toStdString(), editable);
    // Loaded here only to fill the cache; paintEvent looks title pictures up by the same path.
    Picture(titlePicture);
    update();
}

bool CStartPane::RemoveItem(int category, int command)
{
    const bool removed = m_model.RemoveItem(category, command);
    // Row indexes after a removal may point at other entries, so the hover highlight is dropped
    // rather than moved to a neighbour.
    m_hoverEntry = -1;
    update();
    return removed;
}

bool CStartPane::ClearCategory(int category)
{
    const bool cleared = m_model.ClearCategory(category);
    m_hoverEntry = -1;
    update();
    return cleared;
}

bool CStartPane::RemoveCategory(int category)
{
    const bool removed = m_model.RemoveCategory(category);
    m_hoverEntry = -1;
    m_hoverCategory = -1;
    update();
    return removed;
}

void CStartPane::AddItem(int category, int command, const QString& text, const QString& picture)
{
    // The picture is cached only when the model accepted the item.
    if (m_model.AddItem(category, command, text.toStdString(), picture.toStdString()))
        Picture(picture);
    update();
}

bool CStartPane::Select(int category, int command)
{
    const bool found = m_model.Select(category, command);
    update();
    return found;
}

QRect CStartPane::CategoryRowRect(int row) const
{
    // Rows start at x = 1 and y = 1 and are one pixel narrower than the column, so their fills
    // stay inside the pane's one-pixel border.
    return QRect(1, 1 + row * PaneModel::kCategoryRowHeight, PaneModel::kCategoryColumnWidth - 1,
                 PaneModel::kCategoryRowHeight);
}

QRect CStartPane::EntryRowRect(int row) const
{
    return QRect(kEntryLeft, 1 + row * PaneModel::kEntryRowHeight, width() - kEntryLeft - 1, PaneModel::kEntryRowHeight);
}

QRect CStartPane::FooterRect() const
{
    return QRect(0, height() - PaneModel::kFooterHeight, width(), PaneModel::kFooterHeight);
}

QRect CStartPane::LinkRect() const
{
    // With no valid web address the link has an empty rectangle, which contains no point, so
    // hover, click, tooltip and footer painting all skip it.
    if (!m_moreFormats.isValid())
        return {};
    return QRect(0, FooterRect().top() + 1, 230, 30);
}

QRect CStartPane::PrevRect() const
{
    return QRect(424, FooterRect().top() + 6, 36, 20);
}

QRect CStartPane::NextRect() const
{
    return QRect(498, FooterRect().top() + 6, 36, 20);
}

QRect CStartPane::CounterRect() const
{
    // Centred where a 30 x 10 counter stands at (465, 10), wide enough for "10 / 10".
    return QRect(460, FooterRect().top() + 6, 38, 20);
}

bool CStartPane::ShowsEditableCategory() const
{
    const PaneCategory* category = m_model.FindCategory(m_model.CurrentCategory());
    return category && category->editable;
}

QRect CStartPane::DeleteRect(int row) const
{
    // Rename and Delete exist only in an editable category and only for a shown row; otherwise the
    // empty rectangle makes every contains() false, including for row -1.
    if (!ShowsEditableCategory() || row < 0 || row >= static_cast<int>(m_model.ShownEntries().size()))
        return {};
    const QRect r = EntryRowRect(row);
    // Delete is right-aligned 10 pixels inside the row and Rename sits 4 pixels to its left: for a
    // row whose right edge is 600, Delete starts at 538 and Rename at 482.
    return QRect(r.right() - 10 - kLinkWidth, r.top() + 8, kLinkWidth, 20);
}

QRect CStartPane::RenameRect(int row) const
{
    const QRect del = DeleteRect(row);
    return del.isEmpty() ? QRect() : del.translated(-kLinkWidth - 4, 0);
}

int CStartPane::CategoryRowAt(const QPoint& point) const
{
    const int count = static_cast<int>(m_model.Categories().size());
    for (int row = 0; row < count; ++row) {
        if (CategoryRowRect(row).contains(point))
            return row;
    }
    return -1;
}

int CStartPane::EntryRowAt(const QPoint& point) const
{
    const int count = static_cast<int>(m_model.ShownEntries().size());
    for (int row = 0; row < count; ++row) {
        if (EntryRowRect(row).contains(point))
            return row;
    }
    return -1;
}

void CStartPane::Show(const QPoint& screenPosition)
{
    // On the first show the chosen entry's category is shown, or the first category when nothing
    // was chosen; on later shows a chosen entry brings its category back, otherwise the category
    // last shown stays.
    if (m_model.CurrentCategory() < 0 && !m_model.Categories().empty())
        m_model.ShowCategory(m_model.HasChosen() ? m_model.ChosenCategory() : m_model.Categories().front().number);
    else if (m_model.HasChosen())
        m_model.ShowCategory(m_model.ChosenCategory());
    // Each show starts in the category column with no highlight, so keys begin from the
    // categories.
    m_hoverEntry = -1;
    m_hoverCategory = -1;
    m_keyColumn = Column::Categories;
    QScreen* screen = QGuiApplication::screenAt(screenPosition);
    if (!screen)
        screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // The screen under the asked position is used, then the owner's screen, then the primary one;
    // without any screen a fixed 1920 x 1080 area stands in.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // The pane is kWidth wide and as tall as the model says, and PaneModel::PlaceInside is given
    // that size with the screen's available area to choose the final place.
    const PaneRect placed = PaneModel::PlaceInside(screenPosition.x(), screenPosition.y(), PaneModel::kWidth,
                                                   m_model.Height(), {area.x(), area.y(), area.width(), area.height()});
    setGeometry(placed.x, placed.y, placed.width, placed.height);
    show();
    raise();
    // Activation and focus send the keys to keyPressEvent straight after opening.
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void CStartPane::ShowCategoryRow(int row)
{
    const auto& categories = m_model.Categories();
    if (row < 0 || row >= static_cast<int>(categories.size()))
        return;
    // The entry highlight is cleared only when another category is shown, so resting on the
    // current category keeps it.
    if (categories[row].number != m_model.CurrentCategory()) {
        m_model.ShowCategory(categories[row].number);
        m_hoverEntry = -1;
    }
    update();
}

void CStartPane::Hover(const QPoint& point)
{
    const int category = CategoryRowAt(point);
    const int entry = EntryRowAt(point);
    // Repaints only when the hovered row changes, not on every mouse move.
    if (category != m_hoverCategory || entry != m_hoverEntry) {
        m_hoverCategory = category;
        m_hoverEntry = entry;
        update();
    }
    // Resting on a category shows its entries.
    if (category >= 0)
        ShowCategoryRow(category);
    // The pointing hand marks only what a click acts on: the link, Prev or Next when that page
    // exists, and Rename or Delete of the hovered row.
    const bool hand = LinkRect().contains(point) || (NextRect().contains(point) && m_model.HasNextPage()) ||
                      (PrevRect().contains(point) && m_model.HasPrevPage()) ||
                      (entry >= 0 && (RenameRect(entry).contains(point) || DeleteRect(entry).contains(point)));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CStartPane::mouseMoveEvent(QMouseEvent* event)
{
    Hover(event->position().toPoint());
}

void CStartPane::mousePressEvent(QMouseEvent* event)
{
    // A press outside the pane closes it (Qt's popup behaviour); inside, the release decides.
    if (!rect().contains(event->position().toPoint()))
        QWidget::mousePressEvent(event);
}

void CStartPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // Footer controls are tested first, then categories, then Rename and Delete before the entry
    // itself, so a click on a row's links does not also choose that row.
    if (LinkRect().contains(point)) {
        if (m_moreFormats.isValid())
            OpenWebAddress(m_moreFormats);
        return;
    }
    if (NextRect().contains(point)) {
        if (m_model.NextPage()) {
            m_hoverEntry = -1;
            update();
        }
        return;
    }
    if (PrevRect().contains(point)) {
        if (m_model.PrevPage()) {
            m_hoverEntry = -1;
            update();
        }
        return;
    }
    // A click on a category shows it but keeps the pane open; clicking an entry or anything else
    // closes it.
    if (rect().contains(point) && CategoryRowAt(point) >= 0) {
        ShowCategoryRow(CategoryRowAt(point));
        return;
    }
    const int entry = rect().contains(point) ? EntryRowAt(point) : -1;
    if (entry >= 0 && (RenameRect(entry).contains(point) || DeleteRect(entry).contains(point)))
        AskAbout(entry, RenameRect(entry).contains(point));
    else if (entry >= 0)
        ChooseEntry(entry);
    else
        close();
}

void CStartPane::AskAbout(int row, bool rename)
{
    const auto& shown = m_model.ShownEntries();
    // Checked again because F2 and Delete reach this without the rectangle test, and in a category
    // that is not editable they do nothing.
    if (!ShowsEditableCategory() || row < 0 || row >= static_cast<int>(shown.size()))
        return;
    const int command = shown[static_cast<size_t>(row)].command;
    // close() comes before the signal, so Closed, emitted from hideEvent, reaches listeners before
    // RenameAsked or DeleteAsked.
    close();
    if (rename)
        emit RenameAsked(command);
    else
        emit DeleteAsked(command);
}

void CStartPane::ChooseEntry(int row)
{
    const auto& shown = m_model.ShownEntries();
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    // The entry is taken by value, so the command emitted does not depend on what Choose or close
    // do to the shown list.
    const PaneEntry entry = shown[static_cast<size_t>(row)];
    m_model.Choose(entry);
    close();
    emit EntryChosen(entry.command);
}

void CStartPane::keyPressEvent(QKeyEvent* event)
{
    const auto& categories = m_model.Categories();
    const int shown = static_cast<int>(m_model.ShownEntries().size());
    // The position of the shown category in the list, found by number; -1 when none is shown, and
    // then Down or Up both lead to row 0.
    int categoryRow = -1;
    for (int i = 0; i < static_cast<int>(categories.size()); ++i) {
        if (categories[i].number == m_model.CurrentCategory())
            categoryRow = i;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
    // Alt closes the pane as it would close a menu.
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        close();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        if (m_keyColumn == Column::Categories) {
            ShowCategoryRow(std::clamp(categoryRow + step, 0, static_cast<int>(categories.size()) - 1));
        } else if (shown > 0) {
            m_hoverEntry = std::clamp(m_hoverEntry + step, 0, shown - 1);
            update();
        }
        return;
    }
    case Qt::Key_Right:
        if (shown > 0) {
            m_keyColumn = Column::Entries;
            // Moving right keeps an entry already highlighted and otherwise starts at the top row;
            // with no entries the key column stays where it is.
            m_hoverEntry = std::max(m_hoverEntry, 0);
            update();
        }
        return;
    case Qt::Key_Left:
        m_keyColumn = Column::Categories;
        m_hoverEntry = -1;
        update();
        return;
    case Qt::Key_PageDown:
        if (m_model.NextPage()) {
            // After a page change, the highlight in the entry column goes to the top row of the
            // new page, because the old index belongs to the old page.
            m_hoverEntry = m_keyColumn == Column::Entries ? 0 : -1;
            update();
        }
        return;
    case Qt::Key_PageUp:
        if (m_model.PrevPage()) {
            m_hoverEntry = m_keyColumn == Column::Entries ? 0 : -1;
            update();
        }
        return;
    case Qt::Key_F2:
    case Qt::Key_Delete:
        if (m_keyColumn == Column::Entries && m_hoverEntry >= 0)
            AskAbout(m_hoverEntry, event->key() == Qt::Key_F2);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the category column Return moves into the entries instead of choosing, so it takes
        // two presses from a category to choose its first entry.
        if (m_keyColumn == Column::Entries && m_hoverEntry >= 0)
            ChooseEntry(m_hoverEntry);
        else if (shown > 0) {
            m_keyColumn = Column::Entries;
            m_hoverEntry = 0;
            update();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool CStartPane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        if (LinkRect().contains(help->pos()))
            tip = QStringLiteral("Get More File Format Online");
        else if (PrevRect().contains(help->pos()))
            tip = QStringLiteral("Prev");
        else if (NextRect().contains(help->pos()))
            tip = QStringLiteral("Next");
        else if (const int row = EntryRowAt(help->pos()); RenameRect(row).contains(help->pos()))
            tip = QStringLiteral("Rename this profile (F2)");
        else if (DeleteRect(row).contains(help->pos()))
            tip = QStringLiteral("Delete this profile (Del)");
        // An empty tip hides the one already shown, and true is returned in both cases so QWidget
        // does not show the pane's own tool tip.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void CStartPane::hideEvent(QHideEvent* event)
{
    // Clearing hover here means the next Show starts without a highlight from the last visit.
    m_hoverCategory = -1;
    m_hoverEntry = -1;
    QWidget::hideEvent(event);
    emit Closed();
}

void CStartPane::PaintRow(QPainter& painter, const QRect& row, bool chosen, bool hovered) const
{
    // The chosen look wins over hover: an accent-filled rounded row plus a 3-pixel accent bar at
    // its left, inset 6 pixels top and bottom.
    if (chosen) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row).adjusted(3, 1.5, -3, -1.5), 6, 6);
        painter.fillPath(path, SkinColor(kAccentSoft));
        painter.fillRect(QRectF(row.left() + 3, row.top() + 6, 3, row.height() - 12), SkinColor(kAccent));
    } else if (hovered) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row).adjusted(3, 1.5, -3, -1.5), 6, 6);
        painter.fillPath(path, SkinColor(0xF0F3F7));
    }
}

void CStartPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), SkinColor(kPanel));
    // The category column gets its own background down to the footer, and a one-pixel line at its
    // right edge divides it from the entries.
    painter.fillRect(QRect(0, 0, PaneModel::kCategoryColumnWidth, FooterRect().top()), SkinColor(0xF7F9FB));
    painter.fillRect(QRect(PaneModel::kCategoryColumnWidth, 0, 1, FooterRect().top()), SkinColor(kLine));

    const QFont body = SkinFont(skin::kFontPixelSize);
    const QFont strong = SkinFont(skin::kFontPixelSize, QFont::DemiBold);
    const QFont small = SkinFont(12);

    // Categories.
    const auto& categories = m_model.Categories();
    for (int row = 0; row < static_cast<int>(categories.size()); ++row) {
        const PaneCategory& category = categories[row];
        const QRect r = CategoryRowRect(row);
        const bool current = category.number == m_model.CurrentCategory();
        PaintRow(painter, r, current, row == m_hoverCategory);
        const auto picture = m_pictures.constFind(FromUtf8(category.titlePicture));
        const int pictureLeft = r.left() + 10;
        int textLeft = pictureLeft;
        if (picture != m_pictures.constEnd() && !picture->IsNull()) {
            // Pictures are centred vertically in the row and push the text right by their width
            // plus kPictureGap; without a picture the text starts where the picture would.
            picture->DrawKeyed(painter, QPointF(pictureLeft, r.top() + (r.height() - picture->Height()) / 2.0));
            textLeft = pictureLeft + picture->Width() + kPictureGap;
        }
        painter.setFont(current ? strong : body);
        painter.setPen(SkinColor(current ? kInk : skin::color::kInkSoft));
        // 18 pixels at the row's right are left for the chevron, and longer names end in an
        // ellipsis.
        const QRect textRect(textLeft, r.top(), r.right() - 18 - textLeft, r.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(FromUtf8(category.name), Qt::ElideRight, textRect.width()));
        Chevron(painter, QPointF(r.right() - 10, r.center().y() + 0.5), true,
                SkinColor(current ? kAccent : kInkFaint));
    }

    // Entries of the shown page.
    const auto& shown = m_model.ShownEntries();
    if (shown.empty()) {
        painter.setFont(body);
        painter.setPen(SkinColor(kInkSoft));
        painter.drawText(QRect(kEntryLeft, 0, width() - kEntryLeft, FooterRect().top()), Qt::AlignCenter,
                         QStringLiteral("Empty"));
    }
    for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
        const PaneEntry& entry = shown[static_cast<size_t>(row)];
        const QRect r = EntryRowRect(row);
        // Both command and category must match, so the chosen look appears only in the category
        // the entry was chosen from.
        const bool chosen = m_model.HasChosen() && m_model.Chosen().command == entry.command &&
                            m_model.Chosen().category == entry.category;
        PaintRow(painter, r, chosen, row == m_hoverEntry);
        const auto picture = m_pictures.constFind(FromUtf8(entry.picture));
        const int pictureLeft = r.left() + 10;
        int textLeft = pictureLeft;
        if (picture != m_pictures.constEnd() && !picture->IsNull()) {
            picture->DrawKeyed(painter, QPointF(pictureLeft, r.top() + (r.height() - picture->Height()) / 2.0));
            // Entry text stands 4 pixels further from its picture than category text.
            textLeft = pictureLeft + picture->Width() + kPictureGap + 4;
        }
        const auto [title, description] = Lines(entry.text);
        const int textWidth = r.right() - 10 - textLeft;
        // An editable entry's title line ends before its Rename and Delete.
        const QRect rename = RenameRect(row);
        // In an editable category the title ends 6 pixels before Rename, so a long title is elided
        // instead of running under the links.
        const int titleWidth = rename.isEmpty() ? textWidth : rename.left() - 6 - textLeft;
        painter.setFont(strong);
        painter.setPen(SkinColor(kInk));
        painter.drawText(QRect(textLeft, r.top() + 8, titleWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, titleWidth));
        if (!rename.isEmpty()) {
            // The links use their accent and danger colours only on the hovered or chosen row;
            // elsewhere they stay faint.
            const bool near = row == m_hoverEntry || chosen;
            painter.setFont(SkinFont(12, QFont::Medium));
            painter.setPen(SkinColor(near ? kAccent : kInkFaint));
            painter.drawText(rename, Qt::AlignCenter, QStringLiteral("Rename"));
            painter.setPen(SkinColor(near ? skin::color::kDanger : kInkFaint));
            painter.drawText(DeleteRect(row), Qt::AlignCenter, QStringLiteral("Delete"));
        }
        painter.setFont(small);
        painter.setPen(SkinColor(kInkSoft));
        // The description is the second line, from 28 to 46 pixels below the row's top, under the
        // title band from 8 to 28, and it uses the full text width because the links stand only
        // beside the title.
        painter.drawText(QRect(textLeft, r.top() + 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(description, Qt::ElideRight, textWidth));
    }

    PaintFooter(painter);
    painter.setPen(QPen(SkinColor(0xB8C2CC), 1));
    painter.setBrush(Qt::NoBrush);
    // The border is drawn last, over everything; the half-pixel inset puts the one-pixel pen on
    // whole pixels along each edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void CStartPane::PaintFooter(QPainter& painter)
{
    const QRect footer = FooterRect();
    if (!m_bottom.IsNull()) {
        // The bottom picture is tiled across the whole footer at the painter's pixel ratio;
        // without it a flat colour is used.
        const QPixmap& tile = m_bottom.For(SkinPicture::Ratio(painter));
        painter.drawTiledPixmap(footer, tile);
    } else {
        painter.fillRect(footer, SkinColor(skin::color::kPanelAlt));
    }
    m_bottomLeft.Draw(painter, QPointF(footer.left(), footer.top()));
    if (!m_bottomRight.IsNull())
        m_bottomRight.Draw(painter, QPointF(footer.right() + 1 - m_bottomRight.Width(), footer.top()));

    if (!LinkRect().isEmpty()) {
        QFont link = SkinFont(12, QFont::Medium);
        // The link is underlined only while the cursor is inside the pane and over the link, read
        // from the cursor position when painting.
        link.setUnderline(LinkRect().contains(mapFromGlobal(QCursor::pos())) && underMouse());
        painter.setFont(link);
        painter.setPen(SkinColor(kAccent));
        painter.drawText(LinkRect(), Qt::AlignCenter, QStringLiteral("Get More Format Online"));
    }

    painter.setFont(SkinFont(12));
    painter.setPen(SkinColor(kInkSoft));
    painter.drawText(CounterRect(), Qt::AlignCenter, QString::fromStdString(m_model.PageCounter()));

    for (const bool next : {false, true}) {
        const QRect r = next ? NextRect() : PrevRect();
        const bool enabled = next ? m_model.HasNextPage() : m_model.HasPrevPage();
        // Each button's picture is stretched into its 36 x 20 rectangle, and the chevron on top is
        // faint when there is no page in that direction.
        if (!m_bottomButton.IsNull())
            m_bottomButton.Draw(painter, QRectF(r), QRect(QPoint(0, 0), m_bottomButton.Size()));
        Chevron(painter, QPointF(r.center().x() + 0.5, r.center().y() + 0.5), next,
                SkinColor(enabled ? kInk : kInkFaint));
    }
}
