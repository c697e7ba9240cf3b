/*
 * Draws a button from a strip of four cells. SetImage or SetPicture stores the strip and sizes the
 * button to one cell. Hover events, together with the enabled, down and latched states, choose the
 * cell in FaceIndex. paintEvent copies that cell and adds a focus ring when focus came from the
 * keyboard.
 */
#include "ui/CMyButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/model/SkinLayout.h"

CMyButton::CMyButton(const QString& name, QWidget* parent) : QAbstractButton(parent)
{
    setText(name);
    setAccessibleName(name);
    // Reachable with Tab; a mouse click does not take the focus from an edit box.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

bool CMyButton::SetImage(const QString& path, int x, int y)
{
    // On a failed load the geometry is left as it was; the repaint still happens.
    if (!m_picture.Load(path)) {
        update();
        return false;
    }
    // A cell is a quarter of the strip's width: a 160 by 40 strip gives a 40 by 40 button placed
    // at (x, y).
    setGeometry(x, y, m_picture.Width() / 4, m_picture.Height());
    updateGeometry();
    update();
    return true;
}

void CMyButton::SetPicture(const SkinPicture& picture)
{
    m_picture = picture;
    if (!m_picture.IsNull())
        resize(m_picture.Width() / 4, m_picture.Height());
    update();
}

void CMyButton::SetLatched(bool latched)
{
    if (m_latched == latched)
        return;
    m_latched = latched;
    update();
}

int CMyButton::FaceIndex() const
{
    // Disabled wins over pressed or latched, which wins over hover.
    if (!isEnabled())
        return 3;
    if (isDown() || m_latched)
        return 2;
    return m_hoverFace;
}

QSize CMyButton::sizeHint() const
{
    // Without a picture the base hint is used, made at least 24 by 24.
    if (m_picture.IsNull())
        return QAbstractButton::sizeHint().expandedTo(QSize(24, 24));
    return QSize(m_picture.Width() / 4, m_picture.Height());
}

void CMyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.IsNull()) {
        const int cell = m_picture.Width() / 4;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_picture.Draw(painter, QRectF(0, 0, cell, m_picture.Height()),
                       QRect(FaceIndex() * cell, 0, cell, m_picture.Height()));
    }
    // A focus ring only when the focus came from the keyboard.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void CMyButton::enterEvent(QEnterEvent* event)
{
    m_hoverFace = 1;
    update();
    QAbstractButton::enterEvent(event);
}

void CMyButton::leaveEvent(QEvent* event)
{
    m_hoverFace = 0;
    update();
    QAbstractButton::leaveEvent(event);
}

void CMyButton::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified Return or Enter clicks; with a modifier the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CMyButton::changeEvent(QEvent* event)
{
    // Enabling or disabling switches FaceIndex to or from cell 3, so the button is repainted.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}
