// disc-interleave VIDEO_TS VTS PGC:CELL PGC:CELL [...]
//
// Lays out cells of an authored title set as one interleaved block, which dvdauthor cannot
// author: camera angles (all cells in one program chain, one after the other: an angle block)
// or seamless branching (cells of different program chains: each chain plays its own). The
// cells must lie one after the other in the title set's VOB, in the order given, and have
// the same number of VOBUs. Their VOBUs are regrouped into interleaved units (ILVUs) of
// kVobusPerUnit VOBUs and written in the order unit 1 of every cell, unit 2 of every cell,
// ...; the block keeps its place and size, so nothing outside it moves. Written to the VOB
// and the IFO (and .BUP) in place:
//   - each moved navigation pack: its sector (PCI and DSI nv_pck_lbn); the search pointers of
//     the DSI (next/previous VOBU, forward and backward by time) as offsets in the new layout,
//     following its own cell (a pointer out of the cell stays "none"); the seamless playback
//     fields: ILVU flags (in an ILVU; first and last VOBU of its unit), the unit's end, the
//     start and size of the cell's next unit; for an angle block the seamless angle addresses
//     (start and size of each angle's next unit, 0x7fffffff after the last);
//   - the cells' playback entries: first sector, first unit's end, last VOBU start, last
//     sector, and the block flags (angle block first/middle/last; interleaved; seamless
//     playback; seamless angle change); the cell address table; the VOBU address map and
//     the time maps (moved VOBUs at their new sectors);
//   - for an angle block: the program chain's play time counts one angle, and the disc's title
//     table gives the titles that play the chain as many angles as the block has cells.
//
// Layouts (big-endian): navigation pack: PCI data from byte 0x2D (nv_pck_lbn at +0), DSI
// data from 0x407: +4 nv_pck_lbn, +8 vobu_ea, +0x20 SML_PBI (category u16, ilvu_ea u32,
// ilvu_sa u32, size u16), +0xB4 SML_AGLI (9 x address u32, size u16), +0xEA VOBU_SRI
// (next video, 19 forward, next VOBU, previous VOBU, 19 backward, previous video; u32 each,
// the low 30 bits an offset in sectors, 0x3fffffff none). VTS IFO: 0xCC VTS_PGCIT, 0xC8
// VTS_PTT_SRPT, 0xD4 VTS_TMAPT, 0xE0 VTS_C_ADT, 0xE4 VTS_VOBU_ADMAP (sectors); PGC +4
// play time (BCD h m s, frames), +0xE8 cell playback table (24-byte entries: +0 flags,
// +4 play time, +8 first sector, +12 first ILVU end, +16 last VOBU start, +20 last sector).
// VMG IFO: 0xC4 TT_SRPT, 12-byte entries from +8: +1 angles, +6 VTS, +7 title in the VTS.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSector = 2048;
constexpr std::size_t kVobusPerUnit = 2;
constexpr std::uint32_t kNone = 0x3fffffff;
constexpr std::uint32_t kNoNextUnit = 0x7fffffff;
constexpr std::size_t kPci = 0x2D;
constexpr std::size_t kDsi = 0x407;
constexpr std::size_t kPbi = kDsi + 0x20;
constexpr std::size_t kAgli = kDsi + 0xB4;
constexpr std::size_t kSri = kDsi + 0xEA;

struct Failure {
  std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw Failure{what}; }

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path.string());
}

