// The video conversion stage after the MPEG video decoder: crops the YV12 source, scales it,
// letterboxes or pillarboxes it by the zoom mode, applies a luma gain, a hue rotation and a
// chroma gain, and blends a watermark. All parameters arrive through IMyVideoConvFilter.
//
// Shapes: the input type's display aspect (a video info header 2's picture aspect; square
// pixels without one) and the output's sample aspect (square unless the encoder keeps
// another) decide how "Keep Original", "16:9" and "4:3" fit the picture (graph/DisplayAspect.h).
// A sample that carries a new input type (the aspect changed inside the title) rebuilds the
// geometry on the streaming thread before its picture is converted.
//
// Film frames (FieldMode::FilmTimes: stored whole with repeat-field flags; Detelecine: recovered)
// are given even times: the first picture's start plus n film frames of kFilmFrameDuration
// (the output frame slot of 23.976, 1e10 / 23976 cut to whole 100 ns as the conversion sink
// counts its slots), anew after a discontinuity or when a picture strays more than half a
// frame from its place. A 23.976 output then shows each film frame exactly once. FilmTimes
// keeps the one-in/one-out transform and only changes the times.
//
// Fields: with a field processing set (SetFieldProcessing), pictures first pass a libavfilter
// chain (VideoFilterChain: bwdif, or fieldmatch + bwdif + decimate) on the whole input picture,
// and each picture that comes out of it is then cropped, scaled and adjusted as above. Such a
// title gives 0..n output pictures per input picture (decimation, the chain's delay), each with
// its own times: deinterlaced pictures keep their input's, recovered film frames are evenly
// timed as above. The chain holds several pictures (bwdif 3, fieldmatch and decimate up to 8);
// they are copies in buffers of the chain's own, so the decoder's four samples go back to it at
// once and no allocator has to know the chain's depth. (The copy of a 720x480 picture costs
// about 0.05 ms, beside 0.8 ms for bwdif and 3.9 ms for fieldmatch + bwdif + decimate on the
// development machine.) End of stream lets the held pictures out first; a flush drops them.
// Without field processing the one-in/one-out transform runs exactly as before.
//
// Every picture here is YV12: the luma plane, then V, then U, each contiguous. Crop, scale,
// pad bands and the gains treat the chroma planes alike; only the hue rotation depends on
// their order ("first" is V, "second" is U).
//
// Threads: SetRects, SetFieldProcessing, the geometry (CheckInputType, CheckTransform) and
// SetWatermark on the control/user interface thread; Transform, and the field processing's
// Receive, EndOfStream and NewSegment on the input's streaming thread under the transform
// filter's receive lock (EndFlush and Stop take that lock to drop the held pictures). The gain
// setters are single 32-bit atomic stores read once per picture. The watermark picture is swapped under m_watermarkLock, held only for the
// pointer; a running Transform blends from its own reference, so a replaced picture is freed
// only after that picture is done.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/TextRasterizer.h"
#include "filters/VideoFilterChain.h"
#include "filters/WatermarkSettings.h"
#include "graph/DisplayAspect.h"
#include "graph/TransformFilter.h"

struct AVFrame;
struct SwsContext;

// The distance of film frames on the output time line, 100 ns (see above).
constexpr REFERENCE_TIME kFilmFrameDuration = 417083;

// {4BB8A01A-CC73-4F1B-AB7B-18E7209C3E9D}
constexpr Guid CLSID_MyVideoConver = MakeGuid(0x4BB8A01A, 0xCC73, 0x4F1B, 0xAB7B, 0x18E7209C3E9Dull);
// {A264C372-A83D-42E1-9D93-D6F10B3D95CD}
constexpr Guid IID_IMyVideoConvFilter = MakeGuid(0xA264C372, 0xA83D, 0x42E1, 0x9D93, 0xD6F10B3D95CDull);

