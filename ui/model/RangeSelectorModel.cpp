/*
 * Holds two markers as fractions of a track from 0 to 1 and maps them to pixels and to integer
 * values. Press records which marker a click hits. Move and Nudge turn pixel positions back into
 * fractions through DragTo, which keeps the start marker left of the end marker. StartValue and
 * EndValue scale the fractions by the range's length.
 */
#include "ui/model/RangeSelectorModel.h"

#include <algorithm>
#include <cmath>

void RangeSelectorModel::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void RangeSelectorModel::SetMarkers(double start, double end)
{
    // A negative argument leaves that marker unchanged; values above 1 are capped at 1.
    if (start >= 0)
        m_start = std::min(start, 1.0);
    if (end >= 0)
        m_end = std::min(end, 1.0);
}

int RangeSelectorModel::MarkerLeft(double fraction, int width, int markerWidth)
{
    // Width 200, marker 10 and fraction 0.5 give 95.
    return static_cast<int>((width - markerWidth) * fraction);
}

RangeSelectorModel::Marker RangeSelectorModel::Press(int x, int width, int markerWidth)
{
    const int startLeft = StartLeft(width, markerWidth);
    const int endLeft = EndLeft(width, markerWidth);
    // The start marker is tested first, so where the two overlap a press picks the start.
    if (x >= startLeft && x < startLeft + markerWidth)
        m_dragged = Marker::Start;
    else if (x >= endLeft && x < endLeft + markerWidth)
        m_dragged = Marker::End;
    else
        m_dragged = Marker::None;
    return m_dragged;
}

void RangeSelectorModel::DragTo(Marker marker, int x, int width, int markerWidth)
{
    const int half = markerWidth / 2;
    const int span = width - 2 * half;
    // A track no wider than one marker leaves no room to drag.
    if (span <= 0)
        return;
    if (marker == Marker::Start) {
        const int high = EndLeft(width, markerWidth) - half;
        // Clamped between half a marker and the end marker's left edge minus half, so start cannot
        // pass end.
        x = std::max(half, std::min(x, high));
        m_start = std::clamp(static_cast<double>(x - half) / span, 0.0, 1.0);
    } else if (marker == Marker::End) {
        // The end stays at least one marker width, plus half, beyond the start marker's left edge.
        const int low = StartLeft(width, markerWidth) + markerWidth + half;
        x = std::min(width - half, std::max(x, low));
        m_end = std::clamp(static_cast<double>(x - half) / span, 0.0, 1.0);
    }
}

bool RangeSelectorModel::Move(int x, int width, int markerWidth)
{
    if (m_dragged == Marker::None)
        return false;
    DragTo(m_dragged, x, width, markerWidth);
    return true;
}

void RangeSelectorModel::Nudge(Marker marker, int pixels, int width, int markerWidth)
{
    const int half = markerWidth / 2;
    const double fraction = marker == Marker::Start ? m_start : m_end;
    // Back to the pixel the marker sits at, then shifted: m_start 0.25 at width 210 and marker 10
    // gives 50 + 5 + pixels.
    const int x = static_cast<int>(std::lround(fraction * (width - 2 * half))) + half + pixels;
    DragTo(marker, x, width, markerWidth);
}

int RangeSelectorModel::StartValue() const
{
    // Only the range's length scales the fraction; m_minimum is not added, so 100..300 at 0.5
    // gives 100.
    return static_cast<int>((m_maximum - m_minimum) * m_start);
}

int RangeSelectorModel::EndValue() const
{
    return static_cast<int>((m_maximum - m_minimum) * m_end);
}
