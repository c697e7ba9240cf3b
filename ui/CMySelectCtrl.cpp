/*
 * Draws a range selector whose state lives in the RangeSelectorModel m_model. The widget passes
 * pixel x positions, its width and the marker width to the model, which turns them into marker
 * positions and values. Mouse press, move and release drive a drag through the model, and arrow
 * keys nudge one marker. After any change that the model reports, the widget repaints and emits
 * RangeChanged with the model's start and end values.
 */
#include "ui/CMySelectCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/model/SkinLayout.h"

CMySelectCtrl::CMySelectCtrl(QWidget* parent) : QWidget(parent)
{
    // The control takes focus from Tab only, not from clicks, so the keyboard nudging needs a Tab
    // into the control.
    setFocusPolicy(Qt::TabFocus);
}

bool CMySelectCtrl::SetImage(const QString& marker)
{
    if (!m_marker.Load(marker))
        return false;
    // A new picture resets the markers to both ends of the track.
    m_model.SetMarkers(0.0, 1.0);
    update();
    return true;
}

void CMySelectCtrl::SetRange(int minimum, int maximum)
{
    m_model.SetRange(minimum, maximum);
}

void CMySelectCtrl::SetMarkers(double start, double end)
{
    m_model.SetMarkers(start, end);
    update();
}

QRect CMySelectCtrl::StartMarkerRect() const
{
    // The model places a marker's left edge from the control width and the marker width, so both
    // markers fit inside the control at 0 and 1.
    return QRect(m_model.StartLeft(width(), MarkerWidth()), 0, MarkerWidth(), height());
}

QRect CMySelectCtrl::EndMarkerRect() const
{
    return QRect(m_model.EndLeft(width(), MarkerWidth()), 0, MarkerWidth(), height());
}

QSize CMySelectCtrl::sizeHint() const
{
    // The height falls back to 16 without a picture, matching the 12-pixel fallback marker width
    // used elsewhere.
    return QSize(200, m_marker.IsNull() ? 16 : m_marker.Height());
}

void CMySelectCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect start = StartMarkerRect();
    const QRect end = EndMarkerRect();
    // The chosen span between the markers.
    const int y = std::max(0, std::min(height(), m_marker.IsNull() ? height() : m_marker.Height()) / 2 - 3);
    // The span runs from the start marker's centre to the end marker's centre.
    painter.fillRect(QRect(start.center().x(), y, end.center().x() - start.center().x(), 2),
                     SkinColor(skin::color::kAccent, 90));
    m_marker.Draw(painter, QPointF(start.left(), 0));
    m_marker.Draw(painter, QPointF(end.left(), 0));
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 160), 1, Qt::DotLine));
        painter.drawRect(QRect(rect()).adjusted(0, 0, -1, -1));
    }
}

void CMySelectCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Press hands the pixel x to the model, which decides which marker, if any, the drag will
    // move.
    m_model.Press(static_cast<int>(event->position().x()), width(), MarkerWidth());
}

void CMySelectCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Only a move that the model accepts repaints the control and emits the new values.
    if (!m_model.Move(static_cast<int>(event->position().x()), width(), MarkerWidth()))
        return;
    update();
    emit RangeChanged(m_model.StartValue(), m_model.EndValue());
}

void CMySelectCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_model.Release();
}

void CMySelectCtrl::keyPressEvent(QKeyEvent* event)
{
    int pixels = 0;
    // The step is one percent of the width, at least one pixel. For example, a width of 250 gives
    // 2 and a width of 80 gives 1.
    if (event->key() == Qt::Key_Left)
        pixels = -std::max(1, width() / 100);
    else if (event->key() == Qt::Key_Right)
        pixels = std::max(1, width() / 100);
    // Other keys, and any key while a marker is being dragged, go to QWidget so the drag is not
    // disturbed.
    if (pixels == 0 || m_model.Dragged() != RangeSelectorModel::Marker::None) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift selects the end marker; otherwise the start marker moves.
    const auto marker = (event->modifiers() & Qt::ShiftModifier) ? RangeSelectorModel::Marker::End
                                                                  : RangeSelectorModel::Marker::Start;
    m_model.Nudge(marker, pixels, width(), MarkerWidth());
    update();
    emit RangeChanged(m_model.StartValue(), m_model.EndValue());
}
