/*
 * Scans MPEG video payloads byte by byte for start codes, gathers the bytes of sequence, GOP,
 * picture and user-data units, and acts on each unit once the next start code ends it. Sequence
 * headers set the picture duration, picture headers fix the GOP's base time and the current
 * picture's time, and user data yields caption pairs gathered per GOP. A GOP header or Finish
 * sorts those pairs by time and appends them to the caller's vector. The scanning state carries
 * across calls to Add, so a start code split between payloads is still found.
 */
#include "filters/CaptionUserData.h"

#include <algorithm>

namespace {

constexpr size_t kMaxUnit = 1024;

// Picture durations by frame_rate_code, 100 ns (ISO/IEC 13818-2 table 6-4).
constexpr int64_t kFrameDurations[16] = {0, 417083, 416667, 400000, 333667, 333333, 200000, 166833, 166667,
                                         0, 0, 0, 0, 0, 0, 0};

}  // namespace

void CaptionExtractor::Add(const uint8_t* data, size_t size, bool timed, int64_t time, std::vector<CaptionPair>* out)
{
    m_out = out;
    // Only a timed payload sets a pending stamp, which the next picture start code takes.
    if (timed) {
        m_pendingTimed = true;
        m_pendingTime = time;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        // The byte after 00 00 01 is the start code: the previous unit ends here, and the shift
        // register is reset so that the code byte cannot begin a new prefix.
        if (m_expectCode) {
            m_expectCode = false;
            EndUnit();
            StartUnit(c);
            m_shift = 0xFFFFFF;
            continue;
        }
        // The prefix bytes are kept too, so a gathered unit ends with 00 00 01; the readers look
        // only at its leading bytes.
        if (m_collecting && m_unit.size() < kMaxUnit)
            m_unit.push_back(c);
        m_shift = ((m_shift << 8) | c) & 0xFFFFFF;
        if (m_shift == 0x000001)
            m_expectCode = true;
    }
    m_out = nullptr;
}

void CaptionExtractor::Finish(std::vector<CaptionPair>* out)
{
    m_out = out;
    EndUnit();
    m_collecting = false;
    FlushGop(out);
    m_out = nullptr;
}

void CaptionExtractor::StartUnit(uint8_t code)
{
    m_code = code;
    m_unit.clear();
    // Picture, user data, sequence and GOP units are gathered; anything else is skipped until the
    // next start code.
    m_collecting = code == 0x00 || code == 0xB2 || code == 0xB3 || code == 0xB8;
    if (code == 0x00) {
        // The picture takes the pending stamp and clears it, so later pictures in the same payload
        // carry none.
        m_pictureTimed = m_pendingTimed;
        m_pictureStamp = m_pendingTime;
        m_pendingTimed = false;
    }
}

void CaptionExtractor::EndUnit()
{
    if (!m_collecting)
        return;
    m_collecting = false;
    switch (m_code) {
    case 0xB3:  // sequence header: the frame rate
        // A frame_rate_code whose table entry is 0 leaves the previous duration in place.
        if (m_unit.size() >= 4 && kFrameDurations[m_unit[3] & 0x0F])
            m_frame = kFrameDurations[m_unit[3] & 0x0F];
        break;
    case 0xB8:  // GOP header: the previous GOP is complete
        if (m_out)
            FlushGop(m_out);
        m_gopBaseKnown = false;
        break;
    case 0x00:
        Picture();
        break;
    case 0xB2:
        UserData();
        break;
    default:
        break;
    }
}

