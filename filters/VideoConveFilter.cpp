/*
 * Converts YV12 pictures into an output picture of a chosen size: it crops, scales the crop into a
 * fit rectangle, fills the rest with black, then adjusts brightness, hue and saturation and blends
 * a watermark. Settings come from the control side under m_lock, as atomics for the colours, or
 * through a pending slot that is picked up before the next picture. BuildGeometryLocked turns them
 * into a VideoConvGeometry and a scaler, which ConvertPicture uses. When field processing is
 * active, Receive sends pictures through a filter chain instead of the plain transform; each
 * picture the chain gives back is converted and delivered, and end of stream, new segments and
 * flushes either drain the chain or drop it. Pictures are in YV12 order (Y, V, U) here and in
 * libav order (Y, U, V) in the chain, so the planes are swapped each way.
 */
#include "filters/VideoConveFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr double kPi = 3.1415926;

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

bool IsVideoInfo(const Guid& format) { return format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2; }

// Copies `rows` rows of `width` bytes between two pitches.
void CopyRows(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int rows)
{
    // Offsets are worked out in size_t so that pitch times row does not overflow int on large
    // pictures.
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * dstPitch, src + size_t(r) * srcPitch, size_t(width));
}

void FillRect(uint8_t* plane, int pitch, int x, int y, int width, int rows, uint8_t value)
{
    // A band of zero width or height writes nothing; this is what happens when a padding side has
    // no margin.
    if (width <= 0 || rows <= 0)
        return;
    for (int r = 0; r < rows; ++r)
        std::memset(plane + size_t(y + r) * pitch + x, value, size_t(width));
}

}  // namespace

CMyVideoConveFilter::CMyVideoConveFilter() : CTransformFilter("VideoConver", CLSID_MyVideoConver)
{
    // Builds 361 entries for -180 to 180 degrees, indexed by angle + 180, in fixed point scaled by
    // 128: i = 180 is 0 degrees, with sine 0 and cosine 128.
    for (int i = 0; i <= 360; ++i) {
        const double angle = (i - 180) * kPi / 180.0;
        m_sin[i] = int16_t(std::trunc(std::sin(angle) * 128.0));
        m_cos[i] = int16_t(std::trunc(std::cos(angle) * 128.0));
    }
}

CMyVideoConveFilter::~CMyVideoConveFilter()
{
    ReleaseGeometry();
    m_chain.Close();
    av_frame_free(&m_filtered);
}

void CMyVideoConveFilter::ReleaseGeometry()
{
    // The pointer is cleared after freeing, so calling this again, as rebuilding and the
    // destructor do, frees nothing twice.
    if (m_scaler) {
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }
}

// ---- IMyVideoConvFilter

