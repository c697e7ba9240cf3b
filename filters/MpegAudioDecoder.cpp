/*
 * Decodes one audio stream to 16-bit interleaved PCM. Pause opens the decoding state for the input
 * type and Stop and the destructor close it; the forwarding input pin calls ReceiveAudio for each
 * sample, EndOfAudio at end of stream and ResetDecoder on a flush. Compressed data goes from the
 * parser to the decoder, then through DrainLocked and ConvertFrameLocked; LPCM goes through
 * LpcmLocked. Both paths end in DeliverPcmLocked, which splits the PCM into output samples and
 * stamps them from m_anchor plus the frames counted since. m_next keeps the end of the last
 * delivered sample, so untimed data or stamps only slightly off continue from it.
 */
#include "filters/MpegAudioDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int64_t kNoTime = INT64_MIN;  // AV_NOPTS_VALUE
// A stamp this close to where the samples counted so far end is taken as that point: DVD
// LPCM stamps mark the first whole frame of a packet, not its first byte, and stamps carry
// rounding; only a real jump restarts the count.
constexpr REFERENCE_TIME kResync = 200000;  // 20 ms

bool IsAudioInput(const CMediaType& type)
{
    if (!(type.majortype == MEDIATYPE_Audio))
        return false;
    const Guid& s = type.subtype;
    if (s == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
        const WaveFormatEx* wfx = type.FormatAs<WaveFormatEx>();
        // LpcmLocked uses these channel, rate and bit-depth fields as they stand, so they are
        // checked only here.
        return wfx && wfx->nChannels >= 1 && wfx->nChannels <= 8 && wfx->nSamplesPerSec > 0 &&
               (wfx->wBitsPerSample == 16 || wfx->wBitsPerSample == 20 || wfx->wBitsPerSample == 24);
    }
    return s == MEDIASUBTYPE_DOLBY_AC3 || s == MEDIASUBTYPE_DTS || s == MEDIASUBTYPE_WAVE_DTS ||
           s == MEDIASUBTYPE_MPEG1AudioPayload || s == MEDIASUBTYPE_MP3;
}

// The MPEG audio layer of the first frame header in the data (ISO/IEC 11172-3 2.4.1.3), or 0.
int MpegAudioLayer(const uint8_t* p, int size)
{
    // Looks for an 11-bit sync and rejects headers whose layer, bitrate index or rate index is
    // reserved. Layer bits 3, 2 and 1 mean layers 1, 2 and 3: a second byte of 0xFD has layer bits
    // 2, and 4 - 2 gives layer 2.
    for (int i = 0; i + 4 <= size; ++i) {
        if (p[i] == 0xFF && (p[i + 1] & 0xE0) == 0xE0) {
            const int layer = (p[i + 1] >> 1) & 3;
            const int bitrate = p[i + 2] >> 4;
            const int rate = (p[i + 2] >> 2) & 3;
            if (layer != 0 && bitrate != 15 && rate != 3)
                return 4 - layer;
        }
    }
    return 0;
}

CMediaType PcmType(int channels, int rate)
{
    CMediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    WaveFormatEx wfx;
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = uint16_t(channels);
    wfx.nSamplesPerSec = uint32_t(rate);
    wfx.wBitsPerSample = 16;
    // Two bytes per channel per frame: 6 channels at 48000 Hz give a block of 12 bytes and 576000
    // bytes per second.
    wfx.nBlockAlign = uint16_t(2 * channels);
    wfx.nAvgBytesPerSec = uint32_t(rate) * wfx.nBlockAlign;
    mt.SetFormat(&wfx, sizeof wfx);
    mt.bFixedSizeSamples = true;
    mt.lSampleSize = wfx.nBlockAlign;
    return mt;
}

}  // namespace

// ---- Pins

CMpegAudioOutputPin::CMpegAudioOutputPin(CMpegAudioDecoder* filter)
    : CBaseOutputPin(filter, filter->FilterLock(), "Output"), m_decoder(filter)
{
}

HRESULT CMpegAudioOutputPin::CheckMediaType(const CMediaType& type)
{
    CMediaType offered;
    if (!m_decoder->OutputType(&offered))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Only the exact type that OutputType builds from the current input is accepted.
    return type == offered ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpegAudioOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !m_decoder->OutputType(type))
        return VFW_S_NO_MORE_ITEMS;
    return S_OK;
}

