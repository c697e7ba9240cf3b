// Pack, system, PES, transport-stream and PVA headers.
#include <cstring>

#include "demux/BaseSplitterFileEx.h"

CBaseSplitterFileEx::CBaseSplitterFileEx(IAsyncReader* reader, HRESULT& hr, int64_t cacheSize,
                                         bool requireRandomAccess, bool allowStreaming)
    : CBaseSplitterFile(reader, hr, cacheSize, requireRandomAccess, allowStreaming)
{
}

// Reads a 33-bit 90 kHz stamp split into 3, 15 and 15 bits, each part followed by a marker bit
// that must be 1. A zero marker returns false, leaves `value` unchanged and keeps the bits read so
// far consumed. The result is turned into 100 ns by *10000/90 and moved by m_ptsOffset. For
// example, 90000 ticks (1 s) give 10000000 plus the offset.
bool CBaseSplitterFileEx::ReadTimeStamp(int64_t& value)
{
    int64_t v = int64_t(ReadBits(3)) << 30;
    if (!ReadBits(1))
        return false;
    v |= int64_t(ReadBits(15)) << 15;
    if (!ReadBits(1))
        return false;
    v |= int64_t(ReadBits(15));
    if (!ReadBits(1))
        return false;
    value = v * 10000 / 90 + m_ptsOffset;
    return true;
}

// Tells the two pack layouts apart by the byte peeked after the start code. Under mask 0xF1, the
// pattern 0010xxx1 is kind 1. Under mask 0xC4, the pattern 01xxx1xx is kind 2. Any other byte
// fails before anything is read.
bool CBaseSplitterFileEx::ReadPackHeader(PackHeader& h)
{
    const uint64_t b = PeekBits(8);
    int64_t base = 0;
    // Reads the 33-bit clock base and its three marker bits into `base`. It is false as soon as a
    // marker is zero.
    auto scrBase = [&]() {
        base = int64_t(ReadBits(3)) << 30;
        if (!ReadBits(1))
            return false;
        base |= int64_t(ReadBits(15)) << 15;
        if (!ReadBits(1))
            return false;
        base |= int64_t(ReadBits(15));
        return ReadBits(1) != 0;
    };
    if ((b & 0xF1) == 0x21) {
        h.kind = 1;
        ReadBits(4);
        if (!scrBase() || !ReadBits(1))
            return false;
        h.scr = base;
        h.bitrate = int64_t(ReadBits(22));
        if (!ReadBits(1))
            return false;
    } else if ((b & 0xC4) == 0x44) {
        h.kind = 2;
        ReadBits(2);
        if (!scrBase())
            return false;
        const int64_t ext = int64_t(ReadBits(9));
        // The 27 MHz clock is base*300+ext, and *10/27 turns it into 100 ns. For example, base
        // 90000 with ext 0 is 27000000 ticks, which becomes 10000000 (1 s).
        h.scr = (base * 300 + ext) * 10 / 27;
        if (!ReadBits(1))
            return false;
        h.bitrate = int64_t(ReadBits(22));
        if (!ReadBits(1) || !ReadBits(1))
            return false;
        // Five reserved bits come first, then the 3-bit stuffing length. Skipping that many bytes
        // leaves the reader just after the pack header.
        ReadBits(5);
        Skip(int64_t(ReadBits(3)));
    } else {
        return false;
    }
    // Both layouts carry the mux rate in 50-byte units, so *400 gives bits per second. For
    // example, 25200 becomes 10080000.
    h.bitrate *= 400;
    return true;
}

// Reads the fixed fields of a system header after its start code. The 16-bit length covers 6 fixed
// bytes plus 3 bytes per stream entry, so a length of 12 skips two entries. The only failure is a
// zero marker bit.
bool CBaseSplitterFileEx::ReadSystemHeader(SystemHeader& h)
{
    const int length = int(ReadBits(16));
    if (!ReadBits(1))
        return false;
    h.rateBound = uint32_t(ReadBits(22));
    if (!ReadBits(1))
        return false;
    h.audioBound = uint32_t(ReadBits(6));
    h.fixedRate = uint32_t(ReadBits(1));
    h.cspsFlag = uint32_t(ReadBits(1));
    h.audioLock = uint32_t(ReadBits(1));
    h.videoLock = uint32_t(ReadBits(1));
    if (!ReadBits(1))
        return false;
    h.videoBound = uint32_t(ReadBits(5));
    ReadBits(8);
    // The stream entries (id 8, '11', buffer scale 1, size bound 13) are not kept.
    const int entries = length > 6 ? (length - 6) / 3 : 0;
    Skip(int64_t(entries) * 3);
    return true;
}

