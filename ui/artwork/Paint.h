// The artwork program's drawing kit: the palette as QColors, the one typeface, rounded shapes,
// the glyph icons, and the writer that renders every picture twice (1x and @2x) from the same
// painting code so that both are sharp.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "ui/model/SkinLayout.h"

namespace art {

QColor Rgb(uint32_t rgb, int alpha = 255);

// Loads the typeface from the system's font files. False when it is missing (a fallback face
// is used and the pictures are still made, but they are not the intended ones).
bool LoadTypeface();
QFont Font(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The faces of a four-cell button strip, in cell order.
enum class Face { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

using PaintFn = std::function<void(QPainter&, const QRectF&)>;
using CellFn = std::function<void(QPainter&, const QRectF&, Face)>;

class Writer {
public:
    explicit Writer(QString root);
    // Paints the picture at 1x and 2x and writes root/folder/name and root/folder/<base>@2x.<ext>.
    // .bmp and .jpg pictures are flattened (on white for .bmp, so that white can serve as the
    // transparent colour of the profile pane's bitmaps).
    void Save(const QString& folder, const QString& name, skin::Size size, const PaintFn& paint);
    // A four-cell strip: normal, hover, pressed, disabled, side by side.
    void SaveStrip(const QString& name, skin::Size cell, const CellFn& paintCell);

    int Written() const { return m_written; }
    const QStringList& Failures() const { return m_failures; }

private:
    QString m_root;
    int m_written = 0;
    QStringList m_failures;
};

// Shapes.
void FillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& fill,
                 const QColor& border = Qt::transparent, qreal borderWidth = 1.0);
void Text(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
          int flags = Qt::AlignCenter);
// A font no larger than `pixelSize` that fits `text` into `width`.
QFont FittingFont(const QString& text, qreal width, qreal pixelSize, QFont::Weight weight, qreal minimum = 7.0);

// Glyph icons, drawn as strokes in a 24 x 24 design box scaled into `box`.
enum class Glyph {
    DiscAdd, Sliders, Crop, Scissors, Gear, Play, Pause, Stop, SkipBack, SkipForward, Camera,
    Folder, FolderOpen, External, MarkIn, MarkOut, GoToMark, Convert, Minimize, Close, Check,
    Minus, ChevronDown, ChevronLeft, ChevronRight, Film, Note, Tv, Player, Tablet, Phone, Wave,
    Gamepad, Animation, Hd, Info, FrameBack, FrameForward,
};
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color, qreal strokeWidth = 2.0);

// The frame every window shares: rounded body, dark title band, thin outline.
void WindowFrame(QPainter& p, const QRectF& r);
// A white panel with a border; with headerHeight > 0 a quiet header strip on top.
void Panel(QPainter& p, const QRectF& r, qreal headerHeight = 0, qreal radius = 8);
// A dark well for video with a soft inner edge.
void VideoWell(QPainter& p, const QRectF& r, qreal radius = 6);
// The program's mark (used by the icon, the splash and the about window).
void ProgramMark(QPainter& p, const QRectF& r);

QRectF R(const skin::Rect& r);

} // namespace art