// Bounds-checked big-endian access to a file's bytes.
class Image {
 public:
  explicit Image(fs::path path) : m_path(std::move(path)), m_bytes(readFile(m_path)) {}
  std::uint32_t u8(std::size_t at) const { check(at, 1); return m_bytes[at]; }
  std::uint32_t u16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t u32(std::size_t at) const { return u16(at) << 16 | u16(at + 2); }
  void put8(std::size_t at, std::uint32_t v) { check(at, 1); m_bytes[at] = static_cast<std::uint8_t>(v); }
  void put16(std::size_t at, std::uint32_t v) { put8(at, v >> 8); put8(at + 1, v); }
  void put32(std::size_t at, std::uint32_t v) { put16(at, v >> 16); put16(at + 2, v); }
  Bytes& bytes() { return m_bytes; }
  const fs::path& path() const { return m_path; }
  // Writes the file, and for an IFO its backup copy too.
  void save() const {
    writeFile(m_path, m_bytes);
    if (m_path.extension() == ".IFO") {
      fs::path bup = m_path;
      bup.replace_extension(".BUP");
      writeFile(bup, m_bytes);
    }
  }

 private:
  void check(std::size_t at, std::size_t n) const {
    if (at > m_bytes.size() || n > m_bytes.size() - at)
      fail(m_path.filename().string() + ": offset " + std::to_string(at) + " is past the end");
  }
  fs::path m_path;
  Bytes m_bytes;
};

struct CellRef {
  unsigned pgc = 0, cell = 0;  // from 1
  std::size_t entry = 0;       // byte offset of its cell playback entry in the IFO
  std::uint32_t first = 0, last = 0;
  std::vector<std::uint32_t> vobus;  // VOBU starts (old layout)
};

std::size_t pgcOffset(const Image& ifo, unsigned pgc) {
  std::size_t table = std::size_t{ifo.u32(0xCC)} * kSector;
  if (pgc < 1 || pgc > ifo.u16(table)) fail("no program chain " + std::to_string(pgc));
  return table + ifo.u32(table + 8 + 8 * (pgc - 1) + 4);
}

// Frames of a BCD play time at 30 (NTSC) or 25 frames a second, and back.
int bcd(std::uint32_t v) { return int(v >> 4) * 10 + int(v & 15); }
std::uint32_t toBcd(int v) { return std::uint32_t(v / 10) << 4 | std::uint32_t(v % 10); }
int timeFrames(std::uint32_t t, int* rate) {
  *rate = (t & 0xC0) == 0x40 ? 25 : 30;
  return ((bcd(t >> 24) * 60 + bcd((t >> 16) & 0xFF)) * 60 + bcd((t >> 8) & 0xFF)) * *rate + bcd(t & 0x3F);
}
std::uint32_t timeCode(int frames, int rate) {
  const int s = frames / rate;
  return toBcd(s / 3600) << 24 | toBcd(s / 60 % 60) << 16 | toBcd(s % 60) << 8 | (rate == 25 ? 0x40u : 0xC0u) |
         toBcd(frames % rate);
}

bool isNavPack(const Bytes& vob, std::uint32_t sector) {
  const std::size_t at = std::size_t{sector} * kSector;
  return at + kSector <= vob.size() && vob[at + 0x26] == 0 && vob[at + 0x27] == 0 && vob[at + 0x28] == 1 &&
         vob[at + 0x29] == 0xBF && vob[at + 0x2C] == 0;
}