// Called from the user interface thread; see each method for when it takes effect.
class IMyVideoConvFilter : public virtual IUnknown {
public:
    // Takes effect at the next transform check (connection time).
    virtual HRESULT SetRects(int32_t zoomMode, ZRect crop, ZRect output) = 0;
    // Clamped to 0..128 (64 = unchanged); from the next picture.
    virtual HRESULT SetSaturation(int32_t value) = 0;
    // Clamped to -180..180 degrees.
    virtual HRESULT SetHue(int32_t angle) = 0;
    // Clamped to 0..256 (128 = unchanged).
    virtual HRESULT SetBrightness(int32_t value) = 0;
    // S_OK or E_FAIL (E_POINTER without a record).
    virtual HRESULT SetWatermark(const WatermarkSettings* settings) = 0;
    // How the output's stored pixels are shown (the encoder's sample aspect; 1:1 unless the
    // output format keeps another shape). Takes effect at the next transform check.
    virtual HRESULT SetOutputSampleAspect(AspectRatio sample) = 0;
    // Deinterlacing or film recovery before crop and scale (none by default). Takes effect when
    // streaming starts (Stopped -> Paused).
    virtual HRESULT SetFieldProcessing(FieldProcessing processing) = 0;
    // The display aspect of the whole input picture when the input type does not carry one
    // (a video info header). Takes effect at the next transform check.
    virtual HRESULT SetSourceDisplayAspect(AspectRatio display) = 0;
    // A new zoom mode and crop rectangle for a running filter (the clip editor's preview):
    // the output rectangle and type stay; the next picture is fitted anew. E_INVALIDARG for a
    // crop rectangle outside the connected picture.
    virtual HRESULT UpdateRects(int32_t zoomMode, ZRect crop) = 0;
};

// What the transform check worked out for the connected sizes.
struct VideoConvGeometry {
    int32_t inputWidth = 0, inputHeight = 0;
    int32_t width = 0, height = 0;  // output rectangle size W x H
    ZRect cropRect{};
    int32_t outputStride = 0;
    bool crop = false;
    int32_t cropMargins[4] = {};  // left, top, right, bottom
    bool pad = false;
    int32_t padMargins[4] = {};   // left, top, right, bottom, even
    bool scale = false;
    int32_t scaledWidth = 0, scaledHeight = 0;  // the scaler's destination size
    double sourcePixelAspect = 1.0;             // of the input's stored pixels
};

class CMyVideoConveFilter : public CTransformFilter, public IMyVideoConvFilter {
public:
    CMyVideoConveFilter();
    ~CMyVideoConveFilter() override;

    HRESULT SetRects(int32_t zoomMode, ZRect crop, ZRect output) override;
    HRESULT SetSaturation(int32_t value) override;
    HRESULT SetHue(int32_t angle) override;
    HRESULT SetBrightness(int32_t value) override;
    HRESULT SetWatermark(const WatermarkSettings* settings) override;
    HRESULT SetOutputSampleAspect(AspectRatio sample) override;
    HRESULT SetFieldProcessing(FieldProcessing processing) override;
    HRESULT SetSourceDisplayAspect(AspectRatio display) override;
    HRESULT UpdateRects(int32_t zoomMode, ZRect crop) override;

    // The text drawing that SetWatermark uses for text records (none: text gives E_FAIL).
    // User interface thread, before SetWatermark.
    void SetTextRasterizer(std::shared_ptr<ITextRasterizer> rasterizer);