// Parses a PES header that follows a start code ending in `code`, in either the MPEG-1 layout
// (kind 1) or the MPEG-2 layout (kind 2). On success a non-zero h.length counts only the payload
// bytes left after the header. Codes outside 0xBD..0xEF and 0xFD fail before any bit is read.
bool CBaseSplitterFileEx::ReadPesHeader(PesHeader& h, uint8_t code)
{
    // The reset makes every flag, stamp and field not present in this header read as zero.
    h = PesHeader{};
    if (!((code >= 0xBD && code <= 0xEF) || code == 0xFD))
        return false;
    h.length = uint16_t(ReadBits(16));
    // 0xBE and 0xBF carry no header fields. Only the length is returned, and the reader is left at
    // the payload.
    if (code == 0xBE || code == 0xBF)
        return true;

    int64_t used = 0;  // header bytes counted against a non-zero length
    // Up to 16 stuffing bytes of 0xFF may come first. Each one counts against the length.
    for (int i = 0; i < 16 && PeekBits(8) == 0xFF; ++i) {
        ReadBits(8);
        ++used;
    }

    // Only the leading bits '10' select the MPEG-2 layout; anything else is parsed as MPEG-1.
    h.kind = PeekBits(2) == 2 ? 2 : 1;
    if (h.kind == 1) {
        uint64_t bits = ReadBits(2);
        // The prefix '01' introduces the STD buffer fields. The scale bit picks 1024 or 128 bytes,
        // which multiplies the 13-bit size: scale 1 with size 46 gives 47104. These two bytes
        // count in `used`, and the next two bits are read again as a prefix.
        if (bits == 1) {
            const int scale = ReadBits(1) ? 1024 : 128;
            h.stdBufferSize = int64_t(scale) * int64_t(ReadBits(13));
            used += 2;
            bits = ReadBits(2);
        }
        // After '00', the next two bits are the PTS and DTS flags of a '0010' or '0011' prefix, so
        // a following stamp starts right at its 3 high bits. '0000' means no stamps and must be
        // followed by 1111.
        if (bits == 0) {
            h.hasPts = ReadBits(1) != 0;
            h.hasDts = ReadBits(1) != 0;
        }
    } else {
        // The MPEG-2 fixed part (flags and header data length) needs 3 bytes. With fewer
        // remaining, the read fails.
        if (Remaining() < 3)
            return false;
        ReadBits(2);
        h.scrambling = uint32_t(ReadBits(2));
        h.priority = uint32_t(ReadBits(1));
        h.alignment = uint32_t(ReadBits(1));
        h.copyright = uint32_t(ReadBits(1));
        h.original = uint32_t(ReadBits(1));
        h.hasPts = ReadBits(1) != 0;
        h.hasDts = ReadBits(1) != 0;
        h.escr = uint32_t(ReadBits(1));
        h.esRate = uint32_t(ReadBits(1));
        h.dsmTrickMode = uint32_t(ReadBits(1));
        h.moreCopyright = uint32_t(ReadBits(1));
        h.crc = uint32_t(ReadBits(1));
        h.extension = uint32_t(ReadBits(1));
        h.headerDataLength = uint32_t(ReadBits(8));
    }

    if (h.hasPts) {
        // In the MPEG-2 layout the PTS carries its own 4-bit prefix: 3 when a DTS follows and 2
        // otherwise. A mismatch fails. A DTS needs prefix 1 in both layouts.
        if (h.kind == 2 && ReadBits(4) != (h.hasDts ? 3u : 2u))
            return false;
        if (!ReadTimeStamp(h.pts))
            return false;
    }
    if (h.hasDts) {
        if (ReadBits(4) != 1)
            return false;
        if (!ReadTimeStamp(h.dts))
            return false;
    }

    if (h.kind == 1) {
        if (!h.hasPts && !h.hasDts && ReadBits(4) != 0xF)
            return false;
        // The flag byte (or 0x0F), then the remaining 4 bytes of a PTS and 5 of a DTS.
        used += 1 + (h.hasPts ? 4 : 0) + (h.hasDts ? 5 : 0);
    } else {
        // Each stamp takes 5 bytes of the header data area. Whatever lies behind the stamps is
        // skipped unread, and the 3 fixed bytes plus the whole area count in `used`. For example,
        // headerDataLength 8 with only a PTS skips 3 bytes and adds 11.
        const int64_t stamps = (h.hasPts ? 5 : 0) + (h.hasDts ? 5 : 0);
        if (int64_t(h.headerDataLength) < stamps)
            return false;
        used += 3 + h.headerDataLength;
        if (Remaining() < int64_t(h.headerDataLength) - stamps)
            return false;
        Skip(h.headerDataLength - stamps);
    }
    if (h.length) {
        // A length too short for its own header is corrupt.
        if (int64_t(h.length) < used)
            return false;
        // For example, length 2000 with 11 header bytes leaves 1989 payload bytes. A zero length
        // stays zero.
        h.length = uint16_t(h.length - used);
    }
    return true;
}

