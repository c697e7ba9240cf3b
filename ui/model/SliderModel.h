// The state and arithmetic of the picture slider (CMySliderCtrl): range, position, selection,
// mode, and the mapping between control pixels and values. The widget only draws it and
// forwards the mouse.
// Threads: belongs to the thread of the widget that owns it (the user-interface thread).
#pragma once

class SliderModel {
public:
    // Mode 1: the selection end follows the thumb, so the fill runs from the selection start to
    // the thumb. Mode 2: the selection is independent of the thumb.
    static constexpr int kFollowThumb = 1;
    static constexpr int kIndependent = 2;

    void SetRange(int minimum, int maximum);
    void SetMode(int mode) { m_mode = mode; }

    // The three setters are ignored while the user drags the thumb, so the thumb never jumps
    // back under the mouse. A negative selection argument leaves that end unchanged.
    void SetPos(int value);
    void SetValue(int value);   // selection end; in mode 1 also the position
    void SetSelection(int start, int end);

    // Mouse, in control pixels. Press and Move return the new position; Move clamps x to the
    // control (0 ... width).
    int Press(int x, int width);
    int Move(int x, int width);
    void Release() { m_dragging = false; }
    bool Dragging() const { return m_dragging; }

    // A position set from the keyboard: clamped to the range; in mode 1 the selection end
    // follows. Not ignored while dragging (there is no drag from the keyboard).
    int Step(int delta);

    // Drawing: the fill covers the columns [FillStart, FillEnd) of the track; the thumb's left
    // edge is at ThumbLeft. All three are truncated like the integer pixels they are.
    int FillStart(int width) const;
    int FillEnd(int width) const;
    int ThumbLeft(int width, int thumbWidth) const;

    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    int Position() const { return m_position; }
    int SelectionStart() const { return m_selectionStart; }
    int SelectionEnd() const { return m_selectionEnd; }
    int Mode() const { return m_mode; }

private:
    int PositionAt(int x, int width) const;
    int Column(int value, int width) const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_mode = kFollowThumb;
    bool m_dragging = false;
};
