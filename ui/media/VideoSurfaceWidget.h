// VideoSurfaceWidget: a window's video area, the drawing surface of a video renderer.
//
// Pictures arrive from the renderer's streaming thread through Present: the newest goes into a
// one-slot handoff (a picture not yet drawn is replaced, and counted as dropped) and a queued
// call takes it on the widget's thread and repaints. The picture itself is shared and never
// changed; it is converted to RGB once, at the size it is drawn (device pixels), and drawn
// inside the widget by its display aspect with black around it. Without a picture the widget
// draws its placeholder. A plain widget (no native window): grab() and tests see the picture.
//
// The renderer holds a raw pointer to this surface: whoever owns both detaches the renderer
// (or releases the player) before the widget goes.
//
// Threads: Present and Hide from any thread (the slot is guarded by m_slotLock); everything
// else on the widget's thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "graph/VideoRenderer.h"

struct SwsContext;

class VideoSurfaceWidget : public QWidget, public IVideoSurface {
    Q_OBJECT
public:
    explicit VideoSurfaceWidget(QWidget* parent = nullptr);
    ~VideoSurfaceWidget() override;

    // IVideoSurface; any thread. `area` is ignored: the widget is the video area.
    void Present(std::shared_ptr<const VideoPicture> picture, const ZRect& area) override;
    void Hide() override;

    // Drawn when there is no picture (the widget's rectangle is given).
    void setPlaceholder(std::function<void(QPainter&, const QRect&)> painter);
    // Drawn over the picture (the rectangle the picture takes is given), e.g. a crop frame.
    void setOverlay(std::function<void(QPainter&, const QRect&)> painter);
    // Forgets the picture: the placeholder shows again.
    void clear();

    std::shared_ptr<const VideoPicture> currentPicture() const { return m_shown; }
    // Where the picture is drawn, in widget coordinates (the widget's rectangle without one).
    QRect pictureRect() const;
    int64_t picturesDropped() const { return m_dropped.load(); }
    int64_t picturesTaken() const { return m_taken; }

signals:
    // A new picture was taken from the slot (widget thread).
    void pictureTaken();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Q_INVOKABLE void takePicture();
    // The RGB image of m_shown at `size` device pixels (converted once per picture and size).
    const QImage& imageAt(const QSize& size);

    // -- Guarded by m_slotLock.
    mutable std::mutex m_slotLock;
    std::shared_ptr<const VideoPicture> m_slot;
    bool m_posted = false;     // a takePicture call is on its way
    bool m_hide = false;       // Hide came after the last picture

    std::atomic<int64_t> m_dropped{0};

    // -- Widget thread only.
    std::shared_ptr<const VideoPicture> m_shown;
    int64_t m_taken = 0;
    QImage m_image;
    const VideoPicture* m_imageOf = nullptr;
    SwsContext* m_scaler = nullptr;
    std::function<void(QPainter&, const QRect&)> m_placeholder;
    std::function<void(QPainter&, const QRect&)> m_overlay;
};
