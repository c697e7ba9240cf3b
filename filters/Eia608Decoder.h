// Eia608Decoder: line-21 closed captions (CEA-608) of one caption channel into timed text.
// It takes the byte pairs of one field in the order they are shown (CC1 and CC2 travel in
// field 1, CC3 and CC4 in field 2; the first channel of the field is decoded) and keeps the
// screen as a caption decoder does: pop-on captions are loaded out of sight and shown by
// End Of Caption; roll-up and paint-on captions are shown as they are written. Each state of
// the screen that shows text becomes a cue from the pair that showed it to the pair that
// changed or cleared it. Control codes sent twice in a row count once.
//
// CEA-608-E: 4.1 (parity), 6.4 (preamble address codes), annex B (characters), 7 (commands).
//
// Threads: a plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/TextCue.h"

class Eia608Decoder {
public:
    Eia608Decoder();

    // One byte pair (with their parity bits) shown at `time` (100 ns).
    void Add(uint8_t first, uint8_t second, int64_t time);
    // The captions end at `time`: a caption still shown ends there.
    void Finish(int64_t time);
    // The cues completed since the last call, in order.
    std::vector<TextCue> TakeCues();
    // Whether any character of the channel was met.
    bool SawText() const { return m_sawText; }

private:
    static constexpr int kRows = 15;
    static constexpr int kColumns = 32;
    using Screen = std::vector<std::u32string>;  // kRows rows of kColumns cells, U+0000 empty

    enum class Mode { None, PopOn, RollUp, PaintOn, Text };

    void Command(uint8_t a, uint8_t b, int64_t time);
    void Put(char32_t c, int64_t time);
    // The screen the caption being written goes to.
    Screen& Writing() { return m_mode == Mode::PopOn ? m_hidden : m_shown; }
    // The shown screen changed at `time`: the text it showed until then becomes a cue.
    void ShownChanged(int64_t time);
    // Text was written on the shown screen (roll-up, paint-on): the cue showing grows.
    void Grew(int64_t time);
    static std::string Text(const Screen& screen);

    Mode m_mode = Mode::None;
    Screen m_shown, m_hidden;
    int m_row = kRows - 1;
    int m_column = 0;
    int m_rollRows = 2;
    bool m_channelOne = true;   // the data channel the last control code chose
    uint16_t m_lastControl = 0; // the last control pair, to skip its repetition
    std::string m_showing;      // the text on screen since m_showingSince ("" when none)
    int64_t m_showingSince = 0;
    bool m_sawText = false;
    std::vector<TextCue> m_cues;
};
