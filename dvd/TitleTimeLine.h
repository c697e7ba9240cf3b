// IMyTitleTimeLine: what a source that knows its title's navigation tells the demultiplexer
// about the time line of the bytes it serves. A title is a list of cells whose time stamps
// need not continue one another (each may start its clock anew); the source places every
// cell on one time line and finds where a read must start for a given time.
//
// Threads: the demultiplexer asks for the cells on the control thread when its input
// connects and finds times on its worker thread; the source serialises both with its reads.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/Unknown.h"

// One cell of the source's byte stream. Times are in 100 ns on the time line, which is 0 at
// the presentation time of the stream's first picture.
struct TitleCellTime {
    int64_t firstByte = 0;  // offset of the cell's first byte
    int64_t endByte = 0;    // one past its last byte
    int64_t start = 0;      // where the cell starts on the time line
    int64_t length = 0;     // its play time
    int64_t origin = -1;    // 90 kHz time stamp that stands for `start`, -1 when not known
    int32_t chapter = 0;    // the title's chapter the cell belongs to, from 0
};

class IMyTitleTimeLine : public virtual IUnknown {
public:
    // The cells of the selected area in byte order. E_FAIL (and none) when the source has no
    // navigation for it.
    virtual HRESULT GetCells(std::vector<TitleCellTime>* cells) = 0;
    // Where a read must start to present `time` (100 ns on the time line): the byte offset of
    // the navigation unit that holds it, and that unit's start on the time line (may be
    // null). E_FAIL when the source cannot tell.
    virtual HRESULT FindTime(int64_t time, int64_t* byteOffset, int64_t* unitStart) = 0;
};
