// The state and arithmetic of the two-marker range selector (CMySelectCtrl): the start and end
// markers as fractions of the range, their rectangles in control pixels, and dragging, in
// which the markers never pass each other: they stop one marker width apart.
// Threads: belongs to the thread of the widget that owns it (the user-interface thread).
#pragma once

class RangeSelectorModel {
public:
    enum class Marker { None, Start, End };

    void SetRange(int minimum, int maximum);
    // Fractions 0 ... 1; a negative value leaves that marker where it is.
    void SetMarkers(double start, double end);

    // The left edge of a marker drawn at fraction f: (width - markerWidth) x f, truncated.
    static int MarkerLeft(double fraction, int width, int markerWidth);
    int StartLeft(int width, int markerWidth) const { return MarkerLeft(m_start, width, markerWidth); }
    int EndLeft(int width, int markerWidth) const { return MarkerLeft(m_end, width, markerWidth); }

    // A press inside the start marker (tested first) or the end marker starts dragging it.
    Marker Press(int x, int width, int markerWidth);
    // While dragging, moves the dragged marker to x (clamped so that the markers keep apart).
    // Returns true when a marker is being dragged (the widget then redraws and reports).
    bool Move(int x, int width, int markerWidth);
    void Release() { m_dragged = Marker::None; }
    Marker Dragged() const { return m_dragged; }

    // Moves one marker from the keyboard by `pixels` as if it were dragged that far.
    void Nudge(Marker marker, int pixels, int width, int markerWidth);

    // The values reported after a move: (maximum - minimum) x fraction, truncated.
    int StartValue() const;
    int EndValue() const;
    double Start() const { return m_start; }
    double End() const { return m_end; }
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }

private:
    void DragTo(Marker marker, int x, int width, int markerWidth);

    int m_minimum = 0;
    int m_maximum = 1000;
    double m_start = 0.0;
    double m_end = 1.0;
    Marker m_dragged = Marker::None;
};
