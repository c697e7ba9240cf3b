/*
 * Decodes MPEG-1 and MPEG-2 video with libavcodec's parser and decoder, copies or converts each
 * decoded frame into a YV12 sample, burns in the waiting subpictures, stamps the sample's times
 * and hands it to an output pin that queues pictures for its own delivery thread. Pause opens the
 * decoder and Stop closes it. In between, each video sample goes ReceiveVideo → DecodeLocked →
 * DrainFramesLocked → DeliverFrameLocked → DeliverPicture, and EndOfVideo drains what the parser
 * and decoder still hold. PictureFormat derives size, frame duration and display aspect from the
 * connected input type, and both the output pin's type negotiation and the decoder's opening use
 * it. m_decodeLock guards the codec and timing state, and m_queueLock guards the output queue and
 * its active flag.
 */
#include "filters/MpegVideoDecoder.h"

#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "graph/ThreadName.h"

namespace {

constexpr int64_t kNoTime = INT64_MIN;  // AV_NOPTS_VALUE

struct SequenceHeader {
    int32_t width = 0, height = 0;
    int aspect = 0;
    REFERENCE_TIME frameDuration = 0;
};

// ISO/IEC 13818-2 6.2.2.1 sequence_header(): 12-bit sizes, aspect and frame rate codes.
bool ParseSequenceHeader(const uint8_t* p, size_t size, SequenceHeader* out)
{
    // The bound keeps the four start-code bytes and the four header bytes read through s[3] inside
    // the buffer.
    for (size_t i = 0; i + 8 <= size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB3) {
            const uint8_t* s = p + i + 4;
            // Example: s[0]=0x2D, s[1]=0x01, s[2]=0xE0 gives width 0x2D<<4 | 0 = 720 and height
            // 0x1<<8 | 0xE0 = 480.
            out->width = int32_t(s[0]) << 4 | s[1] >> 4;
            out->height = int32_t(s[1] & 0x0F) << 8 | s[2];
            out->aspect = s[3] >> 4;
            static const REFERENCE_TIME durations[16] = {0,      417083, 416667, 400000, 333667, 333333,
                                                         200000, 166833, 166667, 0,      0,      0,
                                                         0,      0,      0,      0};
            // The low four bits index the table; a zero entry leaves frameDuration 0, so
            // PictureFormat falls back to another duration.
            out->frameDuration = durations[s[3] & 0x0F];
            return true;
        }
    }
    return false;
}

// The sequence header bytes carried by an MPEG-1 or MPEG-2 video format block.
std::pair<const uint8_t*, size_t> SequenceBytes(const CMediaType& type)
{
    size_t countAt, dataAt;
    if (type.formattype == FORMAT_MPEG2Video) {
        countAt = offsetof(Mpeg2VideoInfo, cbSequenceHeader);
        dataAt = offsetof(Mpeg2VideoInfo, dwSequenceHeader);
    } else if (type.formattype == FORMAT_MPEGVideo) {
        countAt = offsetof(Mpeg1VideoInfo, cbSequenceHeader);
        dataAt = offsetof(Mpeg1VideoInfo, bSequenceHeader);
    } else {
        return {nullptr, 0};
    }
    if (type.format.size() < dataAt)
        return {nullptr, 0};
    uint32_t count;
    std::memcpy(&count, type.format.data() + countAt, 4);
    count = uint32_t(std::min<size_t>(count, type.format.size() - dataAt));
    return {type.format.data() + dataAt, count};
}

bool IsMpegVideo(const CMediaType& type)
{
    if (!(type.majortype == MEDIATYPE_Video))
        return false;
    // Only these two subtype and format pairs pass, so an MPEG-1 payload in an MPEG-2 format block
    // is refused.
    return (type.subtype == MEDIASUBTYPE_MPEG1Payload && type.formattype == FORMAT_MPEGVideo) ||
           (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO && type.formattype == FORMAT_MPEG2Video);
}

}  // namespace

// ---- Output

CMpegVideoOutputPin::CMpegVideoOutputPin(CMpegVideoDecoder* filter)
    : CBaseOutputPin(filter, filter->FilterLock(), "Output"), m_decoder(filter)
{
}

