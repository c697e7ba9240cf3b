/*
 * Holds a picture at device ratio 1 and, when one exactly twice its size comes with it, a ratio-2
 * copy. Drawing reads the painter's transform to pick one of the two. Keyed drawing builds on
 * first use a copy with white made transparent and caches it per ratio until Clear, Load or Set
 * drops it. SkinColor and SkinFont turn palette values and pixel sizes into Qt colours and fonts.
 */
#include "ui/SkinPicture.h"

#include <QBitmap>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/model/SkinLayout.h"

bool SkinPicture::Load(const QString& path)
{
    Clear();
    if (!m_one.load(path))
        return false;
    // Forced to 1 so Size, Width and Height report this picture's own pixels.
    m_one.setDevicePixelRatio(1.0);
    const QString two = TwiceSizePath(path);
    if (QFileInfo::exists(two) && m_two.load(two)) {
        // A companion of the wrong size, such as 40x30 beside a 24x24 picture, is dropped. Draw
        // can then never double source rectangles on a pixmap that is not twice as large.
        if (m_two.size() == m_one.size() * 2)
            m_two.setDevicePixelRatio(2.0);
        else
            m_two = QPixmap();   // not a companion of this picture
    }
    return true;
}

void SkinPicture::Set(const QPixmap& one, const QPixmap& two)
{
    Clear();
    m_one = one;
    m_one.setDevicePixelRatio(1.0);
    if (!two.isNull() && two.size() == one.size() * 2) {
        m_two = two;
        m_two.setDevicePixelRatio(2.0);
    }
}

void SkinPicture::Clear()
{
    m_one = QPixmap();
    m_two = QPixmap();
    m_keyedOne = QPixmap();
    m_keyedTwo = QPixmap();
}

const QPixmap& SkinPicture::For(qreal devicePixelRatio) const
{
    return devicePixelRatio > 1.0 && !m_two.isNull() ? m_two : m_one;
}

void SkinPicture::Draw(QPainter& painter, const QRectF& target, const QRect& source) const
{
    if (m_one.isNull())
        return;
    const QPixmap& pixmap = For(Ratio(painter));
    const qreal scale = pixmap.devicePixelRatio();
    // Source rectangles are in logical pixels, so on the @2x pixmap they are doubled: (4,4,10,10)
    // reads (8,8,20,20).
    const QRectF from(source.x() * scale, source.y() * scale, source.width() * scale, source.height() * scale);
    painter.drawPixmap(target, pixmap, from);
}

void SkinPicture::Draw(QPainter& painter, const QPointF& at) const
{
    Draw(painter, QRectF(at, QSizeF(m_one.size())), QRect(QPoint(0, 0), m_one.size()));
}

void SkinPicture::DrawKeyed(QPainter& painter, const QPointF& at) const
{
    if (m_one.isNull())
        return;
    const bool sharp = Ratio(painter) > 1.0 && !m_two.isNull();
    QPixmap& keyed = sharp ? m_keyedTwo : m_keyedOne;
    if (keyed.isNull()) {
        const QPixmap& source = sharp ? m_two : m_one;
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb white = qRgb(255, 255, 255);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Alpha is forced on before comparing, so white at any alpha matches; matching
                // pixels become 0, fully transparent.
                if ((line[x] | 0xFF000000u) == white)
                    line[x] = 0;
            }
        }
        keyed = QPixmap::fromImage(image);
        keyed.setDevicePixelRatio(source.devicePixelRatio());
    }
    painter.drawPixmap(at, keyed);
}

qreal SkinPicture::Ratio(const QPainter& painter)
{
    // A widget rendered into an image paints on the widget (redirected), so the device's own
    // ratio says nothing; the painter's device transform carries the real scale.
    const QTransform transform = painter.deviceTransform();
    // Each sum of absolute entries also covers rotation and mirroring. A plain 2x scale gives 2,
    // and the identity gives 1.
    return std::max(std::abs(transform.m11()) + std::abs(transform.m21()),
                    std::abs(transform.m22()) + std::abs(transform.m12()));
}

QString SkinPicture::TwiceSizePath(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers no extension, and a dot that starts the file name: "a/.hidden" gives "a/.hidden@2x".
    if (dot <= slash + 1)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QColor SkinColor(uint32_t rgb, int alpha)
{
    // Splits 0xRRGGBB into bytes: 0x2A6FDB gives red 42, green 111, blue 219.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

QFont SkinFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(skin::kFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