HRESULT CMpegAudioOutputPin::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request)
{
    AllocatorProperties asked;
    // At least the filter's own buffer count and size are asked for, or more when the downstream
    // pin asked for more.
    asked.cBuffers = std::max(CMpegAudioDecoder::kOutputBuffers, request->cBuffers);
    asked.cbBuffer = std::max(CMpegAudioDecoder::kOutputBufferBytes, request->cbBuffer);
    asked.cbAlign = std::max(1, request->cbAlign);
    asked.cbPrefix = request->cbPrefix;
    return SetBufferProperties(allocator, asked);
}

// ---- Filter

CMpegAudioDecoder::CMpegAudioDecoder()
    : CBaseFilter("AudioDecoder", CLSID_MpegAudioDecoder),
      m_output(std::make_unique<CMpegAudioOutputPin>(this)),
      m_input(std::make_unique<CForwardingInputPin>(
          this, FilterLock(), "Audio",
          CForwardingInputPin::Calls{
              .check = [](const CMediaType& type) { return IsAudioInput(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; },
              .receive = [this](IMediaSample* sample) { return ReceiveAudio(sample); },
              .endOfStream = [this] { return EndOfAudio(); },
              .reset = [this] { ResetDecoder(); },
              .outputs = {m_output.get()}}))
{
}

CMpegAudioDecoder::~CMpegAudioDecoder()
{
    std::lock_guard lock(m_decodeLock);
    CloseLocked();
}

CBasePin* CMpegAudioDecoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_input.get()) : n == 1 ? m_output.get() : nullptr;
}

bool CMpegAudioDecoder::OutputType(CMediaType* type)
{
    if (!m_input->IsConnected())
        return false;
    const CMediaType in = m_input->CurrentMediaType();
    const WaveFormatEx* wfx = in.FormatAs<WaveFormatEx>();
    // An input format with no channel count or no rate falls back to stereo at 48000 Hz. Decoded
    // frames that differ from this later bring a type change in DeliverPcmLocked.
    int channels = wfx && wfx->nChannels ? wfx->nChannels : 2;
    int rate = wfx && wfx->nSamplesPerSec ? int(wfx->nSamplesPerSec) : 48000;
    *type = PcmType(channels, rate);
    return true;
}

