/*
 * Draws and follows a text link button. Its colour comes from the hover and visited flags, its
 * text is drawn in paintEvent, and Fit sizes the control to that text within the place it was
 * given. Every click, whether by mouse, Space or Return, reaches Follow, which marks the link
 * visited, opens the address and emits Opened.
 */
#include "ui/CHyperLink.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/WebAddress.h"

CHyperLink::CHyperLink(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &CHyperLink::Follow);
}

void CHyperLink::SetUrl(const QString& address)
{
    m_url = address;
    setToolTip(address);
    setAccessibleName(ShownText());
    setAccessibleDescription(address);
    Fit();
    update();
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover)
{
    m_link = link;
    m_visitedColour = visited;
    m_hoverColour = hover;
    update();
}

void CHyperLink::SetUnderline(bool underline)
{
    m_underline = underline;
    update();
}

void CHyperLink::SetAutoSize(bool fit)
{
    m_fit = fit;
    Fit();
}

void CHyperLink::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    Fit();
    update();
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    update();
}

QString CHyperLink::ShownText() const
{
    return text().isEmpty() ? m_url : text();
}

QColor CHyperLink::CurrentColour() const
{
    // Hover takes precedence over visited, so a visited link still turns to the hover colour under
    // the mouse.
    if (m_hover)
        return m_hoverColour;
    return m_visited ? m_visitedColour : m_link;
}

QSize CHyperLink::sizeHint() const
{
    QFont f = font();
    // The font is measured with the same underline setting paintEvent uses; the 2 extra pixels pad
    // the text on each axis.
    f.setUnderline(m_underline);
    const QFontMetrics metrics(f);
    return QSize(metrics.horizontalAdvance(ShownText()) + 2, metrics.height() + 2);
}

void CHyperLink::Fit()
{
    // m_fitting stops re-entry: the setGeometry below raises resizeEvent, which must not record
    // the fitted rectangle as the new place.
    if (!m_fit || m_fitting)
        return;
    // Before any resize has recorded a place, the first fit uses the current geometry.
    if (m_place.isNull())
        m_place = geometry();
    const QSize want = sizeHint();
    // The width comes from the text and the height from the place. For a place at x 10, 200 wide,
    // text 80 wide and right alignment, the right edge stays at 209 and the left edge moves to
    // 130.
    QRect fitted(m_place.topLeft(), QSize(want.width(), m_place.height()));
    if (m_alignment & Qt::AlignRight)
        fitted.moveRight(m_place.right());
    else if (m_alignment & Qt::AlignHCenter)
        fitted.moveLeft(m_place.left() + (m_place.width() - want.width()) / 2);
    // Vertical centring also shrinks the height to the text's height and centres it within the
    // place.
    if (m_alignment & Qt::AlignVCenter) {
        fitted.setHeight(want.height());
        fitted.moveTop(m_place.top() + (m_place.height() - want.height()) / 2);
    }
    m_fitting = true;
    setGeometry(fitted);
    m_fitting = false;
}

void CHyperLink::resizeEvent(QResizeEvent* event)
{
    // A resize made from outside Fit becomes the new place, so later fits align within it.
    if (!m_fitting)
        m_place = geometry();
    QAbstractButton::resizeEvent(event);
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(m_underline);
    painter.setFont(f);
    painter.setPen(CurrentColour());
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, ShownText());
    // The dotted frame appears only when focus arrived by keyboard, not after a mouse click.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(CurrentColour(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click the link; Space is left to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CHyperLink::Follow()
{
    // The link is marked visited even when opening then fails; the result only travels in Opened.
    m_visited = true;
    update();
    const bool ok = OpenWebAddress(QUrl(m_url));
    emit Opened(m_url, ok);
}
