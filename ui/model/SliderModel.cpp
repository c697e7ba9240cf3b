/*
 * Carries out the slider model: setters do nothing while a drag is under way, mouse x is clamped
 * to the control and mapped linearly onto the range, and in follow-thumb mode every position
 * change also moves the selection end. Move changes nothing until Press has started a drag, and
 * Release ends it.
 */
#include "ui/model/SliderModel.h"

#include <algorithm>

void SliderModel::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void SliderModel::SetPos(int value)
{
    if (!m_dragging)
        m_position = value;
}

void SliderModel::SetValue(int value)
{
    if (m_dragging)
        return;
    m_selectionEnd = value;
    if (m_mode == kFollowThumb)
        m_position = value;
}

void SliderModel::SetSelection(int start, int end)
{
    if (m_dragging)
        return;
    if (start >= 0)
        m_selectionStart = start;
    if (end >= 0)
        m_selectionEnd = end;
}

// Linear map from pixel to value, truncated; for range 0…100 and width 200, x = 50 gives 25. A
// zero or negative width gives the minimum.
int SliderModel::PositionAt(int x, int width) const
{
    if (width <= 0)
        return m_minimum;
    return m_minimum + static_cast<int>(static_cast<double>(m_maximum - m_minimum) * x / width);
}

int SliderModel::Press(int x, int width)
{
    m_dragging = true;
    m_position = PositionAt(std::clamp(x, 0, std::max(width, 0)), width);
    if (m_mode == kFollowThumb)
        m_selectionEnd = m_position;
    return m_position;
}

int SliderModel::Move(int x, int width)
{
    if (!m_dragging)
        return m_position;
    m_position = PositionAt(std::clamp(x, 0, std::max(width, 0)), width);
    if (m_mode == kFollowThumb)
        m_selectionEnd = m_position;
    return m_position;
}

int SliderModel::Step(int delta)
{
    // Ordering the bounds lets the clamp work even when the range is inverted.
    const int low = std::min(m_minimum, m_maximum);
    const int high = std::max(m_minimum, m_maximum);
    m_position = std::clamp(m_position + delta, low, high);
    if (m_mode == kFollowThumb)
        m_selectionEnd = m_position;
    return m_position;
}

int SliderModel::Column(int value, int width) const
{
    // An empty range would divide by zero, so it maps to column 0.
    if (m_maximum == m_minimum)
        return 0;
    return static_cast<int>(static_cast<double>(width) * (value - m_minimum) / (m_maximum - m_minimum));
}

int SliderModel::FillStart(int width) const
{
    return std::clamp(Column(m_selectionStart, width), 0, std::max(width, 0));
}

int SliderModel::FillEnd(int width) const
{
    return std::clamp(Column(m_selectionEnd, width), 0, std::max(width, 0));
}

int SliderModel::ThumbLeft(int width, int thumbWidth) const
{
    // The thumb's left edge runs over width minus thumbWidth so the thumb stays inside the track;
    // width 200 with an 18-pixel thumb puts the maximum at 182.
    return std::clamp(Column(m_position, width - thumbWidth), 0, std::max(width - thumbWidth, 0));
}
