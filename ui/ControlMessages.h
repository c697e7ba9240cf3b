// The numbers of the notifications the skinned controls send to the window they sit in. The
// controls send them as Qt signals; the numbers name what each signal stands for where a
// caller keeps tables of them.
#pragma once

namespace control_message {
inline constexpr int kSetSelection = 0x41d;    // slider: set the selection (start, end)
inline constexpr int kRangeChanged = 0x41e;    // range selector: markers moved (start, end values)
inline constexpr int kSliderMoved = 0x41f;     // slider: position while pressed or dragged (id, position)
inline constexpr int kSliderReleased = 0x420;  // slider: the button was released (id)
} // namespace control_message
