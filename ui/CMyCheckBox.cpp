/*
 * Draws a check box by hand. The box comes from one square cell of the picture loaded into
 * m_states. Without a picture it is a rounded rectangle with a stroked check mark. The text
 * follows at a fixed offset. SetImage only reloads m_states and repaints, paintEvent picks the
 * cell from the check state, and hitButton makes the whole widget rectangle clickable.
 */
#include "ui/CMyCheckBox.h"

#include <QPainter>

#include "ui/model/SkinLayout.h"

namespace {
// The box is kBoxWidth pixels square and vertically centred, and the text starts kTextOffset
// pixels from the left edge.
constexpr int kBoxWidth = 16;
constexpr int kTextOffset = 20;
} // namespace

CMyCheckBox::CMyCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    // Hover events make the widget repaint on enter and leave, so the accent ring drawn while
    // underMouse() appears and disappears.
    setAttribute(Qt::WA_Hover);
}

bool CMyCheckBox::SetImage(const QString& path)
{
    const bool ok = m_states.Load(path);
    update();
    return ok;
}

QSize CMyCheckBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: a text advance of 50 and a font height of 14 give a width of 20 + 50 + 4 = 74 and a
    // height of max(18, 16) = 18.
    return QSize(kTextOffset + metrics.horizontalAdvance(text()) + 4, std::max(kBoxWidth + 2, metrics.height() + 2));
}

bool CMyCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CMyCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The reduced opacity stays on the painter, so it also dims the text and the focus rectangle.
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Cell 3 is checked, 2 partly checked and 1 unchecked; cell 0 is never drawn.
    const int cell = isChecked() ? 3 : (checkState() == Qt::PartiallyChecked ? 2 : 1);
    const QRectF box(0, (height() - kBoxWidth) / 2.0, kBoxWidth, kBoxWidth);
    if (!m_states.IsNull()) {
        const int side = m_states.Height();
        // Cells are squares as wide as the picture is high, laid side by side. With a 64×16
        // picture a checked box takes source QRect(48, 0, 16, 16).
        m_states.Draw(painter, box, QRect(cell * side, 0, side, side));
    } else {
        // An unchecked box gets the grey border, while partly checked and checked get the accent
        // border; only a checked box is filled and marked.
        painter.setPen(QPen(SkinColor(cell == 1 ? 0x8C99A8 : skin::color::kAccent), 1.2));
        painter.setBrush(cell == 3 ? SkinColor(skin::color::kAccent) : QColor(Qt::white));
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        if (cell == 3) {
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The mark's points are offsets inside the 16-pixel box, so changing kBoxWidth needs
            // new points.
            painter.drawPolyline(QPolygonF({box.topLeft() + QPointF(4, 8.3), box.topLeft() + QPointF(7, 11.3),
                                            box.topLeft() + QPointF(12.3, 5)}));
        }
    }
    if (underMouse() && isEnabled()) {
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 120), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect textRect(kTextOffset, 0, width() - kTextOffset, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The focus frame is drawn only when focus came from the keyboard, and only around the space
    // the text actually uses.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        const QRect used = painter.fontMetrics().boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 180), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(used.adjusted(-2, -1, 2, 0));
    }
}