    HRESULT CheckInputType(const CMediaType& in) override;
    HRESULT CheckTransform(const CMediaType& in, const CMediaType& out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT InitializeOutputSample(IMediaSample* in, ComPtr<IMediaSample>* out) override;

    // Control thread, for checks: the geometry of the last transform check and the rectangles.
    const VideoConvGeometry& Geometry() const { return m_geometry; }
    ZRect CropRect() const { return m_crop; }
    ZRect OutputRect() const { return m_outputRect; }
    AspectRatio InputDisplayAspect() const { return m_inputDisplay; }
    FieldProcessing FieldProcessingValue() const { return m_fields; }
    int32_t ZoomModeValue() const { return m_zoomMode; }
    int16_t SineEntry(int i) const { return m_sin[i]; }
    int16_t CosineEntry(int i) const { return m_cos[i]; }

private:
    struct Watermark {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> planes[3];  // luma, then the chroma planes in YV12 order (V, U)
        int32_t chromaWidth = 0, chromaHeight = 0;
    };

    void ReleaseGeometry();
    // Crop, scale, pad and adjust one input picture (planes Y, V, U with their pitches) into
    // the output sample. S_FALSE drops it.
    HRESULT ConvertPicture(const uint8_t* const planes[3], const int pitches[3], IMediaSample* out);
    // -- Field processing, streaming thread under m_receiveLock.
    bool OpenChainLocked();
    // Converts and delivers every picture the chain lets out now.
    HRESULT DeliverFilteredLocked();
    // Lets the held pictures out, delivers them and closes the chain.
    HRESULT DrainChainLocked();
    // Works the geometry out for the stored rectangles, the input and an output row of
    // `outputStride` pixels. Caller holds m_lock, or is the streaming thread while running.
    HRESULT BuildGeometryLocked(int32_t outputStride);
    // The gains, the hue rotation and the watermark on the W x H work picture.
    void Adjust(uint8_t* y, uint8_t* first, uint8_t* second, int32_t w, int32_t h);
    void BlendWatermark(const Watermark& wm, float opacity, int32_t wx, int32_t wy, uint8_t* planes[3], int32_t w,
                        int32_t h);

    std::atomic<int32_t> m_brightness{128};
    std::atomic<int32_t> m_hue{0};
    std::atomic<int32_t> m_saturation{64};
    int16_t m_sin[361];
    int16_t m_cos[361];

    std::mutex m_watermarkLock;             // guards m_watermark and m_watermarkSettings only
    WatermarkSettings m_watermarkSettings{};
    std::shared_ptr<const Watermark> m_watermark;
    std::shared_ptr<ITextRasterizer> m_rasterizer;  // user interface thread only

    // -- Connection state: control thread while stopped; read by Transform.
    BitmapInfoHeader m_inputHeader{};
    AspectRatio m_inputDisplay{};      // display aspect of the whole input frame; 0:0 unknown
    AspectRatio m_outputSample{1, 1};  // sample aspect of the output pictures
    AspectRatio m_sourceDisplay{};     // assumed when the input type says nothing; 0:0 square
    std::atomic<bool> m_rectsChanged{false};  // UpdateRects waits for the next picture
    std::mutex m_pendingLock;                 // guards the two fields below only
    int32_t m_pendingZoom = ZoomFullScreen;
    ZRect m_pendingCrop{};
    ZRect m_crop{};
    ZRect m_outputRect{};
    int32_t m_zoomMode = ZoomFullScreen;
    VideoConvGeometry m_geometry;
    std::vector<uint8_t> m_work;  // W x H YV12 work picture, planes contiguous
    SwsContext* m_scaler = nullptr;
    REFERENCE_TIME m_inputFrameDuration = 0;  // of the input type; 0 when it says none

    // -- Field processing. m_fields: control thread (under m_lock); m_streamFields is taken
    // from it when streaming starts and read by the streaming thread.
    FieldProcessing m_fields;
    FieldProcessing m_streamFields;
    // Streaming thread, under m_receiveLock.
    VideoFilterChain m_chain;
    AVFrame* m_filtered = nullptr;          // the picture being taken out of the chain
    REFERENCE_TIME m_nextInputTime = 0;     // for a picture that comes without times
    // Start and stop of the pictures in the chain, in order: a deinterlaced picture keeps the
    // times of the picture it comes from.
    std::deque<std::pair<REFERENCE_TIME, REFERENCE_TIME>> m_chainTimes;
    // Even film times (FilmTimes, Detelecine): where the next picture goes.
    struct FilmTimeline {
        bool started = false;
        REFERENCE_TIME next = 0;
        // The even start for a picture whose own start is `start`.
        REFERENCE_TIME Place(REFERENCE_TIME start, bool discontinuity);
    };
    FilmTimeline m_film;
};
