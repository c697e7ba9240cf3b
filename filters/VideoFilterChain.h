// VideoFilterChain: a chain of FFmpeg (libavfilter) video filters over planar 4:2:0 pictures
// of one size, with times in 100 ns units. The video conversion filter deinterlaces and
// recovers telecined film through it (bwdif; fieldmatch and decimate); the title analysis
// runs FFmpeg's interlace detection (idet) through it.
//
// FieldProcessing says what the video conversion does with the fields of a title's pictures;
// the conversion decides it per title (convert/TitleAnalysis.h) and the pipeline hands it to
// the video conversion filter.
//
// Threads: a chain is used by one thread at a time (its owner's). Inside a call libavfilter
// may spread one picture over worker threads of its own (slice threading); they are idle
// when the call returns.
#pragma once

#include <cstdint>
#include <string>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// What happens to the fields of the pictures before they are cropped and scaled.
enum class FieldMode : int32_t {
    None = 0,         // pictures pass as they are
    Deinterlace = 1,  // each picture is deinterlaced (bwdif), one picture out per picture in
    Detelecine = 2,   // fields are matched back into film frames (fieldmatch), frames that
                      // stay combed are deinterlaced, and the one duplicate in every five
                      // pictures is dropped (decimate): 29.97 becomes 23.976
    FilmTimes = 3,    // film stored whole with repeat-field flags (soft telecine): the pictures
                      // pass as they are, evenly spaced at 23.976 instead of alternately three
                      // and two fields long (no libavfilter)
};

// Which field of a picture comes first in time.
enum class FieldOrder : int32_t {
    FromPictures = 0,  // each picture's own flag (as the stream says)
    TopFirst = 1,
    BottomFirst = 2,
};

struct FieldProcessing {
    FieldMode mode = FieldMode::None;
    FieldOrder order = FieldOrder::FromPictures;
    // Pictures pass through a libavfilter chain.
    bool Active() const { return mode == FieldMode::Deinterlace || mode == FieldMode::Detelecine; }
    friend bool operator==(const FieldProcessing&, const FieldProcessing&) = default;
};

// The libavfilter description of the chain for `processing`; "" when none is active.
std::string FieldFilterDescription(const FieldProcessing& processing);

// The frame rate, as a ratio, of pictures `frameDuration` (100 ns) apart: the broadcast rates
// (23.976, 29.97, 59.94) exactly, others approximated.
void FrameRateOfDuration(int64_t frameDuration, int* num, int* den);

class VideoFilterChain {
public:
    VideoFilterChain() = default;
    ~VideoFilterChain();
    VideoFilterChain(const VideoFilterChain&) = delete;
    VideoFilterChain& operator=(const VideoFilterChain&) = delete;

    // Builds the chain `description` for width x height pictures `frameDuration` apart.
    // `threads`: slice threads for the filters that have them (0: one per core). False when
    // FFmpeg refuses the description or the sizes.
    bool Open(const std::string& description, int32_t width, int32_t height, int64_t frameDuration, int threads = 0);
    void Close();
    bool IsOpen() const { return m_graph != nullptr; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // A new picture of the chain's size with its own buffers (planar 4:2:0, FFmpeg order Y, U,
    // V); null when out of memory. The caller fills it and hands it to Push.
    AVFrame* NewPicture() const;
    // Hands a picture to the chain: its buffer references move into the chain and `frame`
    // is left empty (the caller still frees the AVFrame itself). pts and pkt_duration are in
    // 100 ns. False on failure.
    bool Push(AVFrame* frame);
    // No more pictures: the chain lets out what it still holds.
    bool PushEnd();
    // The next filtered picture into `frame` (empty before), its pts in 100 ns (its other
    // fields as the filters leave them):
    // 1 one came out, 0 the chain needs more input, -1 the chain has ended (after PushEnd) or
    // failed.
    int Pull(AVFrame* frame);
    // The nominal distance of the chain's output pictures, 100 ns (the output rate's).
    int64_t OutputFrameDuration() const { return m_outputDuration; }

private:
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int32_t m_width = 0, m_height = 0;
    int64_t m_outputDuration = 0;
    bool m_ended = false;
};