HRESULT CMpegVideoOutputPin::Active()
{
    {
        std::lock_guard lock(m_queueLock);
        // Set before the base class activates, so that the first picture delivered afterwards is
        // allowed to create the queue.
        m_active = true;
    }
    return CBaseOutputPin::Active();
}

HRESULT CMpegVideoOutputPin::Inactive()
{
    std::shared_ptr<COutputQueue> queue;
    {
        std::lock_guard lock(m_queueLock);
        // Clearing the flag under the same lock keeps a DeliverPicture that arrives after this
        // from making a new queue.
        m_active = false;
        queue.swap(m_queue);
    }
    // The downstream is stopped already, so a delivery that waits in the queue is let go by
    // the refused downstream result; the queue goes with the last reference (here, or at the
    // end of that delivery).
    queue.reset();
    return CBaseOutputPin::Inactive();
}

std::shared_ptr<COutputQueue> CMpegVideoOutputPin::Queue()
{
    std::lock_guard lock(m_queueLock);
    return m_queue;
}

// Receive is called outside m_queueLock, so a delivery that blocks in the queue does not hold
// Inactive out. The local shared_ptr keeps the queue alive even if Inactive swaps it away
// meanwhile.
HRESULT CMpegVideoOutputPin::DeliverPicture(IMediaSample* sample)
{
    std::shared_ptr<COutputQueue> queue;
    {
        std::lock_guard lock(m_queueLock);
        if (!m_queue && m_active) {
            IPin* peer = GetConnected();
            std::unique_ptr<COutputQueue> made;
            // An unconnected peer and a failed creation both come back as E_OUTOFMEMORY.
            if (!peer || Failed(COutputQueue::Create(peer, 1, kQueuedPictures, &made)) || !made)
                return E_OUTOFMEMORY;
            m_queue = std::shared_ptr<COutputQueue>(std::move(made));
        }
        queue = m_queue;
    }
    // Inactive with no queue: the picture is refused with VFW_E_WRONG_STATE.
    if (!queue)
        return VFW_E_WRONG_STATE;
    return queue->Receive(ComPtr<IMediaSample>(sample));
}

HRESULT CMpegVideoOutputPin::DeliverEndOfStream()
{
    std::shared_ptr<COutputQueue> queue = Queue();
    // No picture has gone out since Active, so nothing is queued and the end of stream goes
    // downstream directly.
    if (!queue)
        return CBaseOutputPin::DeliverEndOfStream();
    queue->EndOfStream();
    queue->WaitUntilIdle();
    return S_OK;
}

HRESULT CMpegVideoOutputPin::DeliverBeginFlush()
{
    std::shared_ptr<COutputQueue> queue = Queue();
    if (!queue)
        return CBaseOutputPin::DeliverBeginFlush();
    queue->BeginFlush();
    return S_OK;
}

HRESULT CMpegVideoOutputPin::DeliverEndFlush()
{
    std::shared_ptr<COutputQueue> queue = Queue();
    if (!queue)
        return CBaseOutputPin::DeliverEndFlush();
    queue->EndFlush();
    return S_OK;
}

HRESULT CMpegVideoOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    std::shared_ptr<COutputQueue> queue = Queue();
    if (!queue)
        return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
    queue->NewSegment(start, stop, rate);
    return S_OK;
}

