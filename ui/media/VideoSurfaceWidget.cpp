/*
 * Shows pictures handed over from another thread. Present and Hide fill a one-entry slot under
 * m_slotLock and post at most one queued takePicture call. That call moves the slot into m_shown
 * on the widget's thread and schedules a repaint. paintEvent letterboxes m_shown into the widget,
 * converts its YUV 4:2:0 planes to a BGRA image at the target's device-pixel size through a cached
 * swscale context, and draws the overlay on top. With no usable picture it fills black and calls
 * the placeholder instead.
 */
#include "ui/media/VideoSurfaceWidget.h"

#include <QPaintEvent>
#include <QPainter>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "graph/DisplayAspect.h"

VideoSurfaceWidget::VideoSurfaceWidget(QWidget* parent) : QWidget(parent)
{
    // paintEvent always fills the whole widget black first, so Qt need not erase the background
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Video"));
}

VideoSurfaceWidget::~VideoSurfaceWidget()
{
    if (m_scaler)
        sws_freeContext(m_scaler);
}

void VideoSurfaceWidget::Present(std::shared_ptr<const VideoPicture> picture, const ZRect&)
{
    bool post;
    {
        std::lock_guard lock(m_slotLock);
        // A picture still in the slot was never taken by the widget thread, so replacing it counts
        // one dropped picture.
        if (m_slot)
            m_dropped.fetch_add(1);
        m_slot = std::move(picture);
        m_hide = false;
        // Only the first call since the last takePicture posts; later calls just refresh the slot,
        // so at most one takePicture is queued however fast pictures arrive.
        post = !m_posted;
        m_posted = true;
    }
    // Posted after the lock is released; the queued connection runs takePicture on the widget's
    // thread.
    if (post)
        QMetaObject::invokeMethod(this, "takePicture", Qt::QueuedConnection);
}

void VideoSurfaceWidget::Hide()
{
    bool post;
    {
        std::lock_guard lock(m_slotLock);
        m_slot.reset();
        // A later Present clears m_hide again and a later Hide empties the slot, so whichever call
        // came last decides what takePicture does.
        m_hide = true;
        post = !m_posted;
        m_posted = true;
    }
    if (post)
        QMetaObject::invokeMethod(this, "takePicture", Qt::QueuedConnection);
}

void VideoSurfaceWidget::takePicture()
{
    std::shared_ptr<const VideoPicture> picture;
    bool hide;
    {
        std::lock_guard lock(m_slotLock);
        // The slot is emptied and m_posted reset in one locked step, so a Present arriving right
        // after posts a fresh call instead of being left in the slot.
        picture = std::move(m_slot);
        m_slot.reset();
        hide = m_hide;
        m_hide = false;
        m_posted = false;
    }
    if (picture) {
        m_shown = std::move(picture);
        ++m_taken;
        update();
        emit pictureTaken();
    } else if (hide) {
        clear();
    }
}

void VideoSurfaceWidget::setPlaceholder(std::function<void(QPainter&, const QRect&)> painter)
{
    m_placeholder = std::move(painter);
    update();
}

void VideoSurfaceWidget::setOverlay(std::function<void(QPainter&, const QRect&)> painter)
{
    m_overlay = std::move(painter);
    update();
}

void VideoSurfaceWidget::clear()
{
    m_shown.reset();
    m_image = QImage();
    m_imageOf = nullptr;
    update();
}

QRect VideoSurfaceWidget::pictureRect() const
{
    if (!m_shown)
        return rect();
    // The rectangle comes from LetterboxRect, given the widget's area, the picture's size and its
    // display field.
    const ZRect r = LetterboxRect(ZRect{0, 0, width(), height()}, m_shown->width, m_shown->height, m_shown->display);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

const QImage& VideoSurfaceWidget::imageAt(const QSize& size)
{
    // Conversion is skipped when the same picture object is drawn again at the same device-pixel
    // size.
    if (m_imageOf == m_shown.get() && m_image.size() == size)
        return m_image;
    const VideoPicture& p = *m_shown;
    if (m_image.size() != size)
        m_image = QImage(size, QImage::Format_RGB32);
    // sws_getCachedContext returns the existing context when the parameters are unchanged and
    // otherwise replaces it, so only a new picture size or target size rebuilds it.
    m_scaler = sws_getCachedContext(m_scaler, p.width, p.height, AV_PIX_FMT_YUV420P, size.width(), size.height(),
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (m_scaler) {
        const uint8_t* src[4] = {p.Luma(), p.U(), p.V(), nullptr};
        // In 4:2:0 the chroma planes are half the luma width, with rows taken as packed: a
        // 640-wide picture gives strides 640, 320 and 320.
        const int srcStride[4] = {p.width, p.width / 2, p.width / 2, 0};
        uint8_t* dst[4] = {m_image.bits(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {int(m_image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_scaler, src, srcStride, 0, p.height, dst, dstStride);
    } else {
        // Without a scaler context the image is black rather than keeping stale pixels.
        m_image.fill(Qt::black);
    }
    m_imageOf = m_shown.get();
    return m_image;
}

void VideoSurfaceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A buffer too short for 4:2:0 is not drawn: 640x480 needs 640*480*3/2 = 460800 bytes, and
    // with fewer the placeholder shows.
    if (!m_shown || m_shown->width <= 0 || m_shown->height <= 0 ||
        m_shown->yv12.size() < size_t(m_shown->width) * m_shown->height * 3 / 2) {
        painter.fillRect(rect(), Qt::black);
        if (m_placeholder)
            m_placeholder(painter, rect());
        return;
    }
    const QRect target = pictureRect();
    painter.fillRect(rect(), Qt::black);
    const qreal ratio = devicePixelRatioF();
    // Rounded to device pixels and at least 1 each way: a 301-wide target at ratio 1.5 gives
    // int(451.5 + 0.5) = 452.
    const QSize pixels(std::max(1, int(target.width() * ratio + 0.5)), std::max(1, int(target.height() * ratio + 0.5)));
    painter.drawImage(target, imageAt(pixels));
    if (m_overlay)
        m_overlay(painter, target);
}