void CaptionExtractor::Picture()
{
    if (m_unit.size() < 2)
        return;
    // The temporal reference is the header's first 10 bits: bytes 0x01 0x40 give 1 << 2 | 1 = 5.
    const int temporalReference = (m_unit[0] << 2) | (m_unit[1] >> 6);
    if (m_pictureTimed) {
        // A stamped picture fixes the GOP start backwards: stamp 10000000, reference 2 and frame
        // 333667 give a base of 9332666.
        m_gopBase = m_pictureStamp - temporalReference * m_frame;
        m_gopBaseKnown = true;
    } else if (!m_gopBaseKnown) {
        m_gopBase = m_nextShown;  // a GOP whose first pictures carry no time stamp follows on
        // Before any picture has been seen, the guessed base is not marked as known.
        m_gopBaseKnown = m_anyPicture;
    }
    m_pictureTime = m_gopBase + temporalReference * m_frame;
    m_anyPicture = true;
    m_nextShown = std::max(m_nextShown, m_pictureTime + m_frame);
    if (!m_dvdWords.empty() && m_gopBaseKnown) {
        // DVD words: one for each field of each picture, in display order from the GOP's start.
        for (size_t j = 0; j + 3 <= m_dvdWords.size(); j += 3) {
            // Two words per picture: with an odd field first, word 5 is field 2 of the third
            // picture, shown at the base plus 2 frames.
            const size_t word = j / 3;
            const bool oddField = (word % 2 == 0) == m_dvdOddFirst;
            m_gop.push_back(CaptionPair{m_gopBase + int64_t(word / 2) * m_frame, uint8_t(oddField ? 1 : 2),
                                        m_dvdWords[j + 1], m_dvdWords[j + 2]});
        }
        m_dvdWords.clear();
    }
}

void CaptionExtractor::UserData()
{
    const std::vector<uint8_t>& u = m_unit;
    if (u.size() >= 5 && u[0] == 'C' && u[1] == 'C' && u[2] == 0x01 && u[3] == 0xF8) {
        // DVD: flags (odd field first, block count, one extra word), then 3-byte words whose
        // first byte is 0xFF or 0xFE (filler and field bit).
        m_sawCaptions = true;
        m_dvdOddFirst = (u[4] & 0x80) != 0;
        // Block count times two plus the extra-word bit: flags 0x8B give 5 * 2 + 1 = 11 words.
        const size_t words = size_t((u[4] >> 1) & 0x1F) * 2 + (u[4] & 1);
        m_dvdWords.clear();
        for (size_t w = 0; w < words && 5 + w * 3 + 3 <= u.size(); ++w)
            m_dvdWords.insert(m_dvdWords.end(), u.begin() + ptrdiff_t(5 + w * 3), u.begin() + ptrdiff_t(8 + w * 3));
        return;
    }
    if (u.size() >= 7 && u[0] == 'G' && u[1] == 'A' && u[2] == '9' && u[3] == '4' && u[4] == 0x03) {
        // ATSC A/53: process_cc_data_flag, cc_count, one reserved byte, then cc_count triplets
        // (marker bits, cc_valid, cc_type; two bytes).
        if (!(u[5] & 0x40) || !m_anyPicture)
            return;
        m_sawCaptions = true;
        const size_t count = u[5] & 0x1F;
        for (size_t k = 0; k < count && 7 + k * 3 + 3 <= u.size(); ++k) {
            const uint8_t head = u[7 + k * 3];
            const bool valid = (head & 0x04) != 0;
            const int type = head & 0x03;
            // Only valid pairs of cc_type 0 or 1 are kept, stamped with the current picture's
            // time.
            if (valid && type < 2)
                m_gop.push_back(
                    CaptionPair{m_pictureTime, uint8_t(type + 1), u[7 + k * 3 + 1], u[7 + k * 3 + 2]});
        }
    }
}

void CaptionExtractor::FlushGop(std::vector<CaptionPair>* out)
{
    // A stable sort keeps arrival order among pairs with the same time, so the two fields of a
    // picture stay in sequence for the decoder.
    std::stable_sort(m_gop.begin(), m_gop.end(),
                     [](const CaptionPair& a, const CaptionPair& b) { return a.time < b.time; });
    out->insert(out->end(), m_gop.begin(), m_gop.end());
    m_gop.clear();
}