HRESULT CMpegVideoOutputPin::CheckMediaType(const CMediaType& type)
{
    // Only YV12 with either video info header is accepted. The size must equal PictureFormat's
    // exactly, so a negative (top-down) height is refused as well.
    if (!(type.majortype == MEDIATYPE_Video) || !(type.subtype == MEDIASUBTYPE_YV12) ||
        !(type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    int32_t w, h;
    REFERENCE_TIME duration;
    AspectRatio display;
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    if (!m_decoder->PictureFormat(&w, &h, &duration, &display) || !bmi || bmi->biWidth != w || bmi->biHeight != h)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpegVideoOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    int32_t w, h;
    REFERENCE_TIME duration;
    AspectRatio display;
    if (position > 1 || !m_decoder->PictureFormat(&w, &h, &duration, &display))
        return VFW_S_NO_MORE_ITEMS;
    BitmapInfoHeader bmi;
    bmi.biWidth = w;
    bmi.biHeight = h;
    bmi.biBitCount = 12;
    bmi.biCompression = FourCC('Y', 'V', '1', '2');
    // Example: 720 x 480 gives 720*480*3/2 = 518400 bytes.
    bmi.biSizeImage = uint32_t(w) * uint32_t(h) * 3 / 2;
    *type = CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YV12, position == 0 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
    type->bFixedSizeSamples = true;
    type->lSampleSize = bmi.biSizeImage;
    if (position == 0) {
        VideoInfoHeader2 vih;
        vih.rcSource = vih.rcTarget = ZRect{0, 0, w, h};
        vih.AvgTimePerFrame = duration;
        vih.dwPictAspectRatioX = display.x;
        vih.dwPictAspectRatioY = display.y;
        vih.bmiHeader = bmi;
        type->SetFormat(&vih, sizeof vih);
    } else {
        VideoInfoHeader vih;
        vih.rcSource = vih.rcTarget = ZRect{0, 0, w, h};
        vih.AvgTimePerFrame = duration;
        vih.bmiHeader = bmi;
        type->SetFormat(&vih, sizeof vih);
    }
    return S_OK;
}

HRESULT CMpegVideoOutputPin::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request)
{
    const CMediaType type = CurrentMediaType();
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    if (!bmi)
        return E_UNEXPECTED;
    AllocatorProperties asked;
    // Example: the downstream asks for 2 buffers, giving max(4, 2) + 2 = 6; a request for 8 gives
    // 10.
    asked.cBuffers = std::max(4, request->cBuffers) + kQueuedPictures;
    asked.cbBuffer = int32_t(bmi->biSizeImage);
    asked.cbAlign = std::max(1, request->cbAlign);
    asked.cbPrefix = request->cbPrefix;
    return SetBufferProperties(allocator, asked);
}

// ---- Filter

CMpegVideoDecoder::CMpegVideoDecoder()
    : CBaseFilter("VideoDecoder", CLSID_MpegVideoDecoder),
      m_output(std::make_unique<CMpegVideoOutputPin>(this)),
      m_video(std::make_unique<CForwardingInputPin>(
          this, FilterLock(), "Video",
          CForwardingInputPin::Calls{
              .check = [](const CMediaType& type) { return IsMpegVideo(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; },
              .receive = [this](IMediaSample* sample) { return ReceiveVideo(sample); },
              .endOfStream = [this] { return EndOfVideo(); },
              .reset = [this] { ResetDecoder(); },
              .outputs = {m_output.get()}})),
      // The subpictures go into the blender (its own lock); the pictures carry them out.
      m_subpicture(std::make_unique<CForwardingInputPin>(
          this, FilterLock(), "Subpicture",
          CForwardingInputPin::Calls{
              .check = [](const CMediaType& type) {
                  // Only the subtype is checked; the major type and format type are not.
                  return type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
              },
              .receive = [this](IMediaSample* sample) { return ReceiveSubpicture(sample); },
              .endOfStream = [] { return S_OK; },
              .reset = [this] { m_subpictures.Clear(); },
              .outputs = {}}))
{
}

HRESULT CMpegVideoDecoder::ReceiveSubpicture(IMediaSample* sample)
{
    uint8_t* data = nullptr;
    // A sample without data is dropped with S_OK, so the subpicture upstream keeps delivering.
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    // An untimed sample is still added, with timed false. A negative data length is clamped to 0.
    m_subpictures.Add(data, size_t(std::max(0, sample->GetActualDataLength())), timed, start);
    return S_OK;
}

CMpegVideoDecoder::~CMpegVideoDecoder()
{
    // Taking the decode lock makes the destructor wait for a Receive still decoding before the
    // codec state is freed.
    std::lock_guard lock(m_decodeLock);
    CloseDecoderLocked();
}

CBasePin* CMpegVideoDecoder::GetPin(int n)
{
    switch (n) {
    case 0: return m_video.get();
    case 1: return m_subpicture.get();
    case 2: return m_output.get();
    default: return nullptr;
    }
}

HRESULT CMpegVideoDecoder::SetPalette(const uint32_t palette[16])
{
    // A null palette is refused; otherwise the blender takes the 16 entries.
    if (!palette)
        return E_POINTER;
    m_subpictures.SetPalette(palette);
    return S_OK;
}

HRESULT CMpegVideoDecoder::SetTitleDisplayAspect(AspectRatio display)
{
    const AspectRatio r = ReduceAspect(display.x, display.y);
    // x and y are packed into one 64-bit atomic, x in the high half, so PictureFormat reads both
    // together from another thread.
    m_titleDisplay.store(uint64_t(r.x) << 32 | r.y);
    return S_OK;
}

bool CMpegVideoDecoder::PictureFormat(int32_t* width, int32_t* height, REFERENCE_TIME* frameDuration,
                                      AspectRatio* display)
{
    if (!m_video->IsConnected())
        return false;
    const CMediaType type = m_video->CurrentMediaType();
    SequenceHeader seq;
    const auto [bytes, count] = SequenceBytes(type);
    const bool haveSeq = bytes && ParseSequenceHeader(bytes, count, &seq);
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    // The absolute value lets a bitmap header with a negative height still give the size.
    int32_t w = bmi ? bmi->biWidth : 0, h = bmi ? std::abs(bmi->biHeight) : 0;
    // The sequence header supplies the size only when the bitmap header gives none usable.
    if ((w <= 0 || h <= 0) && haveSeq) {
        w = seq.width;
        h = seq.height;
    }
    // Odd sizes are refused because the chroma planes are built at w/2 and h/2; for example, 721
    // wide gives no format at all.
    if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > 4096 || h > 4096)
        return false;
    REFERENCE_TIME duration = 0;
    // The read takes the field at VideoInfoHeader's offset whatever format type is connected, and
    // only when the block has at least 48 bytes. Otherwise the sequence header's duration or
    // 333667 is used.
    if (type.format.size() >= 48)
        std::memcpy(&duration, type.format.data() + offsetof(VideoInfoHeader, AvgTimePerFrame), 8);
    if (duration <= 0)
        duration = haveSeq && seq.frameDuration ? seq.frameDuration : 333667;
    AspectRatio shown = haveSeq ? MpegSequenceDisplayAspect(seq.width, seq.height, seq.aspect, type.subtype == MEDIASUBTYPE_MPEG2_VIDEO) : AspectRatio{};
    if (!shown.Known()) {
        const uint64_t title = m_titleDisplay.load();
        shown = AspectRatio{uint32_t(title >> 32), uint32_t(title)};
    }
    // With neither the sequence header nor the title giving an aspect, the picture's own
    // width:height is used.
    if (!shown.Known())
        shown = ReduceAspect(uint64_t(w), uint64_t(h));
    *width = w;
    *height = h;
    *frameDuration = duration;
    *display = shown;
    return true;
}

HRESULT CMpegVideoDecoder::Pause()
{
    std::lock_guard lock(m_lock);
    // The decoder is opened only on the move from Stopped with the video input connected. Its
    // failure returns before the base Pause, so the filter stays stopped. The lock order, m_lock
    // then m_decodeLock, matches Stop.
    if (State() == FilterState::Stopped && m_video->IsConnected()) {
        std::lock_guard decode(m_decodeLock);
        const HRESULT hr = OpenDecoderLocked();
        if (Failed(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CMpegVideoDecoder::Stop()
{
    std::lock_guard lock(m_lock);
    // Taking m_decodeLock before the pins went inactive could deadlock: a Receive blocked in
    // delivery holds that lock until the inactive output lets it return.
    const HRESULT hr = CBaseFilter::Stop();  // inactive pins let a waiting delivery return
    std::lock_guard decode(m_decodeLock);    // wait for the Receive in progress
    CloseDecoderLocked();
    m_subpictures.Clear();
    return hr;
}

HRESULT CMpegVideoDecoder::OpenDecoderLocked()
{
    // Closing first means a second open does not leak the previous contexts.
    CloseDecoderLocked();
    const CMediaType type = m_video->CurrentMediaType();
    int32_t w, h;
    REFERENCE_TIME duration;
    AspectRatio display;
    if (!PictureFormat(&w, &h, &duration, &display))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const AVCodecID id = type.subtype == MEDIASUBTYPE_MPEG1Payload ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return E_FAIL;
    m_ctx = avcodec_alloc_context3(codec);
    m_parser = av_parser_init(id);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // If any allocation fails, everything allocated so far is freed and nothing is left half-open.
    if (!m_ctx || !m_parser || !m_packet || !m_frame) {
        CloseDecoderLocked();
        return E_OUTOFMEMORY;
    }
    // One thread more than the cores, as libavcodec chooses by itself: MPEG video decodes in
    // slices and the calling thread takes a share of them, so with no more threads than cores
    // a core idles whenever that thread is away; on a busy machine the decoding also keeps its
    // share of the cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Example: 8 cores gives 9 threads; 32 cores is capped at 16.
    m_ctx->thread_count = int(std::min(cores + 1, 16u));
    m_ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    m_ctx->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    // The 100 ns time base lets the sample's reference times pass through as packet timestamps
    // unchanged.
    m_ctx->pkt_timebase = AVRational{1, 10000000};
    // The sequence header of the format block lets a stream that starts without one decode
    // from its first picture.
    const auto [bytes, count] = SequenceBytes(type);
    if (bytes && count) {
        // The buffer is zeroed with libavcodec's input padding after the bytes. If the allocation
        // fails, the decoder opens without extradata.
        m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(count + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_ctx->extradata) {
            std::memcpy(m_ctx->extradata, bytes, count);
            m_ctx->extradata_size = int(count);
        }
    }
    // The decoder's worker threads, started while opening, take this name.
    ScopedThreadName workers("zdr-decoder");
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        CloseDecoderLocked();
        return E_FAIL;
    }
    m_width = w;
    m_height = h;
    m_frameDuration = duration;
    m_streamDisplay = display;
    // The output aspect is known only for a connected output with a video info header 2. With the
    // plain video info header it stays 0:0, and DeliverFrameLocked never signals a shape change.
    m_outputDisplay = {};
    if (m_output->IsConnected()) {
        const CMediaType out = m_output->CurrentMediaType();
        if (const VideoInfoHeader2* vih2 = out.formattype == FORMAT_VideoInfo2 ? out.FormatAs<VideoInfoHeader2>() : nullptr)
            m_outputDisplay = ReduceAspect(vih2->dwPictAspectRatioX, vih2->dwPictAspectRatioY);
    }
    // The timing state and drained flag start fresh for each open.
    m_haveLast = false;
    m_drained = false;
    return S_OK;
}

void CMpegVideoDecoder::CloseDecoderLocked()
{
    // Each pointer is nulled as it is freed, so a second call does nothing.
    if (m_parser) {
        av_parser_close(m_parser);
        m_parser = nullptr;
    }
    if (m_ctx)
        avcodec_free_context(&m_ctx);
    if (m_packet)
        av_packet_free(&m_packet);
    if (m_frame)
        av_frame_free(&m_frame);
    if (m_convert) {
        sws_freeContext(m_convert);
        m_convert = nullptr;
    }
}

void CMpegVideoDecoder::ResetDecoder()
{
    std::lock_guard decode(m_decodeLock);
    // Without an open decoder there is nothing to reset.
    if (!m_ctx)
        return;
    avcodec_flush_buffers(m_ctx);
    if (m_parser) {
        // Recreating the parser drops any partial picture bytes it buffered before the flush.
        av_parser_close(m_parser);
        m_parser = av_parser_init(m_ctx->codec_id);
    }
    m_haveLast = false;
    m_drained = false;
}

HRESULT CMpegVideoDecoder::ReceiveVideo(IMediaSample* sample)
{
    std::lock_guard decode(m_decodeLock);
    if (!m_ctx || !m_parser)
        return VFW_E_WRONG_STATE;
    // After the end-of-stream drain, the decoder takes no new packets until it is flushed. This
    // lets a stream continue after EndOfVideo.
    if (m_drained) {
        avcodec_flush_buffers(m_ctx);
        m_drained = false;
    }
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without a time passes kNoTime, so the parser gives the picture no stamp.
    const int64_t pts = Succeeded(sample->GetTime(&start, &stop)) ? start : kNoTime;
    // After a discontinuity the next stamp is taken as it is, even if it goes back.
    if (sample->IsDiscontinuity() == S_OK && pts != kNoTime)
        m_haveLast = false;
    return DecodeLocked(data, sample->GetActualDataLength(), pts);
}

HRESULT CMpegVideoDecoder::EndOfVideo()
{
    {
        std::lock_guard decode(m_decodeLock);
        // The drain runs once, and the decode lock is released before the end of stream goes
        // downstream, because that delivery waits for the queue to empty.
        if (m_ctx && m_parser && !m_drained) {
            DecodeLocked(nullptr, 0, kNoTime);
            m_drained = true;
        }
    }
    return m_output->GetConnected() ? m_output->DeliverEndOfStream() : S_OK;
}

HRESULT CMpegVideoDecoder::DecodeLocked(const uint8_t* data, int size, int64_t pts)
{
    const bool draining = data == nullptr;
    HRESULT result = S_OK;
    do {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser consumes input and may return one complete picture's packet. When draining,
        // the null input makes it return the last picture it buffered.
        const int used = av_parser_parse2(m_parser, m_ctx, &out, &outSize, data, size, pts, kNoTime, 0);
        // With input left, a call that consumes nothing and outputs nothing ends the loop instead
        // of spinning.
        if (used < 0 || (!draining && used == 0 && outSize == 0))
            break;
        if (data) {
            data += used;
            size -= used;
        }
        pts = kNoTime;  // the stamp belongs to the picture that starts in this packet only
        if (outSize > 0) {
            m_packet->data = out;
            m_packet->size = outSize;
            m_packet->pts = m_parser->pts;
            m_packet->dts = kNoTime;
            // Corrupt data is concealed by the decoder; a refused packet is skipped.
            if (avcodec_send_packet(m_ctx, m_packet) == AVERROR(EAGAIN)) {
                result = DrainFramesLocked();
                avcodec_send_packet(m_ctx, m_packet);
            }
            av_packet_unref(m_packet);
            const HRESULT hr = DrainFramesLocked();
            if (hr != S_OK)
                result = hr;
        } else if (draining) {
            break;
        }
        // A downstream S_FALSE or failure stops feeding the rest of the sample's bytes.
        if (result != S_OK)
            return result;
    } while (draining || size > 0);
    if (draining) {
        // The null packet makes the decoder release the frames it still holds for reordering.
        avcodec_send_packet(m_ctx, nullptr);
        result = DrainFramesLocked();
    }
    return result;
}

HRESULT CMpegVideoDecoder::DrainFramesLocked()
{
    for (;;) {
        const int err = avcodec_receive_frame(m_ctx, m_frame);
        if (err < 0)
            return S_OK;  // EAGAIN, end of stream, or a decoding error that was concealed
        // Each frame is delivered and then released. The first result other than S_OK stops the
        // loop and is returned.
        const HRESULT hr = DeliverFrameLocked(m_frame);
        av_frame_unref(m_frame);
        if (hr != S_OK)
            return hr;
    }
}

AspectRatio CMpegVideoDecoder::FrameDisplayAspectLocked(const AVFrame* frame) const
{
    const AVRational sar = frame->sample_aspect_ratio;
    // Only a positive sample aspect from the decoder and a known frame size give the picture's own
    // aspect; otherwise the connection's is used.
    if (sar.num > 0 && sar.den > 0 && frame->width > 0 && frame->height > 0)
        return DisplayAspectOf(frame->width, frame->height, AspectRatio{uint32_t(sar.num), uint32_t(sar.den)});
    return m_streamDisplay;
}

HRESULT CMpegVideoDecoder::DeliverFrameLocked(AVFrame* frame)
{
    // Example: 333667 with repeat_pict 1 gives 333667*3/2 = 500500; with repeat_pict 0 it stays
    // 333667.
    const REFERENCE_TIME duration = m_frameDuration * (2 + std::max(0, frame->repeat_pict)) / 2;
    const int64_t pts = frame->best_effort_timestamp != kNoTime ? frame->best_effort_timestamp : frame->pts;
    REFERENCE_TIME start;
    // A stamp is used only if it is later than the last start. Example: last start 1000000, stop
    // 1333667, and a new pts of 900000 gives start 1333667. The first picture without a stamp
    // starts at 0.
    if (pts != kNoTime && (!m_haveLast || pts > m_lastStart))
        start = pts;
    else if (m_haveLast)
        start = m_nextTime;
    else
        start = 0;
    const REFERENCE_TIME stop = start + duration;
    // The timing advances even with the output unconnected, so times stay continuous once it
    // connects.
    m_haveLast = true;
    m_lastStart = start;
    m_nextTime = stop;

    if (!m_output->GetConnected())
        return S_OK;
    ComPtr<IMediaSample> sample;
    HRESULT hr = m_output->GetDeliveryBuffer(&sample);
    if (Failed(hr))
        return hr;
    uint8_t* dst = nullptr;
    sample->GetPointer(&dst);
    const int32_t w = m_width, h = m_height;
    const size_t size = size_t(w) * h * 3 / 2;
    // A sample smaller than the full picture ends delivery with E_FAIL.
    if (!dst || size_t(sample->GetSize()) < size)
        return E_FAIL;

    // Example at 720 x 480: Y at 0, V at 345600, U at 432000, 518400 bytes in all.
    uint8_t* planes[3] = {dst, dst + size_t(w) * h, dst + size_t(w) * h * 5 / 4};  // Y, V, U
    const int pitches[3] = {w, w / 2, w / 2};
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    if (planar420 && frame->width == w && frame->height == h) {
        // libavcodec's planes are Y, U, V, so output V is read from plane 2 and U from plane 1.
        const int src[3] = {0, 2, 1};
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? h : h / 2;
            for (int r = 0; r < rows; ++r)
                std::memcpy(planes[p] + size_t(r) * pitches[p],
                            frame->data[src[p]] + size_t(r) * frame->linesize[src[p]], size_t(pitches[p]));
        }
    } else {
        // Another layout or a size change on the stream: converted to the connected size.
        m_convert = sws_getCachedContext(m_convert, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_convert)
            return S_OK;  // the picture is dropped
        // swscale writes Y, U, V order, so U goes into planes[2] and V into planes[1], keeping the
        // YV12 layout.
        uint8_t* dstPlanes[4] = {planes[0], planes[2], planes[1], nullptr};
        const int dstPitches[4] = {w, w / 2, w / 2, 0};
        sws_scale(m_convert, frame->data, frame->linesize, 0, frame->height, dstPlanes, dstPitches);
    }

    // Subpictures are drawn into the finished output buffer, chosen by the picture's start time.
    m_subpictures.Blend(start, dst, w, h);

    // A picture of another shape than the output type says: it carries the new type.
    if (m_outputDisplay.Known()) {
        const AspectRatio shown = FrameDisplayAspectLocked(frame);
        if (shown.Known() && !(shown == m_outputDisplay)) {
            CMediaType changed = m_output->CurrentMediaType();
            if (VideoInfoHeader2* vih2 = changed.FormatAs<VideoInfoHeader2>()) {
                vih2->dwPictAspectRatioX = shown.x;
                vih2->dwPictAspectRatioY = shown.y;
                // The new type rides on this sample and becomes the pin's current type, so later
                // pictures are compared with it and do not repeat the change.
                sample->SetMediaType(&changed);
                m_output->SetMediaType(changed);
                m_outputDisplay = shown;
            }
        }
    }

    // What the stream says of the picture's fields (the conversion decides what to do with it).
    if (auto flags = QueryInterface<IMediaSample2>(sample)) {
        uint32_t f = 0;
        if (!frame->interlaced_frame)
            f |= AM_VIDEO_FLAG_WEAVE;
        if (frame->top_field_first)
            f |= AM_VIDEO_FLAG_FIELD1FIRST;
        if (frame->repeat_pict > 0)
            f |= AM_VIDEO_FLAG_REPEAT_FIELD;
        flags->SetTypeSpecificFlags(f);
    }

    // The length is always the full planar size, whichever path filled the buffer.
    sample->SetActualDataLength(int32_t(size));
    REFERENCE_TIME t0 = start, t1 = stop;
    sample->SetTime(&t0, &t1);
    sample->SetSyncPoint(true);
    hr = m_output->DeliverPicture(sample.Get());
    // S_FALSE is passed on so DecodeLocked stops feeding, failures pass unchanged, and any other
    // success becomes S_OK.
    return hr == S_FALSE ? S_FALSE : (Failed(hr) ? hr : S_OK);
}
