/*
 * Shows a start-up picture in a frameless, always-on-top window and paints text lines over it.
 * Create loads the picture, sizes and centres the window, then shows it. DrawText appends a line
 * and repaints if the window is visible. PaintOn is shared by paintEvent and Composed, so the
 * screen and an off-screen image draw the same picture and lines. Destroy hides the window and
 * drops both.
 */
#include "app/CSplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "ui/model/SkinLayout.h"

CSplashWnd::CSplashWnd(const QString& picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_path(picturePath)
{
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(SkinFont(11, QFont::Medium));
}

bool CSplashWnd::Create()
{
    if (!m_picture.Load(m_path))
        return false;
    setFixedSize(m_picture.Size());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect placed(QPoint(0, 0), size());
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }
    show();
    repaint();
    return true;
}

void CSplashWnd::DrawText(int x, int y, const QString& text, const QColor& colour)
{
    m_lines.append({QPoint(x, y), text, colour});
    if (isVisible())
        repaint();
}

void CSplashWnd::Destroy()
{
    hide();
    m_picture.Clear();
    m_lines.clear();
}

void CSplashWnd::PaintOn(QPainter& painter) const
{
    m_picture.Draw(painter, QPointF(0, 0));
    painter.setFont(font());
    for (const Line& line : m_lines) {
        painter.setPen(line.colour);
        // Each line's box runs from its point to the window's bottom-right, so long text is
        // clipped at the edge rather than wrapped.
        painter.drawText(QRect(line.at, QSize(width() - line.at.x(), height() - line.at.y())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(painter);
}

QImage CSplashWnd::Composed(qreal devicePixelRatio) const
{
    // The buffer is in device pixels. At ratio 2, a 400x300 picture gives an 800x600 image, which
    // the painter still addresses in 400x300 logical coordinates.
    QImage image(m_picture.Size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintOn(painter);
    return image;
}
