#include "filters/Eia608Decoder.h"

#include <algorithm>
#include <utility>

namespace {

// The basic character set (0x20 - 0x7F) where it differs from ASCII.
char32_t BasicCharacter(uint8_t c)
{
    switch (c) {
    case 0x2A: return U'á';
    case 0x5C: return U'é';
    case 0x5E: return U'í';
    case 0x5F: return U'ó';
    case 0x60: return U'ú';
    case 0x7B: return U'ç';
    case 0x7C: return U'÷';
    case 0x7D: return U'Ñ';
    case 0x7E: return U'ñ';
    case 0x7F: return U'█';
    default: return char32_t(c);
    }
}

// Special characters: 0x11 (channel 1) or 0x19, then 0x30 - 0x3F.
constexpr char32_t kSpecial[16] = {U'®', U'°', U'½', U'¿', U'™', U'¢', U'£', U'♪',
                                   U'à', U' ', U'è', U'â', U'ê', U'î', U'ô', U'û'};
// Extended characters: 0x12 / 0x13 (or 0x1A / 0x1B), then 0x20 - 0x3F; each replaces the
// character written before it.
constexpr char32_t kExtended12[32] = {U'Á', U'É', U'Ó', U'Ú', U'Ü', U'ü', U'‘', U'¡', U'*', U'\'', U'—', U'©',
                                      U'℠', U'•', U'“', U'”', U'À', U'Â', U'Ç', U'È', U'Ê', U'Ë', U'ë', U'Î',
                                      U'Ï', U'ï', U'Ô', U'Ù', U'ù', U'Û', U'«', U'»'};
constexpr char32_t kExtended13[32] = {U'Ã', U'ã', U'Í', U'Ì', U'ì', U'Ò', U'ò', U'Õ', U'õ', U'{', U'}',
                                      U'\\', U'^', U'_', U'|', U'~', U'Ä', U'ä', U'Ö', U'ö', U'ß', U'¥',
                                      U'¤', U'¦', U'Å', U'å', U'Ø', U'ø', U'┌', U'┐', U'└', U'┘'};

// Rows of the preamble address codes by first byte (channel bit cleared) and bit 5 of the
// second: 0x10 -> 11, 0x11 -> 1/2, 0x12 -> 3/4, 0x13 -> 12/13, 0x14 -> 14/15, 0x15 -> 5/6,
// 0x16 -> 7/8, 0x17 -> 9/10 (rows from 1).
int PacRow(uint8_t a, uint8_t b)
{
    static constexpr int kRowPairs[8][2] = {{11, 11}, {1, 2}, {3, 4}, {12, 13}, {14, 15}, {5, 6}, {7, 8}, {9, 10}};
    return kRowPairs[a & 0x07][(b & 0x20) ? 1 : 0];
}

void AppendUtf8(std::string* out, char32_t c)
{
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xC0 | (c >> 6));
        *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += char(0xE0 | (c >> 12));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    } else {
        *out += char(0xF0 | (c >> 18));
        *out += char(0x80 | ((c >> 12) & 0x3F));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

Eia608Decoder::Eia608Decoder()
    : m_shown(kRows, std::u32string(kColumns, U'\0')), m_hidden(kRows, std::u32string(kColumns, U'\0'))
{
}

std::string Eia608Decoder::Text(const Screen& screen)
{
    std::string out;
    for (const std::u32string& row : screen) {
        std::u32string line;
        for (char32_t c : row)
            line += c ? c : U' ';
        const size_t first = line.find_first_not_of(U' ');
        if (first == std::u32string::npos)
            continue;
        const size_t last = line.find_last_not_of(U' ');
        if (!out.empty())
            out += '\n';
        for (size_t i = first; i <= last; ++i)
            AppendUtf8(&out, line[i]);
    }
    return out;
}

void Eia608Decoder::ShownChanged(int64_t time)
{
    const std::string now = Text(m_shown);
    if (now == m_showing)
        return;
    if (!m_showing.empty() && time > m_showingSince)
        m_cues.push_back(TextCue{m_showingSince, time, m_showing});
    m_showing = now;
    m_showingSince = time;
}

void Eia608Decoder::Grew(int64_t time)
{
    if (m_showing.empty())
        m_showingSince = time;
    m_showing = Text(m_shown);
}

void Eia608Decoder::Add(uint8_t first, uint8_t second, int64_t time)
{
    const uint8_t a = first & 0x7F, b = second & 0x7F;
    if (a == 0 && b == 0)
        return;  // padding
    if (a >= 0x10 && a <= 0x1F) {
        // A control code (or a special or extended character); its repetition is skipped.
        const uint16_t pair = uint16_t(a << 8 | b);
        if (pair == m_lastControl) {
            m_lastControl = 0;
            return;
        }
        m_lastControl = pair;
        m_channelOne = (a & 0x08) == 0;
        if (m_channelOne)
            Command(a & 0x17, b, time);
        return;
    }
    m_lastControl = 0;
    if (!m_channelOne || m_mode == Mode::None || m_mode == Mode::Text || a < 0x20)
        return;
    Put(BasicCharacter(a), time);
    if (b >= 0x20)
        Put(BasicCharacter(b), time);
}

void Eia608Decoder::Put(char32_t c, int64_t time)
{
    m_sawText = true;
    Screen& screen = Writing();
    if (m_column >= kColumns)
        m_column = kColumns - 1;
    screen[size_t(m_row)][size_t(m_column)] = c;
    ++m_column;
    if (m_mode != Mode::PopOn)
        Grew(time);
}

void Eia608Decoder::Command(uint8_t a, uint8_t b, int64_t time)
{
    // a is 0x10 - 0x17 here (the channel bit cleared).
    if ((a == 0x14 || a == 0x15) && b >= 0x20 && b <= 0x2F) {
        switch (b) {
        case 0x20:  // resume caption loading
            m_mode = Mode::PopOn;
            break;
        case 0x21:  // backspace
            if (m_mode != Mode::None && m_mode != Mode::Text && m_column > 0) {
                --m_column;
                Writing()[size_t(m_row)][size_t(m_column)] = U'\0';
                if (m_mode != Mode::PopOn)
                    Grew(time);
            }
            break;
        case 0x24:  // delete to end of row
            if (m_mode != Mode::None && m_mode != Mode::Text) {
                std::fill(Writing()[size_t(m_row)].begin() + m_column, Writing()[size_t(m_row)].end(), U'\0');
                if (m_mode != Mode::PopOn)
                    Grew(time);
            }
            break;
        case 0x25:  // roll-up, 2, 3 or 4 rows
        case 0x26:
        case 0x27:
            if (m_mode != Mode::RollUp) {
                for (auto& row : m_shown)
                    std::fill(row.begin(), row.end(), U'\0');
                ShownChanged(time);
                m_row = kRows - 1;
                m_column = 0;
            }
            m_mode = Mode::RollUp;
            m_rollRows = b - 0x23;
            break;
        case 0x29:  // resume direct captioning
            m_mode = Mode::PaintOn;
            break;
        case 0x2A:  // text restart, resume text display: not captions
        case 0x2B:
            m_mode = Mode::Text;
            break;
        case 0x2C:  // erase displayed memory
            for (auto& row : m_shown)
                std::fill(row.begin(), row.end(), U'\0');
            ShownChanged(time);
            break;
        case 0x2D:  // carriage return: roll the rows up
            if (m_mode == Mode::RollUp) {
                // The window of rows above the base row moves up one; its top row goes.
                const int top = std::max(0, m_row - m_rollRows + 1);
                for (int r = 0; r < kRows; ++r) {
                    if (r >= top && r < m_row)
                        m_shown[size_t(r)] = m_shown[size_t(r + 1)];
                    else
                        std::fill(m_shown[size_t(r)].begin(), m_shown[size_t(r)].end(), U'\0');
                }
                m_column = 0;
                ShownChanged(time);
            }
            break;
        case 0x2E:  // erase non-displayed memory
            for (auto& row : m_hidden)
                std::fill(row.begin(), row.end(), U'\0');
            break;
        case 0x2F:  // end of caption: the loaded caption is shown
            std::swap(m_shown, m_hidden);
            m_mode = Mode::PopOn;
            ShownChanged(time);
            break;
        default:  // alarm, flash and reserved codes
            break;
        }
        return;
    }
    if (a == 0x17 && b >= 0x21 && b <= 0x23) {  // tab offsets
        m_column = std::min(kColumns - 1, m_column + (b - 0x20));
        return;
    }
    if (m_mode == Mode::None || m_mode == Mode::Text)
        return;
    if (a == 0x11 && b >= 0x30 && b <= 0x3F) {
        Put(kSpecial[b - 0x30], time);
        return;
    }
    if ((a == 0x12 || a == 0x13) && b >= 0x20 && b <= 0x3F) {
        if (m_column > 0)
            --m_column;  // replaces the character sent before it for older decoders
        Put(a == 0x12 ? kExtended12[b - 0x20] : kExtended13[b - 0x20], time);
        return;
    }
    if (a == 0x11 && b >= 0x20 && b <= 0x2F) {  // mid-row style change: shown as a space
        Put(U' ', time);
        return;
    }
    if (b >= 0x40 && b <= 0x7F) {  // preamble address code: row and indent
        const int row = PacRow(a, b) - 1;
        if (m_mode == Mode::RollUp && row != m_row) {
            // The rows on screen move to the new base row.
            Screen moved(kRows, std::u32string(kColumns, U'\0'));
            for (int k = 0; k < m_rollRows; ++k) {
                const int from = m_row - k, to = row - k;
                if (from >= 0 && to >= 0)
                    moved[size_t(to)] = m_shown[size_t(from)];
            }
            m_shown = moved;
        }
        m_row = row;
        m_column = (b & 0x10) ? ((b & 0x0E) >> 1) * 4 : 0;
    }
}

void Eia608Decoder::Finish(int64_t time)
{
    for (auto& row : m_shown)
        std::fill(row.begin(), row.end(), U'\0');
    ShownChanged(time);
}

std::vector<TextCue> Eia608Decoder::TakeCues()
{
    return std::exchange(m_cues, {});
}