HRESULT CMyVideoConveFilter::SetRects(int32_t zoomMode, ZRect crop, ZRect output)
{
    std::lock_guard lock(m_lock);
    m_zoomMode = zoomMode;
    m_crop = crop;
    m_outputRect = output;
    // Drops any change left pending by UpdateRects, so it cannot overwrite these rectangles at the
    // next picture.
    m_rectsChanged.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetSaturation(int32_t value)
{
    // Adjust multiplies the chroma by saturation >> 6, so 64 leaves colours as they are and 0
    // makes the picture grey.
    m_saturation.store(std::clamp(value, 0, 128), std::memory_order_relaxed);
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetHue(int32_t angle)
{
    // The angle in degrees is later used as a table index, hue + 180, which the clamp keeps within
    // 0 to 360.
    m_hue.store(std::clamp(angle, -180, 180), std::memory_order_relaxed);
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetBrightness(int32_t value)
{
    // Adjust multiplies luma by brightness >> 7, so 128 leaves it as it is.
    m_brightness.store(std::clamp(value, 0, 256), std::memory_order_relaxed);
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetOutputSampleAspect(AspectRatio sample)
{
    std::lock_guard lock(m_lock);
    // An aspect that is unknown, or that stays unknown once reduced, becomes square samples.
    m_outputSample = sample.Known() ? ReduceAspect(sample.x, sample.y) : AspectRatio{1, 1};
    if (!m_outputSample.Known())
        m_outputSample = {1, 1};
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetFieldProcessing(FieldProcessing processing)
{
    std::lock_guard lock(m_lock);
    m_fields = processing;
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetSourceDisplayAspect(AspectRatio display)
{
    std::lock_guard lock(m_lock);
    // Used only when the input type gives no picture aspect of its own.
    m_sourceDisplay = ReduceAspect(display.x, display.y);
    return S_OK;
}

HRESULT CMyVideoConveFilter::UpdateRects(int32_t zoomMode, ZRect crop)
{
    // Only empty crops and crops with a negative origin are refused here; whether the crop fits
    // inside the picture is checked when the geometry is built.
    if (crop.Width() <= 0 || crop.Height() <= 0 || crop.left < 0 || crop.top < 0)
        return E_INVALIDARG;
    if (!InputPin()->IsConnected()) {
        // Not connected: as SetRects, with the output rectangle kept; the connection fits it.
        std::lock_guard lock(m_lock);
        m_zoomMode = zoomMode;
        m_crop = crop;
        m_rectsChanged.store(false, std::memory_order_release);
        return S_OK;
    }
    // Connected, streaming or not (a graph built and not yet run): the geometry of the
    // connection is refitted before the next picture.
    std::lock_guard lock(m_pendingLock);
    m_pendingZoom = zoomMode;
    m_pendingCrop = crop;
    m_rectsChanged.store(true, std::memory_order_release);
    return S_OK;
}

void CMyVideoConveFilter::SetTextRasterizer(std::shared_ptr<ITextRasterizer> rasterizer)
{
    m_rasterizer = std::move(rasterizer);
}

HRESULT CMyVideoConveFilter::SetWatermark(const WatermarkSettings* settings)
{
    if (!settings)
        return E_POINTER;
    if (settings->mode == 0) {
        std::u16string text;
        // Copies the text up to the first zero character.
        for (char16_t ch : settings->text) {
            if (ch == 0)
                break;
            text.push_back(ch);
        }
        // Empty text leaves the current watermark and settings as they were and returns S_OK.
        if (text.empty())
            return S_OK;
        if (!m_rasterizer)
            return E_FAIL;
        TextBitmap bitmap;
        if (!m_rasterizer->Render(text, settings->font, settings->textColour, &bitmap))
            return E_FAIL;
        const int32_t w = bitmap.width, h = bitmap.height;
        // The bitmap must hold w × h pixels of 4 bytes each.
        if (w <= 0 || h <= 0 || bitmap.bgra.size() < size_t(w) * size_t(h) * 4)
            return E_FAIL;

        auto wm = std::make_shared<Watermark>();
        wm->width = w;
        wm->height = h;
        // Chroma sizes round up: a bitmap 5 pixels wide gets 3 chroma columns.
        wm->chromaWidth = (w + 1) / 2;
        wm->chromaHeight = (h + 1) / 2;
        wm->planes[0].assign(size_t(w) * h, 0);
        wm->planes[1].assign(size_t(wm->chromaWidth) * wm->chromaHeight, 128);
        wm->planes[2].assign(size_t(wm->chromaWidth) * wm->chromaHeight, 128);
        // A separate scaler converts the BGRA bitmap to 4:2:0 at the same size; it is freed right
        // after use.
        SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
        if (!sws)
            return E_FAIL;
        const uint8_t* src[4] = {bitmap.bgra.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {w * 4, 0, 0, 0};
        // The scaler writes U then V; the picture keeps YV12 order so that blending pairs
        // each watermark chroma plane with the same plane of the picture.
        uint8_t* dst[4] = {wm->planes[0].data(), wm->planes[2].data(), wm->planes[1].data(), nullptr};
        const int dstStride[4] = {w, wm->chromaWidth, wm->chromaWidth, 0};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);

        // The new watermark is put in place under the lock that Adjust takes when it copies its
        // own reference.
        std::lock_guard lock(m_watermarkLock);
        m_watermark = std::move(wm);
    }
    std::lock_guard lock(m_watermarkLock);
    // A mode other than 0 only changes the settings, and needs a watermark that was made before.
    if (!m_watermark)
        return E_FAIL;
    m_watermarkSettings = *settings;
    return S_OK;
}

// ---- Connection

HRESULT CMyVideoConveFilter::CheckInputType(const CMediaType& in)
{
    // The header, frame duration and display aspect of the offered type are recorded before the
    // type is judged, so they describe the last type offered.
    std::lock_guard lock(m_lock);
    const BitmapInfoHeader* bmi = in.VideoBitmapHeader();
    if (bmi) {
        m_inputHeader = *bmi;
    } else {
        m_inputHeader = BitmapInfoHeader{};  // any other format: all zeros
        m_inputHeader.biSize = 0;
        m_inputHeader.biPlanes = 0;
    }
    const int32_t iw = m_inputHeader.biWidth, ih = m_inputHeader.biHeight;
    m_inputFrameDuration = 0;
    if (in.formattype == FORMAT_VideoInfo || in.formattype == FORMAT_VideoInfo2) {
        if (const VideoInfoHeader* vih = in.FormatAs<VideoInfoHeader>())
            m_inputFrameDuration = vih->AvgTimePerFrame;
    }
    m_inputDisplay = {};
    if (in.formattype == FORMAT_VideoInfo2) {
        if (const VideoInfoHeader2* vih2 = in.FormatAs<VideoInfoHeader2>())
            m_inputDisplay = ReduceAspect(vih2->dwPictAspectRatioX, vih2->dwPictAspectRatioY);
    }
    // A crop of width 0 means no rectangles were set yet: crop and output both become the whole
    // input picture with full-screen zoom, so a 720x576 input gives 0,0,720,576 for both.
    if (m_crop.Width() == 0) {
        m_crop = ZRect{0, 0, iw, ih};
        m_outputRect = ZRect{0, 0, iw, ih};
        m_zoomMode = ZoomFullScreen;
    }
    if (!(in.majortype == MEDIATYPE_Video) || !(in.subtype == MEDIASUBTYPE_YV12) || !IsVideoInfo(in.formattype) ||
        ih <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Planes of 4:2:0 pictures need even sizes.
    if (iw <= 0 || (iw & 1) || (ih & 1))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMyVideoConveFilter::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    // The one type offered is the input type at the size of the output rectangle.
    if (position > 0 || !InputPin()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    std::lock_guard lock(m_lock);
    *type = InputPin()->CurrentMediaType();
    BitmapInfoHeader* bmi = type->VideoBitmapHeader();
    if (!bmi)
        return VFW_S_NO_MORE_ITEMS;
    bmi->biWidth = m_outputRect.Width();
    bmi->biHeight = m_outputRect.Height();
    // The image size is worked out again for the new width and height.
    bmi->biSizeImage = BitmapImageSize(bmi->biWidth, bmi->biHeight, bmi->biBitCount);
    // The output is shown at its own size times the output sample aspect.
    if (type->formattype == FORMAT_VideoInfo2) {
        if (VideoInfoHeader2* vih2 = type->FormatAs<VideoInfoHeader2>()) {
            // For VideoInfo2 the picture aspect is made from the output size and the output sample
            // aspect.
            const AspectRatio shown = DisplayAspectOf(bmi->biWidth, bmi->biHeight, m_outputSample);
            vih2->dwPictAspectRatioX = shown.x;
            vih2->dwPictAspectRatioY = shown.y;
        }
    }
    return S_OK;
}

HRESULT CMyVideoConveFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    (void)type;
    // A new input type while the output is connected (the title's aspect changed, carried by
    // a sample): the same sizes, another fit. The output type stays.
    if (direction != PinDirection::Input || !OutputPin()->IsConnected())
        return S_OK;
    std::lock_guard lock(m_lock);
    // Keeps the row width that was negotiated for the output and fits the crop and aspect again.
    return BuildGeometryLocked(m_geometry.outputStride);
}

HRESULT CMyVideoConveFilter::CheckTransform(const CMediaType& in, const CMediaType& out)
{
    (void)in;
    std::lock_guard lock(m_lock);
    const BitmapInfoHeader* outBmi = out.VideoBitmapHeader();
    if (!(out.majortype == MEDIATYPE_Video) || !(out.subtype == MEDIASUBTYPE_YV12) || !outBmi)
        return VFW_E_TYPE_NOT_ACCEPTED;

    // The width in the proposed output header is used as the row stride, so a downstream offering
    // 768 for a 720-wide picture gets rows of 768 bytes.
    return BuildGeometryLocked(outBmi->biWidth);
}

HRESULT CMyVideoConveFilter::BuildGeometryLocked(int32_t outputStride)
{
    // On any refusal below, the previous geometry and scaler stay as they were.
    const int32_t W = m_outputRect.Width(), H = m_outputRect.Height();
    const int32_t CW = m_crop.Width(), CH = m_crop.Height();
    const int32_t IW = m_inputHeader.biWidth, IH = m_inputHeader.biHeight;
    // Empty or odd output sizes, a crop rectangle outside the picture, or an output row
    // narrower than the picture cannot be served.
    if (W <= 0 || H <= 0 || (W & 1) || (H & 1) || CW <= 0 || CH <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_crop.left < 0 || m_crop.top < 0 || m_crop.right > IW || m_crop.bottom > IH)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (outputStride < W)
        return VFW_E_TYPE_NOT_ACCEPTED;

    VideoConvGeometry g;
    g.inputWidth = IW;
    g.inputHeight = IH;
    g.width = W;
    g.height = H;
    g.cropRect = m_crop;
    g.outputStride = outputStride;
    // The aspect from the input type takes precedence; the one set by SetSourceDisplayAspect is
    // used only when the type has none.
    g.sourcePixelAspect = PixelAspect(IW, IH, m_inputDisplay.Known() ? m_inputDisplay : m_sourceDisplay);
    if (IW != CW || IH != CH) {
        g.crop = true;
        // Margins are left, top, right and bottom: a crop of 8,0,712,576 in 720x576 gives 8, 0, 8
        // and 0.
        g.cropMargins[0] = m_crop.left;
        g.cropMargins[1] = m_crop.top;
        g.cropMargins[2] = IW - m_crop.right;
        g.cropMargins[3] = IH - m_crop.bottom;
    }
    const ZRect f = FitZoomRect(m_zoomMode, m_outputRect, m_crop, g.sourcePixelAspect,
                                PixelAspect(1, 1, m_outputSample));
    if (f.Width() != W || f.Height() != H) {
        g.pad = true;
        g.padMargins[0] = f.left;
        g.padMargins[1] = f.top;
        g.padMargins[2] = W - f.right;
        g.padMargins[3] = H - f.bottom;
        // Each margin is rounded up to an even number so the half-size chroma planes line up: 7
        // becomes 8 and 8 stays 8.
        for (int32_t& m : g.padMargins)
            m = ((m + 1) / 2) * 2;
    }
    // The scaled area is what the padding leaves of the output.
    g.scaledWidth = W - g.padMargins[0] - g.padMargins[2];
    g.scaledHeight = H - g.padMargins[1] - g.padMargins[3];
    if (g.scaledWidth <= 0 || g.scaledHeight <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;

    ReleaseGeometry();
    // Scaling is needed unless the crop and the padding fill the output exactly: a 704x576 crop
    // with margins of 8 and 8 in a 720x576 output is only copied.
    if (CW + g.padMargins[0] + g.padMargins[2] != W || CH + g.padMargins[1] + g.padMargins[3] != H) {
        g.scale = true;
        m_scaler = sws_getContext(CW, CH, AV_PIX_FMT_YUV420P, g.scaledWidth, g.scaledHeight, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return E_FAIL;
    } else {
        g.scaledWidth = CW;
        g.scaledHeight = CH;
    }
    // A packed scratch picture of W × H × 3 / 2 bytes: 622,080 for 720x576.
    m_work.assign(size_t(W) * H * 3 / 2, 0);
    m_geometry = g;
    return S_OK;
}

HRESULT CMyVideoConveFilter::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request)
{
    if (!InputPin()->IsConnected())
        return E_UNEXPECTED;
    const CMediaType type = OutputPin()->CurrentMediaType();
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    if (!bmi)
        return E_UNEXPECTED;
    AllocatorProperties asked;
    // One picture, unless the downstream queues pictures and asks for room for them.
    asked.cBuffers = std::max(1, request ? request->cBuffers : 1);
    // A header without an image size falls back to 4 bytes per pixel.
    asked.cbBuffer = bmi->biSizeImage ? int32_t(bmi->biSizeImage) : bmi->biWidth * bmi->biHeight * 4;
    asked.cbAlign = 1;
    asked.cbPrefix = 0;
    return CBaseOutputPin::SetBufferProperties(allocator, asked);
}

// ---- Per picture

HRESULT CMyVideoConveFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    uint8_t* src = nullptr;
    if (Failed(in->GetPointer(&src)) || !src)
        return E_FAIL;
    const int32_t IW = m_geometry.inputWidth, IH = m_geometry.inputHeight;
    // A short picture is dropped rather than read past its end.
    if (size_t(in->GetActualDataLength()) < size_t(IW) * IH * 3 / 2)
        return S_FALSE;
    // YV12 laid out packed at the input width: at 720x576, Y takes 414,720 bytes, V starts at
    // 414,720 and U at 518,400.
    const uint8_t* const planes[3] = {src, src + size_t(IW) * IH, src + size_t(IW) * IH * 5 / 4};
    const int pitches[3] = {IW, IW / 2, IW / 2};
    return ConvertPicture(planes, pitches, out);
}

HRESULT CMyVideoConveFilter::ConvertPicture(const uint8_t* const planes[3], const int pitches[3], IMediaSample* out)
{
    // The streaming thread owns the geometry while the filter runs; the filter lock is not
    // taken here (Stop holds it while it waits for this call to end).
    if (m_rectsChanged.exchange(false, std::memory_order_acq_rel)) {
        int32_t zoom;
        ZRect crop;
        {
            std::lock_guard lock(m_pendingLock);
            zoom = m_pendingZoom;
            crop = m_pendingCrop;
        }
        const int32_t savedZoom = m_zoomMode;
        const ZRect savedCrop = m_crop;
        m_zoomMode = zoom;
        m_crop = crop;
        // A rectangle outside the picture keeps the current fit.
        if (Failed(BuildGeometryLocked(m_geometry.outputStride))) {
            m_zoomMode = savedZoom;
            m_crop = savedCrop;
            // Building again with the saved rectangles restores the geometry and a scaler that the
            // failed attempt may have freed.
            BuildGeometryLocked(m_geometry.outputStride);
        }
    }
    uint8_t* dst = nullptr;
    if (Failed(out->GetPointer(&dst)) || !dst)
        return E_FAIL;

    const VideoConvGeometry& g = m_geometry;
    const int32_t IW = g.inputWidth, IH = g.inputHeight;
    const int32_t W = g.width, H = g.height;
    const int32_t stride = g.outputStride;
    // An output buffer smaller than the negotiated picture fails the stream.
    const size_t outSize = size_t(stride) * H + 2 * size_t(stride / 2) * (H / 2);
    if (size_t(out->GetSize()) < outSize || m_work.size() < size_t(W) * H * 3 / 2)
        return E_FAIL;

    // An output buffer without padding at the row ends is worked in directly; otherwise the
    // scratch picture is copied into it at the end.
    uint8_t* const base = stride == W ? dst : m_work.data();
    // Packed scratch planes in YV12 order: Y, then V at W × H, then U a quarter of that further
    // on.
    uint8_t* work[3] = {base, base + size_t(W) * H, base + size_t(W) * H * 5 / 4};

    // With no crop, padding or scaling, the output has the input's size, so each plane is a
    // straight copy.
    if (!g.crop && !g.pad && !g.scale) {
        for (int p = 0; p < 3; ++p) {
            const int div = p == 0 ? 1 : 2;
            CopyRows(work[p], IW / div, planes[p], pitches[p], IW / div, IH / div);
        }
    } else {
        const uint8_t* s[3] = {planes[0], planes[1], planes[2]};
        const int sPitch[3] = {pitches[0], pitches[1], pitches[2]};
        if (g.crop) {
            const int32_t left = g.cropRect.left, top = g.cropRect.top;
            // Chroma moves half as far: a crop at left 16, top 8 moves Y by 8 rows and 16 bytes
            // and each chroma plane by 4 rows and 8 bytes.
            s[0] += size_t(top) * sPitch[0] + left;
            s[1] += size_t(top / 2) * sPitch[1] + left / 2;
            s[2] += size_t(top / 2) * sPitch[2] + left / 2;
        }
        const int32_t CW = g.cropRect.Width(), CH = g.cropRect.Height();
        const int32_t pl = g.padMargins[0], pt = g.padMargins[1], pr = g.padMargins[2], pb = g.padMargins[3];
        // Points at the top left of the fit area in each plane; the even margins make the chroma
        // offsets exact.
        uint8_t* inner[3] = {work[0] + size_t(pt) * W + pl, work[1] + size_t(pt / 2) * (W / 2) + pl / 2,
                             work[2] + size_t(pt / 2) * (W / 2) + pl / 2};
        const int wPitch[3] = {W, W / 2, W / 2};
        if (g.scale) {
            // The scaler writes only the fit area; the margins are filled next.
            sws_scale(m_scaler, s, sPitch, 0, CH, inner, wPitch);
        }
        if (g.pad) {
            for (int p = 0; p < 3; ++p) {
                const int div = p == 0 ? 1 : 2;
                // Y 16 with chroma 128 is video-range black.
                const uint8_t value = p == 0 ? 16 : 128;
                const int pw = W / div, ph = H / div;
                const int l = pl / div, t = pt / div, r = pr / div, b = pb / div;
                // Top and bottom bands cover the full width; the left and right bands fill the
                // rows between them.
                FillRect(work[p], pw, 0, 0, pw, t, value);
                FillRect(work[p], pw, 0, ph - b, pw, b, value);
                FillRect(work[p], pw, 0, t, l, ph - t - b, value);
                FillRect(work[p], pw, pw - r, t, r, ph - t - b, value);
                // When padding without scaling, the crop is copied into the fit area, which then
                // has the crop's size.
                if (!g.scale)
                    CopyRows(inner[p], pw, s[p], sPitch[p], CW / div, CH / div);
            }
        }
        // A crop with neither padding nor scaling has exactly the output's size.
        if (!g.scale && !g.pad) {
            for (int p = 0; p < 3; ++p) {
                const int div = p == 0 ? 1 : 2;
                CopyRows(work[p], W / div, s[p], sPitch[p], W / div, H / div);
            }
        }
    }

    // Colour adjustment and the watermark work on packed planes of the output size, before any
    // copy into a padded output buffer.
    Adjust(work[0], work[1], work[2], W, H);

    if (base != dst) {
        CopyRows(dst, stride, work[0], W, W, H);
        uint8_t* firstOut = dst + size_t(stride) * H;
        // Chroma rows have half the output stride; V comes first, then U, as in YV12.
        CopyRows(firstOut, stride / 2, work[1], W / 2, W / 2, H / 2);
        CopyRows(firstOut + size_t(stride / 2) * (H / 2), stride / 2, work[2], W / 2, W / 2, H / 2);
    }
    out->SetActualDataLength(int32_t(outSize));
    return S_OK;
}

// ---- Field processing

HRESULT CMyVideoConveFilter::StartStreaming()
{
    // Called by Pause under the filter lock.
    m_streamFields = m_fields;
    // Each run starts with no expected input time and an empty film timeline.
    m_nextInputTime = 0;
    m_film = FilmTimeline{};
    return S_OK;
}

REFERENCE_TIME CMyVideoConveFilter::FilmTimeline::Place(REFERENCE_TIME start, bool discontinuity)
{
    // The first picture, a discontinuity, or a start more than half a film frame away from the
    // expected time starts the timeline again at that start; otherwise the expected time is used,
    // so small jitter lands on an even grid of kFilmFrameDuration steps.
    if (!started || discontinuity || std::llabs(start - next) > kFilmFrameDuration / 2) {
        started = true;
        next = start;
    }
    const REFERENCE_TIME placed = next;
    next += kFilmFrameDuration;
    return placed;
}

HRESULT CMyVideoConveFilter::InitializeOutputSample(IMediaSample* in, ComPtr<IMediaSample>* out)
{
    const HRESULT hr = CTransformFilter::InitializeOutputSample(in, out);
    if (Failed(hr) || m_streamFields.mode != FieldMode::FilmTimes)
        return hr;
    REFERENCE_TIME start = 0, stop = 0;
    // Only a start time reported as S_OK is moved onto the film grid; untimed and estimated
    // pictures keep the times the base gave them.
    if (in->GetTime(&start, &stop) != S_OK)
        return hr;
    start = m_film.Place(start, in->IsDiscontinuity() == S_OK);
    stop = start + kFilmFrameDuration;
    (*out)->SetTime(&start, &stop);
    return hr;
}

HRESULT CMyVideoConveFilter::StopStreaming()
{
    // Called by Stop with the receive lock held: no picture is on its way.
    m_chain.Close();
    m_chainTimes.clear();
    av_frame_free(&m_filtered);
    return S_OK;
}

bool CMyVideoConveFilter::OpenChainLocked()
{
    if (!m_filtered && !(m_filtered = av_frame_alloc()))
        return false;
    // A type without an average frame time gets this fixed default duration for the chain.
    const REFERENCE_TIME duration = m_inputFrameDuration > 0 ? m_inputFrameDuration : 333667;
    return m_chain.Open(FieldFilterDescription(m_streamFields), m_geometry.inputWidth, m_geometry.inputHeight,
                        duration);
}

HRESULT CMyVideoConveFilter::Receive(IMediaSample* sample)
{
    // Without field processing the plain transform handles the picture.
    if (!m_streamFields.Active())
        return CTransformFilter::Receive(sample);
    // m_receiveLock keeps this path apart from EndOfStream, NewSegment and EndFlush, which close
    // or drain the same chain.
    std::lock_guard receive(m_receiveLock);
    if (!m_output->GetConnected())
        return S_OK;
    uint8_t* src = nullptr;
    if (Failed(sample->GetPointer(&src)) || !src)
        return E_FAIL;
    const int32_t IW = m_geometry.inputWidth, IH = m_geometry.inputHeight;
    if (size_t(sample->GetActualDataLength()) < size_t(IW) * IH * 3 / 2)
        return S_OK;  // a short picture is dropped, as the transform does
    // The chain is opened on the first picture after a start, a drain or a flush.
    if (!m_chain.IsOpen() && !OpenChainLocked())
        return E_FAIL;

    AVFrame* frame = m_chain.NewPicture();
    if (!frame)
        return E_OUTOFMEMORY;
    // The sample is YV12 (Y, V, U); FFmpeg's planar 4:2:0 is Y, U, V.
    const uint8_t* y = src;
    const uint8_t* v = src + size_t(IW) * IH;
    // U follows V, whose plane is IW/2 × IH/2 bytes.
    const uint8_t* u = v + size_t(IW / 2) * (IH / 2);
    CopyRows(frame->data[0], frame->linesize[0], y, IW, IW, IH);
    CopyRows(frame->data[1], frame->linesize[1], u, IW / 2, IW / 2, IH / 2);
    CopyRows(frame->data[2], frame->linesize[2], v, IW / 2, IW / 2, IH / 2);

    const REFERENCE_TIME nominal = m_inputFrameDuration > 0 ? m_inputFrameDuration : 333667;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // Estimated times are kept; a picture with no time carries on from where the last one ended,
    // so one that ran 0 to 400,000 gives the next a start of 400,000.
    if (timed != S_OK && timed != VFW_S_ESTIMATED)
        start = m_nextInputTime;
    // The sample's own stop is used only when the time is S_OK and stop is after start; otherwise
    // the nominal duration is.
    const REFERENCE_TIME duration = timed == S_OK && stop > start ? stop - start : nominal;
    m_nextInputTime = start + duration;
    frame->pts = start;
    frame->pkt_duration = duration;
    // The input span is recorded so that a picture the chain gives back at the same start can get
    // its exact stop back.
    m_chainTimes.emplace_back(start, start + duration);
    // What the stream says of the fields; a sample without flags counts as interlaced.
    uint32_t flags = AM_VIDEO_FLAG_FIELD1FIRST;
    if (auto sample2 = QueryInterface<IMediaSample2>(sample))
        flags = sample2->GetTypeSpecificFlags();
    // The weave flag marks a progressive picture.
    frame->interlaced_frame = (flags & AM_VIDEO_FLAG_WEAVE) == 0;
    // The field order comes from each picture's flags, or is fixed by the settings.
    frame->top_field_first = m_streamFields.order == FieldOrder::FromPictures
                                 ? (flags & AM_VIDEO_FLAG_FIELD1FIRST) != 0
                                 : m_streamFields.order == FieldOrder::TopFirst;
    frame->repeat_pict = (flags & AM_VIDEO_FLAG_REPEAT_FIELD) ? 1 : 0;
    const bool pushed = m_chain.Push(frame);
    // The local frame is released whether or not the push worked.
    av_frame_free(&frame);
    if (!pushed)
        return E_FAIL;
    return DeliverFilteredLocked();
}

HRESULT CMyVideoConveFilter::DeliverFilteredLocked()
{
    for (;;) {
        // Pulls until the chain has no picture ready.
        if (m_chain.Pull(m_filtered) <= 0)
            return S_OK;
        // Recovered film frames are spaced at the chain's output rate; deinterlaced pictures
        // keep the times of the pictures they come from.
        REFERENCE_TIME start = m_filtered->pts != AV_NOPTS_VALUE ? m_filtered->pts : m_nextInputTime;
        REFERENCE_TIME stop = start + m_chain.OutputFrameDuration();
        // Detelecined frames are placed on the film grid, one film frame long each.
        if (m_streamFields.mode == FieldMode::Detelecine) {
            start = m_film.Place(start, false);
            stop = start + kFilmFrameDuration;
        }
        // Recorded spans older than this picture are dropped; a span with the same start supplies
        // the stop, so a picture at 400,000 with a span of 400,000 to 800,000 gets a stop of
        // 800,000.
        while (!m_chainTimes.empty() && m_chainTimes.front().first < start)
            m_chainTimes.pop_front();
        if (m_streamFields.mode != FieldMode::Detelecine && !m_chainTimes.empty() &&
            m_chainTimes.front().first == start) {
            stop = m_chainTimes.front().second;
            m_chainTimes.pop_front();
        }

        ComPtr<IMediaSample> out;
        HRESULT hr = m_output->GetDeliveryBuffer(&out);
        if (Failed(hr)) {
            // The pulled picture is released before returning, so the next pull starts empty.
            av_frame_unref(m_filtered);
            return hr;
        }
        out->SetTime(&start, &stop);
        out->SetSyncPoint(true);
        // The chain's U and V are swapped back into YV12 order for ConvertPicture.
        const uint8_t* const planes[3] = {m_filtered->data[0], m_filtered->data[2], m_filtered->data[1]};
        const int pitches[3] = {m_filtered->linesize[0], m_filtered->linesize[2], m_filtered->linesize[1]};
        hr = ConvertPicture(planes, pitches, out.Get());
        av_frame_unref(m_filtered);
        if (Failed(hr))
            return hr;
        if (hr == S_OK) {
            // A delivery result other than S_OK ends the loop and goes back to the upstream.
            hr = m_output->Deliver(out.Get());
            if (hr != S_OK)
                return hr;
        }
    }
}

HRESULT CMyVideoConveFilter::DrainChainLocked()
{
    HRESULT hr = S_OK;
    // The end is pushed and the rest delivered only while there is a chain and a connected output;
    // the chain is closed in every case.
    if (m_chain.IsOpen() && m_output->GetConnected()) {
        m_chain.PushEnd();
        hr = DeliverFilteredLocked();
    }
    m_chain.Close();
    m_chainTimes.clear();
    // The film timeline starts again with the next chain.
    m_film = FilmTimeline{};
    return hr;
}

HRESULT CMyVideoConveFilter::EndOfStream()
{
    if (m_streamFields.Active()) {
        std::lock_guard receive(m_receiveLock);
        // Whatever the drain returns, the end of stream is still passed on.
        DrainChainLocked();
    }
    return CTransformFilter::EndOfStream();
}

HRESULT CMyVideoConveFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // Pictures of the segment before go out before the new one starts; a new chain follows.
    if (m_streamFields.Active()) {
        std::lock_guard receive(m_receiveLock);
        DrainChainLocked();
    }
    return CTransformFilter::NewSegment(start, stop, rate);
}

HRESULT CMyVideoConveFilter::EndFlush()
{
    // The flushed pictures held in the chain are dropped.
    {
        std::lock_guard receive(m_receiveLock);
        // A flush drops the chain's pictures without delivering them.
        m_film = FilmTimeline{};
        m_chain.Close();
        m_chainTimes.clear();
    }
    return CTransformFilter::EndFlush();
}

void CMyVideoConveFilter::Adjust(uint8_t* y, uint8_t* first, uint8_t* second, int32_t w, int32_t h)
{
    const int32_t brightness = m_brightness.load(std::memory_order_relaxed);
    if (brightness != 128) {
        uint8_t gain[256];
        // At brightness 192, a luma of 100 becomes 150 and 200 becomes 255, because 300 is
        // clamped.
        for (int v = 0; v < 256; ++v)
            gain[v] = uint8_t(std::min(255, (v * brightness) >> 7));
        const size_t n = size_t(w) * h;
        for (size_t i = 0; i < n; ++i)
            y[i] = gain[y[i]];
    }

    const int32_t hue = m_hue.load(std::memory_order_relaxed);
    const int32_t saturation = m_saturation.load(std::memory_order_relaxed);
    if (hue != 0 || saturation != 64) {
        // Both chroma values are centred on 128, turned by the hue angle with the tables and
        // scaled by saturation / 64: hue 0 at saturation 32 turns 192 into 160.
        const int c = m_cos[hue + 180], s = m_sin[hue + 180];
        const size_t n = size_t(w / 2) * (h / 2);
        for (size_t i = 0; i < n; ++i) {
            const int a = first[i] - 128, b = second[i] - 128;
            first[i] = Clamp255(((((a * c) >> 7) + ((b * s) >> 7)) * saturation >> 6) + 128);
            second[i] = Clamp255(((((b * c) >> 7) - ((a * s) >> 7)) * saturation >> 6) + 128);
        }
    }

    std::shared_ptr<const Watermark> wm;
    float opacity;
    int32_t wx, wy;
    {
        // The watermark reference and its settings are taken together under the lock, so
        // SetWatermark can replace them while this picture blends with its own copy.
        std::lock_guard lock(m_watermarkLock);
        wm = m_watermark;
        opacity = m_watermarkSettings.opacity;
        wx = m_watermarkSettings.x;
        wy = m_watermarkSettings.y;
    }
    if (wm) {
        uint8_t* planes[3] = {y, first, second};
        BlendWatermark(*wm, opacity, wx, wy, planes, w, h);
    }
}

void CMyVideoConveFilter::BlendWatermark(const Watermark& wm, float opacity, int32_t wx, int32_t wy,
                                         uint8_t* planes[3], int32_t w, int32_t h)
{
    // A corner left of or above the picture is clipped like the right and bottom edges.
    const int32_t sx = wx < 0 ? -wx : 0, sy = wy < 0 ? -wy : 0;
    const int32_t x = wx + sx, y = wy + sy;
    int32_t bw = wm.width - sx, bh = wm.height - sy;
    if (x + bw > w)
        bw = w - x;
    if (y + bh > h)
        bh = h - y;
    if (bw <= 0 || bh <= 0)
        return;
    // Each pixel mixes picture and watermark by opacity: at 0.25, 200 and 40 give 150 + 10 = 160.
    const float keep = 1.0f - opacity;
    for (int32_t r = 0; r < bh; ++r) {
        uint8_t* row = planes[0] + size_t(y + r) * w + x;
        const uint8_t* m = wm.planes[0].data() + size_t(sy + r) * wm.width + sx;
        for (int32_t c = 0; c < bw; ++c)
            row[c] = Clamp255(int(float(row[c]) * keep + float(m[c]) * opacity));
    }
    // The chroma area is half the luma area in each direction, clipped both to the picture's
    // chroma planes and to the watermark's.
    const int32_t cw = w / 2;
    int32_t ch = bh / 2, cc = bw / 2;
    const int32_t cx = x / 2, cy = y / 2, csx = sx / 2, csy = sy / 2;
    ch = std::min(ch, h / 2 - cy);
    cc = std::min(cc, cw - cx);
    ch = std::min(ch, wm.chromaHeight - csy);
    cc = std::min(cc, wm.chromaWidth - csx);
    for (int p = 1; p < 3; ++p) {
        for (int32_t r = 0; r < ch; ++r) {
            uint8_t* row = planes[p] + size_t(cy + r) * cw + cx;
            const uint8_t* m = wm.planes[p].data() + size_t(csy + r) * wm.chromaWidth + csx;
            for (int32_t c = 0; c < cc; ++c)
                row[c] = Clamp255(int(float(row[c]) * keep + float(m[c]) * opacity));
        }
    }
}