void run(const fs::path& videoTs, unsigned vts, const std::vector<std::pair<unsigned, unsigned>>& refs) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02u_0.IFO", vts);
  Image ifo(videoTs / name);
  std::snprintf(name, sizeof name, "VTS_%02u_1.VOB", vts);
  Image vob(videoTs / name);
  std::snprintf(name, sizeof name, "VTS_%02u_2.VOB", vts);
  if (fs::exists(videoTs / name)) fail("the title set has more than one VOB file");
  Image vmg(videoTs / "VIDEO_TS.IFO");

  // The cells and their VOBUs.
  std::vector<CellRef> cells;
  for (auto [pgc, cell] : refs) {
    const std::size_t p = pgcOffset(ifo, pgc);
    if (cell < 1 || cell > ifo.u8(p + 3)) fail("program chain " + std::to_string(pgc) + " has no cell " + std::to_string(cell));
    CellRef c;
    c.pgc = pgc;
    c.cell = cell;
    c.entry = p + ifo.u16(p + 0xE8) + 24 * (cell - 1);
    c.first = ifo.u32(c.entry + 8);
    c.last = ifo.u32(c.entry + 20);
    for (std::uint32_t s = c.first; s <= c.last; ++s) {
      if (isNavPack(vob.bytes(), s)) c.vobus.push_back(s);
    }
    if (c.vobus.empty() || c.vobus.front() != c.first) fail("a cell does not start with a navigation pack");
    cells.push_back(std::move(c));
  }
  for (std::size_t k = 1; k < cells.size(); ++k) {
    if (cells[k].first != cells[k - 1].last + 1) fail("the cells do not follow each other on the disc");
    if (cells[k].vobus.size() != cells[0].vobus.size()) fail("the cells have different numbers of VOBUs");
  }
  const bool angles = std::all_of(cells.begin(), cells.end(), [&](const CellRef& c) { return c.pgc == cells[0].pgc; });
  if (angles) {
    for (std::size_t k = 1; k < cells.size(); ++k)
      if (cells[k].cell != cells[k - 1].cell + 1) fail("an angle block's cells must follow each other in their chain");
  }
  const std::size_t vobuCount = cells[0].vobus.size();
  const std::size_t units = (vobuCount + kVobusPerUnit - 1) / kVobusPerUnit;
  auto vobuEnd = [&](const CellRef& c, std::size_t i) { return i + 1 < c.vobus.size() ? c.vobus[i + 1] - 1 : c.last; };

  // The new layout: unit j of every cell in turn.
  const std::uint32_t blockFirst = cells.front().first;
  const std::uint32_t blockLast = cells.back().last;
  std::map<std::uint32_t, std::uint32_t> moved;    // old VOBU start -> new
  std::map<std::uint32_t, std::size_t> cellOfVobu;  // old VOBU start -> cell index
  // unitStart[k][j], unitEnd[k][j]: new sectors.
  std::vector<std::vector<std::uint32_t>> unitStart(cells.size(), std::vector<std::uint32_t>(units));
  std::vector<std::vector<std::uint32_t>> unitEnd = unitStart;
  std::uint32_t at = blockFirst;
  for (std::size_t j = 0; j < units; ++j) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const CellRef& c = cells[k];
      unitStart[k][j] = at;
      for (std::size_t i = j * kVobusPerUnit; i < std::min(vobuCount, (j + 1) * kVobusPerUnit); ++i) {
        moved[c.vobus[i]] = at;
        cellOfVobu[c.vobus[i]] = k;
        at += vobuEnd(c, i) - c.vobus[i] + 1;
      }
      unitEnd[k][j] = at - 1;
    }
  }
  if (at != blockLast + 1) fail("the block changed size");

  // Navigation packs, rewritten in their old place; then the block is moved.
  auto newPlace = [&](std::uint32_t old) {
    const auto it = moved.find(old);
    return it == moved.end() ? old : it->second;
  };
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const CellRef& c = cells[k];
    for (std::size_t i = 0; i < vobuCount; ++i) {
      const std::uint32_t old = c.vobus[i];
      const std::uint32_t self = moved[old];
      const std::size_t base = std::size_t{old} * kSector;
      vob.put32(base + kPci, self);
      vob.put32(base + kDsi + 4, self);
      // Search pointers: 21 forward (next video, 19 by time, next VOBU), then 21 backward.
      for (int f = 0; f < 42; ++f) {
        const std::size_t field = base + kSri + 4 * std::size_t(f);
        const std::uint32_t v = vob.u32(field);
        if ((v & kNone) == kNone) continue;
        const bool forward = f < 21;
        const std::uint32_t target = forward ? old + (v & kNone) : old - (v & kNone);
        const auto owner = cellOfVobu.find(target);
        if (owner == cellOfVobu.end() || owner->second != k) {
          if (target >= blockFirst && target <= blockLast) vob.put32(field, (v & 0xC0000000) | kNone);
          continue;
        }
        const std::uint32_t to = moved[target];
        vob.put32(field, (v & 0xC0000000) | (forward ? to - self : self - to));
      }
      // Seamless playback: the unit, and the cell's next unit.
      const std::size_t j = i / kVobusPerUnit;
      const bool firstOfUnit = i % kVobusPerUnit == 0;
      const bool lastOfUnit = i % kVobusPerUnit == kVobusPerUnit - 1 || i + 1 == vobuCount;
      vob.put16(base + kPbi, 0x4000u | (firstOfUnit ? 0x2000u : 0) | (lastOfUnit ? 0x1000u : 0));
      vob.put32(base + kPbi + 2, unitEnd[k][j] - self);
      const bool lastUnit = j + 1 == units;
      vob.put32(base + kPbi + 6, lastUnit ? kNoNextUnit : unitStart[k][j + 1] - self);
      vob.put16(base + kPbi + 10, lastUnit ? 0 : unitEnd[k][j + 1] - unitStart[k][j + 1] + 1);
      for (std::size_t a = 0; a < 9; ++a) {
        std::uint32_t address = 0, size = 0;
        if (angles && a < cells.size()) {
          address = lastUnit ? kNoNextUnit : unitStart[a][j + 1] - self;
          size = lastUnit ? 0 : unitEnd[a][j + 1] - unitStart[a][j + 1] + 1;
        }
        vob.put32(base + kAgli + 6 * a, address);
        vob.put16(base + kAgli + 6 * a + 4, size);
      }
    }
  }
  // The block in its new order.
  Bytes block;
  for (std::size_t j = 0; j < units; ++j) {
    for (const CellRef& c : cells) {
      for (std::size_t i = j * kVobusPerUnit; i < std::min(vobuCount, (j + 1) * kVobusPerUnit); ++i) {
        const auto from = vob.bytes().begin() + std::ptrdiff_t(c.vobus[i]) * kSector;
        block.insert(block.end(), from, from + std::ptrdiff_t(vobuEnd(c, i) - c.vobus[i] + 1) * kSector);
      }
    }
  }
  std::copy(block.begin(), block.end(), vob.bytes().begin() + std::ptrdiff_t(blockFirst) * kSector);

  // Cell playback entries and the cell address table.
  const std::size_t adt = std::size_t{ifo.u32(0xE0)} * kSector;
  const std::size_t adtEntries = (ifo.u32(adt + 4) + 1 - 8) / 12;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const CellRef& c = cells[k];
    const std::uint32_t flags = ifo.u8(c.entry) & 0x02;  // keeps the STC discontinuity
    std::uint32_t mode = 0, type = 0, angleBits = 0;
    if (angles) {
      mode = k == 0 ? 1 : (k + 1 == cells.size() ? 3 : 2);
      type = 1;
      angleBits = 0x01;
    }
    ifo.put8(c.entry, mode << 6 | type << 4 | 0x08 | 0x04 | flags | angleBits);
    ifo.put32(c.entry + 8, unitStart[k][0]);
    ifo.put32(c.entry + 12, unitEnd[k][0]);
    ifo.put32(c.entry + 16, moved[c.vobus.back()]);
    ifo.put32(c.entry + 20, unitEnd[k][units - 1]);
    for (std::size_t e = 0; e < adtEntries; ++e) {
      const std::size_t entry = adt + 8 + 12 * e;
      if (ifo.u32(entry + 4) == c.first && ifo.u32(entry + 8) == c.last) {
        ifo.put32(entry + 4, unitStart[k][0]);
        ifo.put32(entry + 8, unitEnd[k][units - 1]);
      }
    }
  }
  // Other chains that play the same cells (by their old sectors) get the same entries.
  const std::size_t pgcit = std::size_t{ifo.u32(0xCC)} * kSector;
  for (unsigned pgc = 1; pgc <= ifo.u16(pgcit); ++pgc) {
    const std::size_t p = pgcOffset(ifo, pgc);
    for (unsigned cell = 1; cell <= ifo.u8(p + 3); ++cell) {
      const std::size_t entry = p + ifo.u16(p + 0xE8) + 24 * (cell - 1);
      for (const CellRef& c : cells) {
        if (entry != c.entry && ifo.u32(entry + 8) == c.first && ifo.u32(entry + 20) == c.last)
          fail("a cell of the block is played by another chain too");
      }
    }
  }

  // VOBU address map and time maps.
  const std::size_t admap = std::size_t{ifo.u32(0xE4)} * kSector;
  const std::size_t admapCount = (ifo.u32(admap) + 1 - 4) / 4;
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < admapCount; ++i) starts.push_back(newPlace(ifo.u32(admap + 4 + 4 * i)));
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 0; i < admapCount; ++i) ifo.put32(admap + 4 + 4 * i, starts[i]);
  if (const std::size_t tmapt = std::size_t{ifo.u32(0xD4)} * kSector) {
    for (unsigned m = 0; m < ifo.u16(tmapt); ++m) {
      const std::size_t map = tmapt + ifo.u32(tmapt + 8 + 4 * m);
      for (unsigned e = 0; e < ifo.u16(map + 2); ++e) {
        const std::size_t entry = map + 4 + 4 * e;
        const std::uint32_t v = ifo.u32(entry);
        ifo.put32(entry, (v & 0x80000000) | newPlace(v & 0x7fffffff));
      }
    }
  }

  if (angles) {
    // The chain plays one angle: its time loses the other angles' cells.
    const std::size_t p = pgcOffset(ifo, cells[0].pgc);
    int rate = 30;
    int frames = timeFrames(ifo.u32(p + 4), &rate);
    for (std::size_t k = 1; k < cells.size(); ++k) frames -= timeFrames(ifo.u32(cells[k].entry + 4), &rate);
    ifo.put32(p + 4, timeCode(std::max(frames, 0), rate));
    // The titles whose first chapter is in the chain.
    const std::size_t ptt = std::size_t{ifo.u32(0xC8)} * kSector;
    const std::size_t tt = std::size_t{vmg.u32(0xC4)} * kSector;
    int marked = 0;
    for (unsigned t = 0; t < vmg.u16(tt); ++t) {
      const std::size_t entry = tt + 8 + 12 * t;
      const unsigned ttn = vmg.u8(entry + 7);
      if (vmg.u8(entry + 6) != vts || ttn < 1 || ttn > ifo.u16(ptt)) continue;
      if (ifo.u16(ptt + ifo.u32(ptt + 8 + 4 * (ttn - 1))) != cells[0].pgc) continue;
      vmg.put8(entry + 1, std::uint32_t(cells.size()));
      ++marked;
    }
    if (!marked) fail("no title plays the angle block's chain");
    vmg.save();
  }
  ifo.save();
  vob.save();
  std::printf("disc-interleave: VTS %u: %zu cells of %zu units (%s), sectors %u-%u\n", vts, cells.size(), units,
              angles ? "angle block" : "seamless branching", blockFirst, blockLast);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: disc-interleave VIDEO_TS VTS PGC:CELL PGC:CELL [...]\n");
    return 2;
  }
  try {
    std::vector<std::pair<unsigned, unsigned>> refs;
    for (int i = 3; i < argc; ++i) {
      unsigned pgc = 0, cell = 0;
      char tail = 0;
      if (std::sscanf(argv[i], "%u:%u%c", &pgc, &cell, &tail) != 2) fail(std::string("not PGC:CELL: ") + argv[i]);
      refs.emplace_back(pgc, cell);
    }
    if (refs.size() > 9) fail("at most 9 cells");
    run(argv[1], static_cast<unsigned>(std::stoul(argv[2])), refs);
  } catch (const Failure& f) {
    std::fprintf(stderr, "disc-interleave: %s\n", f.what.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "disc-interleave: %s\n", e.what());
    return 1;
  }
  return 0;
}
