/*
 * Implements a picture-drawn slider over a SliderModel. The widget turns mouse presses, drags and
 * keys into model calls, repaints, and emits PositionChanging with the control id and new
 * position, then Released when the interaction ends. Keys and assistive technology both go through
 * ChoosePosition, which reports like a complete click. An accessibility factory installed on first
 * construction exposes the slider with a value interface.
 */
#include "ui/CMySliderCtrl.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/model/SkinLayout.h"

namespace {

// The slider as assistive technology sees it: role Slider, with a value.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The interface wraps the widget it was created for and reports the Slider role.
    explicit SliderAccessible(CMySliderCtrl* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Answers queries for the value interface with this object; other interface types go to
    // QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return Slider()->GetPos(); }
    // A value set by assistive technology is treated like a keyboard choice, including the
    // notifications.
    void setCurrentValue(const QVariant& value) override { Slider()->ChoosePosition(value.toInt()); }
    // The model's range may run backwards, so the larger end is reported as the maximum and the
    // smaller as the minimum.
    QVariant maximumValue() const override { return std::max(Slider()->Model().Minimum(), Slider()->Model().Maximum()); }
    QVariant minimumValue() const override { return std::min(Slider()->Model().Minimum(), Slider()->Model().Maximum()); }
    QVariant minimumStepSize() const override { return 1; }

private:
    CMySliderCtrl* Slider() const { return static_cast<CMySliderCtrl*>(widget()); }
};

QAccessibleInterface* SliderFactory(const QString& className, QObject* object)
{
    // Qt passes the class name of each object that needs an interface. Returning nullptr for any
    // other class lets other factories answer.
    if (className == QLatin1String("CMySliderCtrl") && object && object->isWidgetType())
        return new SliderAccessible(static_cast<CMySliderCtrl*>(object));
    return nullptr;
}

} // namespace

CMySliderCtrl::CMySliderCtrl(int controlId, QWidget* parent) : QWidget(parent), m_id(controlId)
{
    // The function-local static runs the installation once per process, on the first slider
    // constructed.
    static const bool installed = [] {
        QAccessible::installFactory(SliderFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::TabFocus);
}

void CMySliderCtrl::ChoosePosition(int value)
{
    // Ignored during a mouse drag so a key or assistive change cannot move the thumb out from
    // under the mouse.
    if (m_model.Dragging())
        return;
    // The target becomes a delta from the current position for the model's Step, which returns the
    // position actually reached.
    const int position = m_model.Step(value - m_model.Position());
    update();
    // Both signals fire together so listeners handle a key step like a press followed by a
    // release.
    emit PositionChanging(m_id, position);
    emit Released(m_id);
    // Tells assistive technology the new value.
    QAccessibleValueChangeEvent event(this, position);
    QAccessible::updateAccessibility(&event);
}

bool CMySliderCtrl::SetImage(const QString& track, const QString& fill, const QString& thumb)
{
    SkinPicture t, f, h;
    // All three pictures are loaded into temporaries first, so a failed load leaves the current
    // pictures untouched.
    if (!t.Load(track) || !f.Load(fill) || !h.Load(thumb))
        return false;
    m_track = t;
    m_fill = f;
    m_thumb = h;
    // The control becomes exactly the track's size while keeping its position.
    setFixedSize(m_track.Size());
    update();
    return true;
}

void CMySliderCtrl::SetRange(int minimum, int maximum)
{
    m_model.SetRange(minimum, maximum);
    update();
}

void CMySliderCtrl::SetMode(int mode)
{
    m_model.SetMode(mode);
    update();
}

void CMySliderCtrl::SetPos(int value)
{
    m_model.SetPos(value);
    update();
}

void CMySliderCtrl::SetValue(int value)
{
    m_model.SetValue(value);
    update();
}

void CMySliderCtrl::SetSelection(int start, int end)
{
    m_model.SetSelection(start, end);
    update();
}

QSize CMySliderCtrl::sizeHint() const
{
    return m_track.IsNull() ? QSize(160, 18) : m_track.Size();
}

void CMySliderCtrl::paintEvent(QPaintEvent*)
{
    if (m_track.IsNull())
        return;
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // The source rectangle is cut to the smaller of the control and the track, so a track smaller
    // than the control is stretched.
    m_track.Draw(painter, QRectF(0, 0, w, h), QRect(0, 0, std::min(w, m_track.Width()), std::min(h, m_track.Height())));
    const int x1 = m_model.FillStart(w);
    const int x2 = m_model.FillEnd(w);
    if (x2 > x1)
        m_fill.Draw(painter, QRectF(x1, 0, x2 - x1, h), QRect(x1, 0, x2 - x1, std::min(h, m_fill.Height())));
    const int thumbX = m_model.ThumbLeft(w, m_thumb.Width());
    m_thumb.Draw(painter, QPointF(thumbX, 0));
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 160), 2));
        painter.setBrush(Qt::NoBrush);
        // The focus ellipse surrounds the thumb, clipped to stay one pixel inside the control.
        painter.drawEllipse(QRectF(thumbX - 1, -1, m_thumb.Width() + 2, m_thumb.Height() + 2).intersected(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}

void CMySliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_track.IsNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on the track already moves the thumb, and the move is reported at once.
    const int position = m_model.Press(static_cast<int>(event->position().x()), width());
    update();
    emit PositionChanging(m_id, position);
}

void CMySliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only count after a left press has started a drag in the model.
    if (!m_model.Dragging())
        return;
    const int position = m_model.Move(static_cast<int>(event->position().x()), width());
    update();
    emit PositionChanging(m_id, position);
}

void CMySliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button's release ends a drag, so other buttons do not send Released.
    if (event->button() != Qt::LeftButton || !m_model.Dragging())
        return;
    m_model.Release();
    update();
    emit Released(m_id);
}

void CMySliderCtrl::keyPressEvent(QKeyEvent* event)
{
    // Example: a range of 0 to 250 gives steps of 2 for arrows and 25 for pages; a range of 0 to
    // 50 gives 1 and 5.
    const int range = std::abs(m_model.Maximum() - m_model.Minimum());
    const int line = std::max(1, range / 100);
    const int page = std::max(1, range / 10);
    int delta = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: delta = -line; break;
    case Qt::Key_Right:
    case Qt::Key_Up: delta = line; break;
    case Qt::Key_PageDown: delta = -page; break;
    case Qt::Key_PageUp: delta = page; break;
    // With the position inside the range, pos − range − |pos| is at or below the minimum and the
    // End target is at or above the maximum. Step then decides where the thumb stops.
    case Qt::Key_Home: delta = -range - std::abs(m_model.Position()); break;
    case Qt::Key_End: delta = range + std::abs(m_model.Position()); break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    ChoosePosition(m_model.Position() + delta);
}
