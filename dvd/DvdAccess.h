// DVD access layer: the seven operations through which the program opens a disc, learns its
// titles and reads a title's MPEG program stream. Implemented on libdvdread.
//
// Threads: open, information and close come from the user-interface thread; area, seek and
// read from one pipeline's reading thread at a time. A handle must not be used from two
// threads at once (callers serialise, see CDVDStream); different handles are independent.
// MyDVDGetInfo and DvdScanNotes only read the record made by MyDVDOpen and may run beside
// the reads of the same handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dvd/DvdDiscInfo.h"

using DvdHandle = uint32_t;  // 0 means failure / none

extern "C" {
// path: an optical device (/dev/sr0), a mount point or VIDEO_TS folder (or the folder above
// it), or an ISO image. Returns 0 when it is not a readable DVD; DvdLastError() says why.
DvdHandle MyDVDOpen(const char* path);
void MyDVDGetInfo(DvdHandle handle, DvdDiscInfo* info);
// The byte stream now starts at offset 0 at the first sector of that chapter of that title.
void MyDVDSetArea(DvdHandle handle, int title, int chapter);
// Reading ends when this point is reached: (title + 1, 0) ends after the whole title,
// (title, chapter + 1) after one chapter.
void MyDvdSetStopPos(DvdHandle handle, int stopTitle, int stopChapter);
// origin is always 0 (from the start of the area). Returns the position reached, which is the
// start of the sector holding offset (at or before it), or a negative value on failure.
int64_t MyDVDSeek(DvdHandle handle, int64_t offset, int origin);
// Delivers consecutive bytes of the area; 0 at the end of the area, negative on error.
int MyDVDRead(DvdHandle handle, uint8_t* buffer, int count);
void MyDVDClose(DvdHandle handle);
}

// --- Extras of this layer beyond the seven operations -------------------------------------

// Why the last MyDVDOpen on this thread failed, as a one-line user text ("" after success).
std::string DvdLastError();

// A range of sectors that could not be read (they were served as padding) and the part of
// the area's time line it took with it: from the start of the navigation unit (VOBU) the
// damage began in, or the end of the one before it, to the start of the first unit read
// after it. Ranges that touch, in sectors or in time, are one.
struct DvdLostRange {
    int64_t areaSector = 0;      // first lost sector, counted from the start of the area
    int64_t sectorCount = 0;
    uint32_t firstSector = 0;    // the title set's VOB addresses of the first and the last lost
    uint32_t lastSector = 0;     // sector, as the disc's cells give them
    int64_t from = -1;           // 90 kHz on the area's time line (see DvdAreaCell); -1 when
    int64_t to = -1;             // the area's cells are not known yet
    bool open = false;           // reading has not come past it yet: `to` is an estimate from
                                 // the area's sectors per second
};

// The ranges lost while reading through this handle since the last MyDVDSetArea, in the
// order of the area. Any thread, also beside the reads; the times need the area's cells,
// which DvdAreaCells makes (a pipeline's demultiplexer asks for them when it connects).
std::vector<DvdLostRange> DvdLostRanges(DvdHandle handle);

// The camera angle (from 1) that the following MyDVDSetArea calls on this handle read: of each
// angle block the cell of that angle (of angle 1 where a block has fewer). Interleaved cells
// (angles, seamless branching) are read unit by unit, so the area holds only its own units.
// 1 until set.
void DvdSetAngle(DvdHandle handle, int angle);

// How many more times a sector that failed is read before it counts as lost (default 2).
void DvdSetReadRetries(DvdHandle handle, int retries);
// Any thread: the selected area ends at the next MyDVDRead, where reading has got to (until
// the next MyDVDSetArea). For a conversion that gives up on a title lost beyond its limit.
void DvdEndAreaEarly(DvdHandle handle);

// True when the last MyDVDRead on this handle ended with an error rather than the end of the
// area; DvdReadError gives the reason ("encrypted disc ...").
bool DvdReadFailed(DvdHandle handle);
std::string DvdReadError(DvdHandle handle);

// Whether libdvdread found a CSS library (libdvdcss) when it opened this disc.
bool DvdCssLibraryPresent(DvdHandle handle);
// The user's text for a title that reads scrambled: without a CSS library it says how to get
// one on this system; with one, that the disc's keys could not be obtained.
std::string DvdEncryptedText(bool cssLibraryPresent);
// How to install libdvdcss on the system that /etc/os-release (its text) describes.
std::string DvdCssInstallHint(const std::string& osRelease);

// One cell of the selected area, placed on the area's time line: 0 is the presentation time
// of the area's first picture, and each cell starts where the one before it ends.
struct DvdAreaCell {
    int64_t firstByte = 0;   // offset of the cell's first byte in the area
    int64_t endByte = 0;     // one past its last byte
    int64_t start = 0;       // 90 kHz: where the cell starts on the area's time line
    int64_t length = 0;      // 90 kHz: its play time
    int64_t firstPtm = -1;   // 90 kHz: presentation time of its first VOBU, the time stamp that
                             // stands for `start`; -1 when its navigation pack cannot be read
    int chapter = 0;         // the title's chapter it belongs to, from 0
};

// The cells of the area selected on this handle, in playback (and byte) order. Reads the
// navigation pack at the start and at the last VOBU of each cell once per area selection.
std::vector<DvdAreaCell> DvdAreaCells(DvdHandle handle);

// Where reading must start to present `time` (90 kHz on the area's time line): the area offset
// of the VOBU that holds it, found through the title set's VOBU addresses and the VOBUs'
// navigation packs; `vobuStart` (may be null) receives that VOBU's start on the time line.
// Times before 0 give 0; times past the last cell give the area's size. Without VOBU addresses
// or readable navigation packs the cell's first byte is given. -1 when the area has no cells.
int64_t DvdAreaFindTime(DvdHandle handle, int64_t time, int64_t* vobuStart);

// Every title of the disc in the record's form, also those past the record's 32 entries (a
// disc carries up to 99): the number of titles, and title t's entry (from 0). False, with the
// entry cleared, for a title the disc does not have.
int DvdTitleCount(DvdHandle handle);
bool DvdGetTitleInfo(DvdHandle handle, int title, DvdTitleInfo* info);

// The disc's main feature: the title (from 0, as DvdGetTitleInfo counts them) that its menus
// start, or the longest title that is no decoy; -1 when the disc lists no title. by (may be
// null) receives how it was decided. Every title's record tells the same (its navigation
// field: main feature, decoy reason, angles), made once when the disc was opened.
int DvdMainFeature(DvdHandle handle, DvdMainFeatureBy* by);

// How much of its volume an image that stops early holds ("2.4 MB of 4.7 MB"); "" for a whole
// image, a folder or a drive. Such an image opens: what lies past its end reads as lost.
std::string DvdCutShortText(DvdHandle handle);

// What the scan left out of the disc record and why (broken chapters, cells outside the
// video files), one line each; empty for a sound disc.
std::vector<std::string> DvdScanNotes(DvdHandle handle);