// Reads one transport packet header at the current byte. The first call learns the packet size by
// finding, within 192 bytes, a 0x47 byte repeated 188 bytes later (tried first) or 192 bytes
// later, and keeps it in m_tsPacketLength. With `resync`, the reader first moves to the next
// acceptable sync byte within one packet. h.next is where the following packet starts.
bool CBaseSplitterFileEx::ReadTsHeader(TsPacketHeader& h, bool resync)
{
    AlignToByte();
    const int64_t start = Position();
    // byteAt moves the reader. Every path either seeks back to `start` or seeks to the chosen sync
    // byte before parsing.
    auto byteAt = [&](int64_t pos) {
        Seek(pos);
        return uint8_t(ReadBits(8));
    };

    if (m_tsPacketLength == 0) {
        int found = 0;
        for (int64_t i = 0; i < 192 && !found; ++i) {
            if (byteAt(start + i) != 0x47)
                continue;
            if (byteAt(start + i + 188) == 0x47)
                found = 188;
            else if (byteAt(start + i + 192) == 0x47)
                found = 192;
        }
        Seek(start);
        if (!found)
            return false;
        m_tsPacketLength = found;
    }

    if (resync) {
        bool ok = false;
        for (int64_t i = 0; i < m_tsPacketLength; ++i) {
            const int64_t pos = start + i;
            if (byteAt(pos) != 0x47)
                continue;
            // At offset 0 the sync byte is taken as it is. A later candidate must see a second
            // 0x47 one packet further on.
            if (i == 0 || byteAt(pos + m_tsPacketLength) == 0x47) {
                Seek(pos);
                ok = true;
                break;
            }
        }
        if (!ok)
            return false;
    }

    if (PeekBits(8) != 0x47)
        return false;
    const int64_t packetStart = Position();
    h = TsPacketHeader{};
    h.next = packetStart + m_tsPacketLength;
    h.sync = uint32_t(ReadBits(8));
    h.transportError = uint32_t(ReadBits(1));
    h.payloadStart = uint32_t(ReadBits(1));
    h.transportPriority = uint32_t(ReadBits(1));
    h.pid = uint32_t(ReadBits(13));
    h.scrambling = uint32_t(ReadBits(2));
    h.adaptationField = uint32_t(ReadBits(1));
    h.payload = uint32_t(ReadBits(1));
    h.continuity = uint32_t(ReadBits(4));
    // The payload starts as the 184 bytes after the 4-byte header. An adaptation field removes its
    // length plus its own length byte, so adaptationLength 7 leaves 176.
    h.payloadBytes = 184;
    if (h.adaptationField) {
        h.adaptationLength = uint32_t(ReadBits(8));
        if (h.adaptationLength) {
            const int64_t fieldStart = Position();
            h.discontinuity = uint32_t(ReadBits(1));
            h.randomAccess = uint32_t(ReadBits(1));
            h.esPriority = uint32_t(ReadBits(1));
            h.pcrPresent = uint32_t(ReadBits(1));
            h.opcrPresent = uint32_t(ReadBits(1));
            h.splicingPoint = uint32_t(ReadBits(1));
            h.privateData = uint32_t(ReadBits(1));
            h.extension = uint32_t(ReadBits(1));
            // The PCR has a 33-bit 90 kHz base, 6 reserved bits and a 9-bit 27 MHz extension. It
            // is converted to 100 ns in the same way as an MPEG-2 SCR.
            if (h.pcrPresent) {
                const int64_t base = int64_t(ReadBits(33));
                ReadBits(6);
                const int64_t ext = int64_t(ReadBits(9));
                h.pcr = (base * 300 + ext) * 10 / 27;
            }
            // Fields that are not parsed are skipped by measuring from the start of the field. If
            // the flags and PCR already ran past the declared length, the read fails.
            const int64_t rest = fieldStart + h.adaptationLength - Position();
            if (rest < 0)
                return false;
            Skip(rest);
        }
        h.payloadBytes -= int32_t(h.adaptationLength) + 1;
        // An adaptation length above 183 leaves a negative payload and fails.
        if (h.payloadBytes < 0)
            return false;
    }
    return true;
}

