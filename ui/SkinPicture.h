// A skin picture at its logical size, with the twice-as-large picture beside it
// (name@2x.ext) when there is one, and the drawing that picks the sharp one for the device
// being painted (a 200% screen, or an image rendered at twice the size).
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

class SkinPicture {
public:
    SkinPicture() = default;
    // Loads path and, when present, its @2x companion. False (and an empty picture) when the
    // picture itself cannot be read.
    bool Load(const QString& path);
    // A picture made in memory (tests, placeholders); `two` may be null.
    void Set(const QPixmap& one, const QPixmap& two = {});
    void Clear();

    bool IsNull() const { return m_one.isNull(); }
    QSize Size() const { return m_one.size(); }
    int Width() const { return m_one.width(); }
    int Height() const { return m_one.height(); }

    // The pixmap to draw on a device of that pixel ratio (the @2x one above 1 when it exists).
    const QPixmap& For(qreal devicePixelRatio) const;
    // Draws the part `source` (logical pixels of this picture) into `target`.
    void Draw(QPainter& painter, const QRectF& target, const QRect& source) const;
    // Draws the whole picture with its top-left corner at `at`.
    void Draw(QPainter& painter, const QPointF& at) const;
    // As Draw, with every pixel of pure white left out (the profile pane's bitmaps use white as
    // their transparent colour).
    void DrawKeyed(QPainter& painter, const QPointF& at) const;

    // The scale from logical to device pixels a painter draws at (2 on a 200% screen, or in an
    // image rendered at twice the size), whatever device it was opened on.
    static qreal Ratio(const QPainter& painter);

    // The path of the @2x companion of a picture: "a/b.png" -> "a/b@2x.png".
    static QString TwiceSizePath(const QString& path);

private:
    QPixmap m_one;
    QPixmap m_two;
    mutable QPixmap m_keyedOne;
    mutable QPixmap m_keyedTwo;
};

// The palette of the skin as QColor (0xRRGGBB values of ui/model/SkinLayout.h).
QColor SkinColor(uint32_t rgb, int alpha = 255);
// The skin's typeface at a pixel size.
QFont SkinFont(int pixelSize, QFont::Weight weight = QFont::Normal);