HRESULT CMpegAudioDecoder::Pause()
{
    std::lock_guard lock(m_lock);
    // The decoding state is opened only on leaving Stopped with a connected input. If opening
    // fails, CBaseFilter::Pause is never reached and the filter stays stopped.
    if (State() == FilterState::Stopped && m_input->IsConnected()) {
        std::lock_guard decode(m_decodeLock);
        const HRESULT hr = OpenLocked();
        if (Failed(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CMpegAudioDecoder::Stop()
{
    std::lock_guard lock(m_lock);
    const HRESULT hr = CBaseFilter::Stop();
    // The base stop runs first. The decoding state is then freed under m_decodeLock, so a
    // ReceiveAudio already running finishes before its decoder goes away.
    std::lock_guard decode(m_decodeLock);
    CloseLocked();
    return hr;
}

HRESULT CMpegAudioDecoder::OpenLocked()
{
    // Reopening always starts from a closed state, which also drops carried LPCM bytes and timing
    // continuity.
    CloseLocked();
    const CMediaType in = m_input->CurrentMediaType();
    const WaveFormatEx* wfx = in.FormatAs<WaveFormatEx>();
    CMediaType out = m_output->CurrentMediaType();
    const WaveFormatEx* owfx = out.FormatAs<WaveFormatEx>();
    // These start from the connected output type, so DeliverPcmLocked marks a type change only
    // when the decoded audio differs from it.
    m_outChannels = owfx ? owfx->nChannels : 0;
    m_outRate = owfx ? int(owfx->nSamplesPerSec) : 0;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        return E_OUTOFMEMORY;
    if (in.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
        m_coding = Coding::Lpcm;
        // LPCM needs no codec context; the format fields are used as IsAudioInput accepted them.
        m_lpcmBits = wfx->wBitsPerSample;
        m_lpcmChannels = wfx->nChannels;
        m_lpcmRate = int(wfx->nSamplesPerSec);
        return S_OK;
    }
    if (in.subtype == MEDIASUBTYPE_DOLBY_AC3) {
        m_coding = Coding::Ac3;
        return OpenCodecLocked(AV_CODEC_ID_AC3) ? S_OK : E_FAIL;
    }
    if (in.subtype == MEDIASUBTYPE_DTS || in.subtype == MEDIASUBTYPE_WAVE_DTS) {
        m_coding = Coding::Dts;
        return OpenCodecLocked(AV_CODEC_ID_DTS) ? S_OK : E_FAIL;
    }
    // MPEG audio: the layer is read from the first frame header.
    m_coding = Coding::Mpeg;
    // An MP3 subtype opens its codec at once. An MPEG-1 payload waits until ReceiveAudio reads the
    // layer from the data.
    if (in.subtype == MEDIASUBTYPE_MP3)
        return OpenCodecLocked(AV_CODEC_ID_MP3) ? S_OK : E_FAIL;
    return S_OK;
}

bool CMpegAudioDecoder::OpenCodecLocked(int codecId)
{
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    m_parser = av_parser_init(codecId);
    if (!m_ctx || !m_parser)
        return false;
    // Stamps given to the parser are REFERENCE_TIME, so a time base of 1/10000000 makes frame
    // stamps come back in the same units.
    m_ctx->pkt_timebase = AVRational{1, 10000000};
    return avcodec_open2(m_ctx, codec, nullptr) >= 0;
}

void CMpegAudioDecoder::CloseLocked()
{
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
    if (m_swr)
        swr_free(&m_swr);
    // The value -1 matches no sample format, so the next frame rebuilds the converter.
    m_swrFormat = -1;
    m_carry.clear();
    m_haveNext = false;
    m_drained = false;
}

void CMpegAudioDecoder::ResetDecoder()
{
    std::lock_guard decode(m_decodeLock);
    if (m_ctx) {
        // The codec is flushed and its parser is replaced by a fresh one for the same codec id,
        // which drops bytes parsed before the flush.
        avcodec_flush_buffers(m_ctx);
        const int id = m_ctx->codec_id;
        if (m_parser)
            av_parser_close(m_parser);
        m_parser = av_parser_init(id);
    }
    if (m_swr)
        swr_free(&m_swr);
    m_swrFormat = -1;
    m_carry.clear();
    // With m_haveNext cleared, the first output after a flush takes its own stamp instead of
    // continuing from the old position.
    m_haveNext = false;
    m_drained = false;
}

HRESULT CMpegAudioDecoder::ReceiveAudio(IMediaSample* sample)
{
    std::lock_guard decode(m_decodeLock);
    // A sample that carries a new type (the splitter switched to another track, perhaps of
    // another coding) starts a new decoder for it; the input pin has taken the type already.
    if (CMediaType changed; sample->GetMediaType(&changed) == S_OK) {
        if (const HRESULT hr = OpenLocked(); Failed(hr))
            return hr;
    }
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    const int size = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    if (m_coding == Coding::Lpcm)
        return LpcmLocked(data, size, timed, start);
    // An MPEG-1 payload opens its codec on the first sample that holds a valid header, and samples
    // before it are dropped. If opening fails, both the parser and the context are freed so the
    // next sample tries again.
    if (m_coding == Coding::Mpeg && !m_ctx) {
        const int layer = MpegAudioLayer(data, size);
        if (layer == 0)
            return S_OK;  // nothing decodable yet
        const int id = layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
        if (!OpenCodecLocked(id)) {
            if (m_parser) {
                av_parser_close(m_parser);
                m_parser = nullptr;
            }
            if (m_ctx)
                avcodec_free_context(&m_ctx);
            return S_OK;
        }
    }
    if (!m_ctx || !m_parser)
        return S_OK;
    // After an end-of-stream drain the decoder takes no new packets until it is flushed, so the
    // first data after the drain flushes it first.
    if (m_drained) {
        avcodec_flush_buffers(m_ctx);
        m_drained = false;
    }
    return DecodeLocked(data, size, timed ? start : kNoTime);
}

HRESULT CMpegAudioDecoder::EndOfAudio()
{
    {
        std::lock_guard decode(m_decodeLock);
        // m_drained limits draining to once, so a second end of stream sends no second flush
        // packet.
        if (m_ctx && m_parser && !m_drained) {
            DecodeLocked(nullptr, 0, kNoTime);
            m_drained = true;
        }
    }
    // End of stream goes downstream even when no decoder is open.
    return m_output->GetConnected() ? m_output->DeliverEndOfStream() : S_OK;
}

HRESULT CMpegAudioDecoder::DecodeLocked(const uint8_t* data, int size, int64_t pts)
{
    const bool draining = data == nullptr;
    HRESULT result = S_OK;
    do {
        uint8_t* out = nullptr;
        int outSize = 0;
        // Only the first call passes the sample's stamp, because pts is reset below. The parser
        // attaches that stamp to the frame starting in these bytes and reports it in
        // m_parser->pts.
        const int used = av_parser_parse2(m_parser, m_ctx, &out, &outSize, data, size, pts, kNoTime, 0);
        // The loop stops on a parser error, or when input remains but the parser neither used nor
        // emitted any bytes, which would otherwise repeat forever.
        if (used < 0 || (!draining && used == 0 && outSize == 0))
            break;
        // While draining, data is null and size is 0, and the parser is called again and again to
        // release its last frame.
        if (data) {
            data += used;
            size -= used;
        }
        pts = kNoTime;
        if (outSize > 0) {
            m_packet->data = out;
            m_packet->size = outSize;
            m_packet->pts = m_parser->pts;
            m_packet->dts = kNoTime;
            avcodec_send_packet(m_ctx, m_packet);  // a broken frame is skipped
            av_packet_unref(m_packet);
            result = DrainLocked();
        } else if (draining) {
            break;
        }
        if (result != S_OK)
            return result;
    } while (draining || size > 0);
    if (draining) {
        // The null packet makes the decoder return the frames it still holds.
        avcodec_send_packet(m_ctx, nullptr);
        result = DrainLocked();
    }
    return result;
}

HRESULT CMpegAudioDecoder::DrainLocked()
{
    for (;;) {
        // Frames are read until the decoder wants more input or has finished; any negative return
        // ends the loop.
        if (avcodec_receive_frame(m_ctx, m_frame) < 0)
            return S_OK;
        const HRESULT hr = ConvertFrameLocked(m_frame);
        av_frame_unref(m_frame);
        if (hr != S_OK)
            return hr;
    }
}

HRESULT CMpegAudioDecoder::ConvertFrameLocked(AVFrame* frame)
{
    const int channels = frame->ch_layout.nb_channels;
    const int rate = frame->sample_rate;
    // Frames with an impossible channel count or rate, or with no samples, are skipped.
    if (channels <= 0 || channels > 8 || rate <= 0 || frame->nb_samples <= 0)
        return S_OK;
    // The converter is rebuilt whenever the frame's format, channel count or rate differs from the
    // one it was set up for. It keeps the frame's own layout on both sides, so only the sample
    // format changes, to interleaved S16.
    if (!m_swr || m_swrFormat != frame->format || m_swrChannels != channels || m_swrRate != rate) {
        if (m_swr)
            swr_free(&m_swr);
        AVChannelLayout layout;
        if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
            return S_OK;
        const int err = swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_S16, rate, &layout,
                                            AVSampleFormat(frame->format), rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (err < 0 || !m_swr || swr_init(m_swr) < 0) {
            if (m_swr)
                swr_free(&m_swr);
            return S_OK;
        }
        m_swrFormat = frame->format;
        m_swrChannels = channels;
        m_swrRate = rate;
    }
    // The buffer holds exactly the output count passed to swr_convert: nb_samples + 32 frames of
    // channels x 2 bytes.
    m_pcm.resize(size_t(frame->nb_samples + 32) * channels * 2);
    uint8_t* out[1] = {m_pcm.data()};
    const int n = swr_convert(m_swr, out, frame->nb_samples + 32, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n <= 0)
        return S_OK;
    const int64_t pts = frame->best_effort_timestamp != kNoTime ? frame->best_effort_timestamp : frame->pts;
    // A frame with no stamp, or with a stamp within kResync of m_next, continues at m_next. With
    // m_next at 1000000, pts 1050000 continues at 1000000, while pts 1300000 (30 ms off) starts at
    // 1300000.
    REFERENCE_TIME start = m_haveNext ? m_next : 0;
    if (pts != kNoTime && (!m_haveNext || std::abs(pts - m_next) > kResync))
        start = pts;
    return DeliverPcmLocked(m_pcm.data(), size_t(n) * channels * 2, channels, rate, start);
}

HRESULT CMpegAudioDecoder::LpcmLocked(const uint8_t* data, int size, bool timed, REFERENCE_TIME start)
{
    const int ch = m_lpcmChannels;
    // Bytes of one group and the 16-bit sample frames it gives: 16-bit samples one frame at
    // a time; 20 and 24-bit samples in groups of two frames whose first 4 x channels bytes
    // hold the top 16 bits of each sample.
    const int groupBytes = m_lpcmBits == 16 ? 2 * ch : m_lpcmBits == 20 ? 5 * ch : 6 * ch;
    const int groupFrames = m_lpcmBits == 16 ? 1 : 2;
    // A timed sample restarts the count only when its stamp, less any carried frames, is more than
    // kResync from m_next. An untimed sample continues from m_next, or starts at 0 when nothing
    // has been delivered yet.
    if (timed && m_haveNext) {
        const int carriedFrames = int(m_carry.size()) / groupBytes * groupFrames;
        const REFERENCE_TIME stamped = start - REFERENCE_TIME(carriedFrames) * 10000000 / m_lpcmRate;
        start = std::abs(stamped - m_next) > kResync ? stamped : m_next;
    } else if (!timed) {
        start = m_haveNext ? m_next : 0;
    }
    m_carry.insert(m_carry.end(), data, data + std::max(0, size));
    // Only whole groups are converted, and the rest stays in m_carry for the next sample. For
    // 20-bit stereo a group is 10 bytes and gives 2 frames.
    const size_t groups = m_carry.size() / size_t(groupBytes);
    if (groups == 0)
        return S_OK;
    m_pcm.resize(groups * size_t(groupFrames) * ch * 2);
    uint8_t* out = m_pcm.data();
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* in = m_carry.data() + g * size_t(groupBytes);
        for (int s = 0; s < groupFrames * ch; ++s) {
            // Swaps each big-endian 16-bit value to little-endian. For 20 and 24-bit groups the
            // loop covers only the first 4 x channels bytes, and the low bits that follow in the
            // group are left out.
            out[0] = in[2 * s + 1];
            out[1] = in[2 * s];
            out += 2;
        }
    }
    m_carry.erase(m_carry.begin(), m_carry.begin() + ptrdiff_t(groups * size_t(groupBytes)));
    return DeliverPcmLocked(m_pcm.data(), m_pcm.size(), ch, m_lpcmRate, start);
}

HRESULT CMpegAudioDecoder::DeliverPcmLocked(const uint8_t* pcm, size_t bytes, int channels, int rate,
                                            REFERENCE_TIME start)
{
    const size_t frameBytes = size_t(channels) * 2;
    bool changed = channels != m_outChannels || rate != m_outRate;
    // Times count sample frames from the last stamp taken, so that they do not drift.
    if (!m_haveNext || start != m_next || changed) {
        m_anchor = start;
        m_anchorFrames = 0;
    }
    while (bytes >= frameBytes) {
        if (!m_output->GetConnected())
            return S_OK;
        ComPtr<IMediaSample> sample;
        HRESULT hr = m_output->GetDeliveryBuffer(&sample);
        if (Failed(hr))
            return hr;
        uint8_t* dst = nullptr;
        sample->GetPointer(&dst);
        // Room is rounded down to whole sample frames, so no frame is split between two samples.
        const size_t room = size_t(sample->GetSize()) / frameBytes * frameBytes;
        const size_t take = std::min(bytes, room);
        if (!dst || take == 0)
            return E_FAIL;
        std::memcpy(dst, pcm, take);
        sample->SetActualDataLength(int32_t(take));
        m_anchorFrames += int64_t(take / frameBytes);
        // With anchor 0, rate 48000 and 1920 frames delivered, the stop is 400000, which is 40 ms.
        REFERENCE_TIME stop = m_anchor + m_anchorFrames * 10000000 / rate;
        sample->SetTime(&start, &stop);
        // Only the first sample of the run carries the new type, and the pin's type is set with
        // it. Later samples are compared against m_outChannels and m_outRate.
        if (changed) {
            const CMediaType type = PcmType(channels, rate);
            sample->SetMediaType(&type);
            m_output->SetMediaType(type);
            m_outChannels = channels;
            m_outRate = rate;
            changed = false;
        }
        // m_next is set before Deliver, so even a failed delivery leaves continuity at the end of
        // this sample.
        m_haveNext = true;
        m_next = stop;
        start = stop;
        pcm += take;
        bytes -= take;
        hr = m_output->Deliver(sample.Get());
        // Any result other than S_OK, S_FALSE included, ends the run, and the PCM still left is
        // not delivered.
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}
