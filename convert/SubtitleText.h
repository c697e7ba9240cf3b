// SubtitleText: the subtitles of a title as text, without converting its pictures. The title
// is read through the DVD source and the splitter; only the chosen stream leaves the splitter:
// a subpicture stream into a CSubtitleTextSink whose reader recognises its units on threads of
// their own, or, for closed captions, the video stream into a CCaptionTextSink that reads only
// its headers and user data. No video or sound is decoded.
//
//   Reader -> Splitter "Subtitle <id>" -> Text (CSubtitleTextSink) ~> SubtitleTextReader
//   Reader -> Splitter video -> Captions (CCaptionTextSink)
//
// Threads: ReadSubtitleText runs on the caller's thread (the control thread of its graph) and
// returns when the title has been read and every unit recognised; `progress` is called on
// that thread. Nothing else may read the disc handle meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "filters/SubtitleTextReader.h"
#include "graph/FilterRegistry.h"
#include "titles/ClipItem.h"  // kClosedCaptionsCC1, kClosedCaptionsCC3

struct SubtitleTextResult {
    std::vector<TextCue> cues;          // on the title's time line, in order
    std::vector<std::string> warnings;  // damaged units, a language read as English
    std::string error;                  // why nothing could be read; "" on success
    int64_t units = 0;                  // subtitle units recognised
};

struct SubtitleTextProgress {
    double read = 0;        // share of the title read, 0 .. 1
    int64_t unitsRead = 0;  // units recognised of ...
    int64_t unitsSeen = 0;  // ... those found so far
};

// Reads subpicture stream `streamId` (0xBD20 + n) of title `titleIndex` (from 0) of the open
// disc into text in the language its record gives, or its closed captions (kClosedCaptions*;
// a title whose video carries none gives no cues). `threads` recognisers run at once.
// `progress` (may be empty) is called about four times a second; `cancel` (may be null) ends
// the read early when it becomes true (the cues so far are kept). False with the reason in
// `result->error` when the stream cannot be read at all.
bool ReadSubtitleText(const FilterRegistry& registry, DvdHandle disc, int titleIndex, int32_t streamId, int threads,
                      const std::function<void(const SubtitleTextProgress&)>& progress,
                      const std::atomic<bool>* cancel, SubtitleTextResult* result);