// Skips the pointer field and the bytes it counts, then reads the long-form section header up to
// last_section_number. It is true only when the syntax indicator is 1 and the following bit is 0.
bool CBaseSplitterFileEx::ReadTsSection(TsSectionHeader& h)
{
    Skip(int64_t(ReadBits(8)));
    h.tableId = uint32_t(ReadBits(8));
    h.syntaxIndicator = uint32_t(ReadBits(1));
    h.zero = uint32_t(ReadBits(1));
    h.reserved = uint32_t(ReadBits(2));
    h.sectionLength = uint32_t(ReadBits(12));
    h.transportStreamId = uint32_t(ReadBits(16));
    h.reserved2 = uint32_t(ReadBits(2));
    h.version = uint32_t(ReadBits(5));
    h.currentNext = uint32_t(ReadBits(1));
    h.sectionNumber = uint32_t(ReadBits(8));
    h.lastSectionNumber = uint32_t(ReadBits(8));
    return h.syntaxIndicator == 1 && h.zero == 0;
}

// Reads the 8-byte PVA header. The first 64 bits, masked with kMask, must equal kPattern; with
// `resync` the reader steps a byte at a time, at most 65536 bytes, until they do. The length is
// capped at 6136. On return the length is reduced by the bytes consumed after it, so it counts the
// payload left.
bool CBaseSplitterFileEx::ReadPvaHeader(PvaHeader& h, bool resync)
{
    constexpr uint64_t kMask = 0xFFFFFC00FFE00000ull;
    constexpr uint64_t kPattern = 0x4156000055000000ull;
    if (resync) {
        // The source's length is asked again only when the bytes known to be there run out.
        int64_t left = Remaining();
        for (int i = 0; i < 65536 && (PeekBits(64) & kMask) != kPattern; ++i) {
            if (left < 8 && (left = Remaining()) < 8)
                return false;
            ReadBits(8);
            --left;
        }
    }
    if ((PeekBits(64) & kMask) != kPattern)
        return false;

    h = PvaHeader{};
    h.sync = uint32_t(ReadBits(16));
    h.streamId = uint32_t(ReadBits(8));
    h.counter = uint32_t(ReadBits(8));
    h.reserved = uint32_t(ReadBits(8));
    h.flagsReserved = uint32_t(ReadBits(3));
    h.hasPts = uint32_t(ReadBits(1));
    h.preBytes = uint32_t(ReadBits(2));
    h.postBytes = uint32_t(ReadBits(2));
    h.length = uint32_t(ReadBits(16));
    if (h.length > 6136)
        return false;
    const int64_t afterLength = Position();

    // Stream id 1 carries a 32-bit 90 kHz PTS right after the header when the flag is set. Stream
    // id 2 takes its time from an embedded PES header, which is looked for when the flag is set or
    // when a start code 0x1C0..0x1DF is peeked.
    if (h.streamId == 1 && h.hasPts) {
        h.pts = int64_t(ReadBits(32)) * 10000 / 90 + m_ptsOffset;
    } else if (h.streamId == 2 && (h.hasPts || (PeekBits(32) & 0xFFFFFFE0) == 0x1C0)) {
        uint8_t code = 0;
        PesHeader pes;
        // hasPts is cleared first, so it ends up reporting only whether the embedded PES header
        // had a PTS.
        h.hasPts = 0;
        if (NextStartCode(code, 4) && ReadPesHeader(pes, code) && pes.hasPts) {
            h.hasPts = 1;
            h.pts = pes.pts;
        }
    }
    Skip(h.postBytes);
    // For example, length 100 with a 4-byte PTS and no post bytes leaves 96.
    const int64_t consumed = Position() - afterLength;
    if (consumed > int64_t(h.length))
        return false;
    h.length -= uint32_t(consumed);
    return true;
}
